#!/usr/bin/env bash
# What the symbol check costs: obrelle-report (whole process, --fail-on never) with the check
# and with --no-symbol-check, side by side in one run, on two generated applications:
#   - N libraries, each exporting EXPORTS symbols and importing IMPORTS from the next one
#     (bench/make_symbol_app.sh); target: the check costs at most 1.5 times the walk
#     without it, and peak memory stays under 100 MB;
#   - the application of APP_N dylibs of bench/make_app.sh, whose files have few symbols.
# Before timing, it makes sure the check resolves every import of the first application (no
# findings), still sees one export taken away from one library, and that --symbols lists a
# library's EXPORTS exports.
# Usage: bench/symbol_check.sh [BUILD_DIR]   (default: build)
# Environment: N=200, EXPORTS=5000, IMPORTS=500; APP_N=1000; RUNS=3 (best of).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
report="$PWD/$build/bin/obrelle-report"
n=${N:-200}
exports=${EXPORTS:-5000}
imports=${IMPORTS:-500}
app_n=${APP_N:-1000}
runs=${RUNS:-3}
for program in "$report" /usr/bin/time; do
  [ -x "$program" ] || { echo "missing $program (build first: cmake --build $build)" >&2; exit 2; }
done
work="$PWD/$build/bench-apps"
symbols_app="$work/symbols-n$n-e$exports-i$imports/Symbols.app"
[ -x "$symbols_app/Contents/MacOS/Symbols" ] ||
  EXPORTS=$exports IMPORTS=$imports bash bench/make_symbol_app.sh "$n" "${symbols_app%/*}" >/dev/null
plain_app="$work/n$app_n/Bench.app"
[ -x "$plain_app/Contents/MacOS/Bench" ] || bash bench/make_app.sh "$app_n" "$work/n$app_n" >/dev/null

# The signature check is left out of every run: what is measured is the symbol check alone.
run_report() { HOME="$work/home" "$report" --no-signature-check "$@"; }
fail() {
  echo "symbol_check: $*" >&2
  exit 1
}

# The check must really resolve the imports, or the timing measures nothing.
summary=$(run_report "$symbols_app" | tail -1)
[[ "$summary" == "$((n + 1)) files, 0 errors, 0 warnings, 0 comments" ]] || fail "unexpected findings: $summary"
listed=$(run_report --fail-on never --symbols "$symbols_app/Contents/MacOS/lib0000.dylib" |
  awk '/^    exports:/ && !seen { print; seen = 1 }')
[ "$listed" = "    exports: $exports" ] || fail "lib0000.dylib lists '$listed', not $exports exports"
broken=$(mktemp -d "$work/broken.XXXXXX")  # beside the application: hard links stay on its file system
trap 'rm -rf "$broken"' EXIT
cp -al "$symbols_app" "$broken/"  # links: only the library changed below is a new file
library="$broken/Symbols.app/Contents/MacOS/lib0001.dylib"
rm "$library"
python3 -c 'import sys; open(sys.argv[2], "wb").write(open(sys.argv[1], "rb").read().replace(*map(str.encode, sys.argv[3:])))' \
  "$symbols_app/Contents/MacOS/lib0001.dylib" "$library" lib0001_id lib0001_xx
# Reads the whole report (grep -q would leave the writer to die of a closed pipe).
missing=$(run_report --fail-on never "$broken/Symbols.app" |
  grep -c 'error\[symbol-missing\]: symbol _lib0001_id not found in lib0001.dylib' || true)
[ "$missing" -gt 0 ] || fail "an export taken away from lib0001.dylib was not seen"

source bench/on_off_timing.sh
printf '%-30s %-5s %8s %8s %8s\n' application check seconds cpu-s peak-MB
compare 30 "$n libraries, $exports/$imports" --no-symbol-check "$symbols_app" --no-signature-check
symbols_kb=$on_kb
compare 30 "$app_n dylibs (make_app.sh)" --no-symbol-check "$plain_app" --no-signature-check
printf 'targets (first application): on/off at most 1.5x; peak with the check under 100 MB (%.1f)\n' \
  "$(awk "BEGIN{print $symbols_kb/1024}")"
