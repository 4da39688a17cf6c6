#!/usr/bin/env bash
# What checking every architecture of a universal application costs against checking one:
# obrelle-report, whole process, on a generated application of N universal dylibs (x86_64
# and arm64), once with --arch x86_64 and once with both architectures, side by side in one
# run. Target: both cost at most 2.2 times one.
# Usage: bench/universal_cost.sh [BUILD_DIR]   (default: build)
# Environment: N=1000; RUNS=3 (best of).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
report="$PWD/$build/bin/obrelle-report"
n=${N:-1000}
runs=${RUNS:-3}
for program in "$report" /usr/bin/time; do
  [ -x "$program" ] || { echo "missing $program (build first: cmake --build $build)" >&2; exit 2; }
done
work="$PWD/$build/bench-apps/universal-n$n"
app="$work/Bench.app"
[ -x "$app/Contents/MacOS/Bench" ] || UNIVERSAL=1 bash bench/make_app.sh "$n" "$work" >/dev/null

seconds() {  # seconds of the best of RUNS runs of obrelle-report with these options
  local best="" s
  for ((r = 0; r < runs; r++)); do
    s=$(HOME="$work/home" /usr/bin/time -f '%e' "$report" --fail-on never "$@" "$app" 2>&1 >/dev/null | tail -1)
    if [ -z "$best" ] || awk "BEGIN{exit !($s < $best)}"; then best=$s; fi
  done
  echo "$best"
}

one=$(seconds --arch x86_64)
both=$(seconds)
printf '%-28s %8s s\n' "N=$n, --arch x86_64" "$one" "N=$n, x86_64 and arm64" "$both"
printf 'both / one: %.2fx (target: at most 2.2x)\n' "$(awk "BEGIN{print $both/$one}")"
