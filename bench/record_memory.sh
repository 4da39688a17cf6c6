#!/usr/bin/env bash
# obrelle-report (whole process, default checks) on generated applications of N dylibs
# (bench/make_app.sh): seconds, time and peak memory per file, against the read floor (a C
# program, bench/read_floor.c, that reads every file's header and load commands once, in the
# same run) and python3-macholib's graph walk where it is installed. The goals: at most 10 KB
# of peak memory a file at the largest N, per-file time at the largest N within 1.2 times the
# smallest, within 8 times the read floor and at least 10 times faster than macholib at 1,000.
# Usage: bench/record_memory.sh [BUILD_DIR]   (default: build)
# Environment: SIZES="50 1000 5000"; RUNS=3 (best of); MACHOLIB_SIZES="1000".
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
report="$PWD/$build/bin/obrelle-report"
sizes=${SIZES:-50 1000 5000}
macholib_sizes=${MACHOLIB_SIZES:-1000}
runs=${RUNS:-3}
for program in "$report" /usr/bin/time; do
  [ -x "$program" ] || { echo "missing $program (build first: cmake --build $build)" >&2; exit 2; }
done
work="$PWD/$build/bench-apps"
mkdir -p "$work"
floor="$work/read_floor"
cc -O2 -o "$floor" bench/read_floor.c
have_macholib=0
/usr/bin/python3 -c 'import macholib.MachOGraph' 2>/dev/null && have_macholib=1

best() {  # best of $1 runs of the rest, standard input from $input: "seconds peak_kilobytes"
  local n=$1 line start best_s="" best_line=""
  shift
  for ((r = 0; r < n; r++)); do
    start=$EPOCHREALTIME
    line=$(HOME="$work/home" /usr/bin/time -f '%M' "$@" <"$input" 2>&1 >/dev/null | tail -1)
    line="$(awk "BEGIN{printf \"%.4f\", $EPOCHREALTIME - $start}") $line"
    if [ -z "$best_s" ] || awk "BEGIN{exit !(${line%% *} < $best_s)}"; then best_s=${line%% *}; best_line=$line; fi
  done
  echo "$best_line"
}

printf '%-6s %-16s %9s %10s %9s %9s\n' N program seconds ms/file peak-MB KB/file
declare -A per_file
for n in $sizes; do
  app="$work/n$n/Bench.app"
  [ -x "$app/Contents/MacOS/Bench" ] || bash bench/make_app.sh "$n" "$work/n$n" >/dev/null
  files=$((n + 2))
  list="$work/n$n.files"
  find "$app" -type f \( -name 'Bench*' -o -name '*.dylib' \) >"$list"
  input=/dev/null
  read -r s kb < <(best "$runs" "$report" --fail-on never "$app")
  per_file[$n]=$(awk "BEGIN{print $s/$files}")
  input=$list
  read -r fs _ < <(best "$runs" "$floor")
  printf '%-6s %-16s %9s %10.3f %9.1f %9.1f   read floor %.4f s, ours/floor: %.1fx\n' "$n" obrelle-report "$s" \
    "$(awk "BEGIN{print 1000*$s/$files}")" "$(awk "BEGIN{print $kb/1024}")" "$(awk "BEGIN{print $kb/$files}")" \
    "$fs" "$(awk "BEGIN{print $s/$fs}")"
  if [ "$have_macholib" = 1 ] && [[ " $macholib_sizes " == *" $n "* ]]; then
    input=/dev/null
    read -r ps pkb < <(best 1 /usr/bin/python3 -c 'import sys; from macholib.MachOGraph import MachOGraph
sys.setrecursionlimit(1000000); g = MachOGraph(); g.run_file(sys.argv[1]); print(sum(1 for _ in g.flatten()))' \
      "$app/Contents/MacOS/Bench")
    printf '%-6s %-16s %9s %10.3f %9.1f %9.1f   macholib/ours: %.1fx\n' "$n" python3-macholib "$ps" \
      "$(awk "BEGIN{print 1000*$ps/$files}")" "$(awk "BEGIN{print $pkb/1024}")" "$(awk "BEGIN{print $pkb/$files}")" \
      "$(awk "BEGIN{print $ps/$s}")"
  fi
done
set -- $sizes
printf 'per-file time, N=%s over N=%s: %.2fx\n' "${!#}" "$1" "$(awk "BEGIN{print ${per_file[${!#}]}/${per_file[$1]}}")"
