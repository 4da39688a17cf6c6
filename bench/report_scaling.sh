#!/usr/bin/env bash
# Times obrelle-report, whole process, on generated applications of N dylibs, once with
# obrelle-otool and once with the reference tool (llvm-otool-14) through $OBRELLE_OTOOL.
# Prints seconds, time per file, peak memory, and the ratios the targets are stated in:
#   reference / ours at each N (target: at least 20), per-file time at the largest N over
#   the smallest with ours (target: at most 1.3), peak memory at the largest N (under 100 MB).
# Usage: bench/report_scaling.sh [BUILD_DIR]   (default: build)
# Environment: SIZES="50 200 1000"; REFERENCE_MAX_N=200 (the reference tool takes minutes
# beyond that); RUNS=3 (best of, for our tool).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
report="$PWD/$build/bin/obrelle-report"
ours="$PWD/$build/bin/obrelle-otool"
reference=${REFERENCE_OTOOL:-/usr/bin/llvm-otool-14}
sizes=${SIZES:-50 200 1000}
reference_max=${REFERENCE_MAX_N:-200}
runs=${RUNS:-3}
for program in "$report" "$ours" "$reference" /usr/bin/time; do
  [ -x "$program" ] || { echo "missing $program (build first: cmake --build $build)" >&2; exit 2; }
done
work="$PWD/$build/bench-apps"
mkdir -p "$work"

# One timed run: prints "seconds peak_kilobytes files".
measure() {
  local tool=$1 app=$2 out
  out=$(OBRELLE_OTOOL="$tool" HOME="$work/home" /usr/bin/time -f '%e %M' "$report" --fail-on never "$app" 2>&1 >"$work/last.txt")
  echo "$out $(tail -1 "$work/last.txt" | cut -d' ' -f1)"
}

best() {  # best of RUNS
  local tool=$1 app=$2 n=$3 line best_line="" best_s=""
  for ((r = 0; r < n; r++)); do
    line=$(measure "$tool" "$app")
    s=${line%% *}
    if [ -z "$best_s" ] || awk "BEGIN{exit !($s < $best_s)}"; then best_s=$s; best_line=$line; fi
  done
  echo "$best_line"
}

printf '%-6s %-7s %-16s %9s %12s %10s\n' N files tool seconds ms/file peak-MB
declare -A per_file
for n in $sizes; do
  app="$work/n$n/Bench.app"
  [ -x "$app/Contents/MacOS/Bench" ] || bash bench/make_app.sh "$n" "$work/n$n" >/dev/null
  read -r s kb files < <(best "$ours" "$app" "$runs")
  ms=$(awk "BEGIN{printf \"%.2f\", 1000*$s/$files}")
  per_file[$n]=$ms
  printf '%-6s %-7s %-16s %9s %12s %10.1f\n' "$n" "$files" obrelle-otool "$s" "$ms" "$(awk "BEGIN{print $kb/1024}")"
  if [ "$n" -le "$reference_max" ]; then
    read -r rs rkb rfiles < <(best "$reference" "$app" 1)
    rms=$(awk "BEGIN{printf \"%.2f\", 1000*$rs/$rfiles}")
    printf '%-6s %-7s %-16s %9s %12s %10.1f   reference/ours: %.1fx\n' "$n" "$rfiles" llvm-otool-14 "$rs" "$rms" \
      "$(awk "BEGIN{print $rkb/1024}")" "$(awk "BEGIN{print $rs/$s}")"
  fi
done
set -- $sizes
first=$1
last=${!#}
printf 'per-file time, N=%s over N=%s (obrelle-otool): %.2fx\n' "$last" "$first" \
  "$(awk "BEGIN{print ${per_file[$last]}/${per_file[$first]}}")"
