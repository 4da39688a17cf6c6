#!/usr/bin/env bash
# obrelle-report (whole process, default settings: in-process listings, one thread per core)
# against a Python peer that reads load commands in-process (python3-macholib's dependency
# graph) and against the same walk with llvm-otool-14 as the display tool, side by side in
# one run, on generated applications of N dylibs. Prints seconds, time per file, peak memory
# and the ratios of the targets: macholib / ours at the largest N (at least 5), llvm-otool /
# ours (at least 200), per-file time at the largest N over the smallest (at most 1.2), and
# peak memory at the largest N (at most 60 MB).
# python3-macholib is for this benchmark only: apt-get install python3-macholib.
# Usage: bench/peer_comparison.sh [BUILD_DIR]   (default: build)
# Environment: SIZES="50 200 1000"; REFERENCE_SIZES="50" (llvm-otool takes minutes beyond);
# RUNS=3 (best of).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
report="$PWD/$build/bin/obrelle-report"
sizes=${SIZES:-50 200 1000}
reference_sizes=${REFERENCE_SIZES:-50}
runs=${RUNS:-3}
python=/usr/bin/python3
for program in "$report" /usr/bin/time /usr/bin/llvm-otool-14; do
  [ -x "$program" ] || { echo "missing $program (build first: cmake --build $build)" >&2; exit 2; }
done
"$python" -c 'import macholib.MachOGraph' 2>/dev/null ||
  { echo "missing python3-macholib (apt-get install python3-macholib)" >&2; exit 2; }
work="$PWD/$build/bench-apps"
mkdir -p "$work"
peer=$(mktemp)
trap 'rm -f "$peer"' EXIT
# macholib walks depth first by recursion: room for a chain of a thousand libraries.
cat >"$peer" <<'PY'
import sys, threading
from macholib.MachOGraph import MachOGraph
sys.setrecursionlimit(1000000)
threading.stack_size(1 << 29)
def walk():
    graph = MachOGraph()
    graph.run_file(sys.argv[1])
    print(sum(1 for _ in graph.flatten()))
thread = threading.Thread(target=walk)
thread.start()
thread.join()
PY

best() {  # best of $1 runs of the rest: prints "seconds peak_kilobytes"
  local n=$1 line start best_s="" best_line=""
  shift
  for ((r = 0; r < n; r++)); do
    # Wall time from the shell's clock: /usr/bin/time gives hundredths, too coarse for 0.005 s.
    start=$EPOCHREALTIME
    line=$(HOME="$work/home" /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1)
    line="$(awk "BEGIN{printf \"%.3f\", $EPOCHREALTIME - $start}") $line"
    if [ -z "$best_s" ] || awk "BEGIN{exit !(${line%% *} < $best_s)}"; then best_s=${line%% *}; best_line=$line; fi
  done
  echo "$best_line"
}

printf '%-6s %-20s %9s %10s %9s\n' N program seconds ms/file peak-MB
declare -A ours_ms ours_s
for n in $sizes; do
  app="$work/n$n/Bench.app"
  [ -x "$app/Contents/MacOS/Bench" ] || bash bench/make_app.sh "$n" "$work/n$n" >/dev/null
  files=$((n + 2))
  read -r s kb < <(best "$runs" "$report" --fail-on never "$app")
  ours_s[$n]=$s
  ours_ms[$n]=$(awk "BEGIN{printf \"%.3f\", 1000*$s/$files}")
  printf '%-6s %-20s %9s %10s %9.1f\n' "$n" obrelle-report "$s" "${ours_ms[$n]}" "$(awk "BEGIN{print $kb/1024}")"
  read -r ps pkb < <(best "$runs" "$python" "$peer" "$app/Contents/MacOS/Bench")
  printf '%-6s %-20s %9s %10s %9.1f   macholib/ours: %.1fx\n' "$n" python3-macholib "$ps" \
    "$(awk "BEGIN{printf \"%.3f\", 1000*$ps/$files}")" "$(awk "BEGIN{print $pkb/1024}")" "$(awk "BEGIN{print $ps/$s}")"
  if [[ " $reference_sizes " == *" $n "* ]]; then
    read -r rs rkb < <(OBRELLE_OTOOL=/usr/bin/llvm-otool-14 best 1 "$report" --fail-on never "$app")
    printf '%-6s %-20s %9s %10s %9.1f   llvm-otool/ours: %.0fx\n' "$n" "with llvm-otool-14" "$rs" \
      "$(awk "BEGIN{printf \"%.3f\", 1000*$rs/$files}")" "$(awk "BEGIN{print $rkb/1024}")" "$(awk "BEGIN{print $rs/$s}")"
  fi
done
set -- $sizes
first=$1
last=${!#}
printf 'per-file time, N=%s over N=%s: %.2fx\n' "$last" "$first" "$(awk "BEGIN{print ${ours_ms[$last]}/${ours_ms[$first]}}")"
