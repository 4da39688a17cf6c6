#!/usr/bin/env bash
# What the per-file checks cost when many programs of one folder share their libraries:
# obrelle-report --recursive over PLUGINS arm64 plug-in bundles, each loading the same LIBS
# dylibs of LIB_MB megabytes, every file linked and signed ad hoc by lld-19, with the default
# checks and without them (--no-signature-check --no-symbol-check), side by side.
# Each file's signature is hashed once for the run, however many programs reach it: target,
# the checks cost at most twice the walk without them.
# Usage: bench/shared_facts.sh [BUILD_DIR]   (default: build)
# Environment: PLUGINS=100; LIBS=4; LIB_MB=8; RUNS=3 (best of).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
report="$PWD/$build/bin/obrelle-report"
plugins=${PLUGINS:-100}
libs=${LIBS:-4}
lib_mb=${LIB_MB:-8}
runs=${RUNS:-3}
clang=${CLANG:-clang-14}
lld19=${LLD19_DIR:-/usr/lib/llvm-19/bin}
for program in "$report" /usr/bin/time "$lld19/ld64.lld"; do
  [ -x "$program" ] || { echo "missing $program (build first: cmake --build $build; lld-19)" >&2; exit 2; }
done
work="$PWD/$build/bench-apps/shared-p$plugins-l$libs-$lib_mb"
# arm64 for macOS 12 (chained fixups: no stub binder to link), signed ad hoc by lld-19.
arm64() { "$clang" -target arm64-apple-macos12 -w -fuse-ld=lld -B"$lld19/" -nostdlib -Wl,-fixup_chains "$@"; }

if [ ! -f "$work/done" ]; then
  rm -rf "$work"
  mkdir -p "$work/Plugins/Shared" "$work/Plugins/PlugIns"
  shared=() calls=""
  for ((i = 0; i < libs; i++)); do
    printf '__attribute__((used)) static const unsigned char big[%su << 20] = {1};\n' "$lib_mb" >"$work/lib$i.c"
    printf 'int shared%s(void) { return big[4096]; }\n' "$i" >>"$work/lib$i.c"
    arm64 -shared -o "$work/Plugins/Shared/libshared$i.dylib" "$work/lib$i.c" \
      -Wl,-install_name,"@loader_path/../Shared/libshared$i.dylib"
    shared+=("$work/Plugins/Shared/libshared$i.dylib")
    calls+="extern int shared$i(void); "
  done
  body=$(for ((i = 0; i < libs; i++)); do printf 'shared%s() + ' "$i"; done)
  echo "$calls int plugin(void) { return ${body}0; }" >"$work/plugin.c"
  for ((i = 0; i < plugins; i++)); do
    arm64 -bundle -o "$work/Plugins/PlugIns/$(printf 'plugin%04d.so' "$i")" "$work/plugin.c" "${shared[@]}"
  done
  touch "$work/done"
fi

summary=$("$report" --fail-on never --recursive "$work/Plugins" | tail -1)
expected="$plugins programs, $((plugins * (libs + 1))) files, 0 errors, 0 warnings, 0 comments"
[ "$summary" = "$expected" ] || { echo "shared_facts: the folder does not verify: $summary" >&2; exit 1; }

source bench/on_off_timing.sh
printf '%-34s %-5s %8s %8s %8s\n' folder check seconds cpu-s peak-MB
label="$plugins plug-ins, $libs x $lib_mb MB shared"
read -r off_s off_cpu off_kb < <(best --no-signature-check --no-symbol-check --recursive "$work/Plugins")
read -r on_s on_cpu on_kb < <(best --recursive "$work/Plugins")
row 34 "$label" off "$off_s" "$off_cpu" "$off_kb"
row 34 "$label" on "$on_s" "$on_cpu" "$on_kb" "$(awk "BEGIN{printf \"on/off: %.2fx\", $on_s/$off_s}")"
echo "target: the checks at most twice the walk without them"
