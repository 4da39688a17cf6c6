#!/usr/bin/env bash
# Times obrelle-report --recursive over a generated application folder against the walk of
# the bundle itself (bench/make_app.sh, N dylibs), and over a folder of many applications:
#   folder / bundle at each N (target: at most 1.5 at N=1000), and the time per file of
#   APPS applications of 100 dylibs against half as many (target: about 1, linear).
# Usage: bench/folder_programs.sh [BUILD_DIR]   (default: build)
# Environment: SIZES="200 1000"; APPS=100; RUNS=3 (best of).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
report="$PWD/$build/bin/obrelle-report"
sizes=${SIZES:-200 1000}
apps=${APPS:-100}
runs=${RUNS:-3}
[ -x "$report" ] || { echo "missing $report (build first)" >&2; exit 2; }
work="$PWD/$build/bench-folders"
mkdir -p "$work"

# Best of RUNS: seconds of one run of obrelle-report with the arguments.
best() {
  local fastest="" t
  for _ in $(seq "$runs"); do
    t=$( { TIMEFORMAT=%R; time "$report" --fail-on never "$@" >/dev/null 2>&1; } 2>&1)
    if [ -z "$fastest" ] || awk -v a="$t" -v b="$fastest" 'BEGIN { exit !(a < b) }'; then fastest=$t; fi
  done
  echo "$fastest"
}

printf '%-28s %10s %10s %8s\n' "folder" "folder s" "bundle s" "ratio"
for n in $sizes; do
  [ -d "$work/app$n/Bench.app" ] || bench/make_app.sh "$n" "$work/app$n" >/dev/null
  folder=$(best --recursive "$work/app$n/Bench.app")
  bundle=$(best "$work/app$n/Bench.app")
  printf '%-28s %10s %10s %8.2f\n' "Bench.app, $n dylibs" "$folder" "$bundle" "$(awk -v a="$folder" -v b="$bundle" 'BEGIN { print a / b }')"
done

# APPS copies of one application of 100 dylibs, each in a folder of its own.
[ -d "$work/one/Bench.app" ] || bench/make_app.sh 100 "$work/one" >/dev/null
for count in $((apps / 2)) "$apps"; do
  many="$work/many$count"
  if [ ! -d "$many" ]; then
    for i in $(seq -w 1 "$count"); do mkdir -p "$many/app$i" && cp -a "$work/one/Bench.app" "$many/app$i/"; done
  fi
  files=$((count * 101))
  seconds=$(best --recursive "$many")
  printf '%-28s %10s %10s %8s\n' "$count apps of 100 dylibs" "$seconds" "-" "-"
  echo "  $files files, $(awk -v s="$seconds" -v f="$files" 'BEGIN { printf "%.1f", s / f * 1e6 }') us per file"
done
