#!/usr/bin/env bash
# Builds an application bundle with N dylibs for timing obrelle-report:
#   OUT/Bench.app/Contents/MacOS/Bench          lists every dylib and the framework
#   OUT/Bench.app/Contents/MacOS/libNNNN.dylib  each lists the next three through "@loader_path"
#   OUT/Bench.app/Contents/Frameworks/BenchKit.framework   the framework, listed by every dylib too
# Two dylibs are linked for real; the others are copies with their names rewritten (same
# length), so building 1,000 takes seconds instead of a thousand linker runs.
# With UNIVERSAL=1 every file is universal, an x86_64 and an arm64 slice each.
# Usage: bench/make_app.sh N OUT
set -euo pipefail
n=$1
out=$2
clang=${CLANG:-clang-14}
lld_dir=${LLD_DIR:-/usr/lib/llvm-14/bin}
lipo=${LIPO:-llvm-lipo-14}
targets=(x86_64-apple-macos10.13)
[ "${UNIVERSAL:-0}" = 1 ] && targets+=(arm64-apple-macos11)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# link OUTPUT INSTALL_NAME SOURCE [LIBRARIES...]: one slice per target, made universal when
# there are several (the libraries named are then universal too).
link() {
  local output=$1 name=$2 source=$3 slices=() target
  shift 3
  for target in "${targets[@]}"; do
    "$clang" -target "$target" -w -fuse-ld=lld -B"$lld_dir/" -nostdlib -shared -o "$output.$target" "$source" \
      -Wl,-install_name,"$name" -Wl,-current_version,1.0.0 -Wl,-compatibility_version,1.0.0 "$@" 2>/dev/null
    slices+=("$output.$target")
  done
  if [ ${#slices[@]} -eq 1 ]; then mv "${slices[0]}" "$output"; else "$lipo" -create -output "$output" "${slices[@]}"; fi
}

echo 'int bench_function(void) { return 0; }' >"$work/lib.c"
echo 'int main(void) { return 0; }' >"$work/main.c"
link "$work/BenchKit" "@executable_path/../Frameworks/BenchKit.framework/Versions/A/BenchKit" "$work/lib.c"
for i in 1 2 3; do link "$work/lib900$i.dylib" "@loader_path/lib900$i.dylib" "$work/lib.c"; done
link "$work/template.dylib" "@loader_path/lib9000.dylib" "$work/lib.c" \
  "$work/lib9001.dylib" "$work/lib9002.dylib" "$work/lib9003.dylib" "$work/BenchKit"

rm -rf "$out/Bench.app"
contents="$out/Bench.app/Contents"
mkdir -p "$contents/MacOS" "$contents/Frameworks/BenchKit.framework/Versions/A"
cat >"$contents/Info.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleExecutable</key><string>Bench</string></dict></plist>
PLIST
cp "$work/BenchKit" "$contents/Frameworks/BenchKit.framework/Versions/A/BenchKit"
ln -s A "$contents/Frameworks/BenchKit.framework/Versions/Current"
ln -s Versions/Current/BenchKit "$contents/Frameworks/BenchKit.framework/BenchKit"

# Dylib i lists i+1, i+2 and i+3 (modulo N), so the walk meets every name several times.
python3 - "$work/template.dylib" "$contents/MacOS" "$n" <<'PY'
import sys
template, folder, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
data = open(template, "rb").read()
names = [b"lib900%d" % k for k in range(4)]
# Every place a name stands, in every slice of a universal template.
offsets = [[at for at in range(len(data)) if data.startswith(name, at)] for name in names]
for i in range(n):
    out = bytearray(data)
    for k, places in enumerate(offsets):
        for offset in places:
            out[offset:offset + 7] = b"lib%04d" % ((i + k) % n)
    with open("%s/lib%04d.dylib" % (folder, i), "wb") as f:
        f.write(out)
PY
chmod 755 "$contents/MacOS/"*.dylib

# The executable lists every dylib and the framework.
libs=()
for ((i = 0; i < n; i++)); do libs+=("$contents/MacOS/$(printf 'lib%04d.dylib' $i)"); done
slices=()
for target in "${targets[@]}"; do
  "$clang" -target "$target" -w -fuse-ld=lld -B"$lld_dir/" -nostdlib -o "$work/Bench.$target" "$work/main.c" \
    "${libs[@]}" "$contents/Frameworks/BenchKit.framework/Versions/A/BenchKit" 2>/dev/null
  slices+=("$work/Bench.$target")
done
if [ ${#slices[@]} -eq 1 ]; then cp "${slices[0]}" "$contents/MacOS/Bench"; else "$lipo" -create -output "$contents/MacOS/Bench" "${slices[@]}"; fi
echo "$out/Bench.app: $n dylibs and a framework (${targets[*]})"
