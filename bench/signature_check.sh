#!/usr/bin/env bash
# What the code-signature check costs: obrelle-report (whole process, --fail-on never) with the
# check (the default) and with --no-signature-check, side by side in one run, on:
#   - one arm64 executable of BIG_MB megabytes (a constant array), signed ad hoc by lld-19:
#     every page is hashed; target: the check adds under 0.5 s;
#   - the application of APP_N dylibs of bench/make_app.sh (Intel, not signed), the walk of
#     the README's speed table; target: at most 1.3 times the walk without the check;
#   - an application of SIGNED_N arm64 dylibs, each linked and signed by lld-19, whose
#     every page is hashed.
# Before timing, it makes sure the signatures verify and that a changed byte is seen, or the
# timing measures nothing.
# Usage: bench/signature_check.sh [BUILD_DIR]   (default: build)
# Environment: BIG_MB=100; APP_N=1000; SIGNED_N=200; RUNS=3 (best of).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
report="$PWD/$build/bin/obrelle-report"
big_mb=${BIG_MB:-100}
app_n=${APP_N:-1000}
signed_n=${SIGNED_N:-200}
runs=${RUNS:-3}
clang=${CLANG:-clang-14}
lld19=${LLD19_DIR:-/usr/lib/llvm-19/bin}
for program in "$report" /usr/bin/time "$lld19/ld64.lld"; do
  [ -x "$program" ] || { echo "missing $program (build first: cmake --build $build; lld-19)" >&2; exit 2; }
done
work="$PWD/$build/bench-apps/signatures"
mkdir -p "$work"
fail() {
  echo "signature_check: $*" >&2
  exit 1
}
# arm64 for macOS 11, linked and signed ad hoc by lld-19.
arm64() { "$clang" -target arm64-apple-macos11 -w -fuse-ld=lld -B"$lld19/" -nostdlib "$@"; }

big="$work/big-$big_mb"
if [ ! -x "$big" ]; then
  printf '__attribute__((used)) static const unsigned char big[%su << 20] = {1};\n' "$big_mb" >"$work/big.c"
  printf 'int main(void) { return big[12345]; }\n' >>"$work/big.c"
  arm64 -o "$big" "$work/big.c"
fi
signed_app="$work/signed-n$signed_n"
if [ ! -x "$signed_app/Signed" ]; then
  mkdir -p "$signed_app"
  echo 'int lib(void) { return 0; }' >"$work/lib.c"
  libraries=()
  for ((i = 0; i < signed_n; i++)); do
    name=$(printf 'lib%04d.dylib' "$i")
    arm64 -shared -o "$signed_app/$name" "$work/lib.c" -Wl,-install_name,"@executable_path/$name"
    libraries+=("$signed_app/$name")
  done
  echo 'int main(void) { return 0; }' >"$work/main.c"
  arm64 -o "$signed_app/Signed" "$work/main.c" "${libraries[@]}"
fi
plain_app="$PWD/$build/bench-apps/n$app_n/Bench.app"
[ -x "$plain_app/Contents/MacOS/Bench" ] || bash bench/make_app.sh "$app_n" "${plain_app%/*}" >/dev/null

run_report() { HOME="$work/home" "$report" "$@"; }
summary=$(run_report "$big" | tail -1)
[ "$summary" = "1 file, 0 errors, 0 warnings, 0 comments" ] || fail "the large file does not verify: $summary"
changed="$work/big-changed"
cp "$big" "$changed"
printf '\x55' | dd of="$changed" bs=1 seek=$((50 << 20)) conv=notrunc status=none
run_report --fail-on never "$changed" | grep -q 'changed after signing: 1 of' || fail "a changed page was not seen"
rm -f "$changed"
summary=$(run_report "$signed_app/Signed" | tail -1)
[ "$summary" = "$((signed_n + 1)) files, 0 errors, 0 warnings, 0 comments" ] || fail "the signed application: $summary"

source bench/on_off_timing.sh
printf '%-34s %-5s %8s %8s %8s\n' file check seconds cpu-s peak-MB
compare 34 "$big_mb MB signed executable" --no-signature-check "$big"
compare 34 "$app_n dylibs (make_app.sh)" --no-signature-check "$plain_app"
compare 34 "$signed_n signed arm64 dylibs" --no-signature-check "$signed_app/Signed"
echo "targets: the large file's check adds under 0.5 s; the $app_n-dylib walk at most 1.3x"
