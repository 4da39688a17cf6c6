#!/usr/bin/env bash
# Builds an application bundle whose libraries import many symbols from each other, for
# timing obrelle-report's symbol check:
#   OUT/Symbols.app/Contents/MacOS/Symbols           lists every library; imports each one's
#                                                    own symbol libNNNN_id and a few more
#   OUT/Symbols.app/Contents/MacOS/libNNNN.dylib     exports EXPORTS symbols, imports IMPORTS
#                                                    of them from the next library (modulo N)
#                                                    through "@loader_path"
# Even libraries export a_0, a_1, ... and import b_0, b_1, ...; odd ones the reverse. Two
# libraries are linked for real, the others are copies with their names rewritten (same
# length, the install names and the libNNNN_id symbol alike), so 200 libraries of 5,000
# functions take seconds. The imports are data pointers, bound when the library loads, so no
# stub binder is needed.
# Usage: bench/make_symbol_app.sh N OUT   (N even, at most 9000)
# Environment: EXPORTS=5000 (per library, libNNNN_id included); IMPORTS=500.
set -euo pipefail
n=$1
out=$2
exports=${EXPORTS:-5000}
imports=${IMPORTS:-500}
clang=${CLANG:-clang-14}
lld_dir=${LLD_DIR:-/usr/lib/llvm-14/bin}
if ((n < 2 || n % 2 != 0 || n > 9000 || imports >= exports)); then
  echo "N must be even, from 2 to 9000, and IMPORTS below EXPORTS" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
flags=(-target x86_64-apple-macos10.13 -w -fuse-ld=lld -B"$lld_dir/" -nostdlib)
# link OUTPUT NAME INPUTS...: a library whose install name is @loader_path/NAME.dylib
link() {
  local output=$1 name=$2
  shift 2
  "$clang" "${flags[@]}" -shared -o "$output" "$@" -Wl,-install_name,"@loader_path/$name.dylib" \
    -Wl,-current_version,1.0.0 -Wl,-compatibility_version,1.0.0 2>/dev/null
}

# Template a exports a_0.. and lib9000_id and takes the address of b_0..; b the reverse.
# b_stub stands for b while a is linked.
python3 - "$work" "$exports" "$imports" <<'PY'
import sys
folder, exports, imports = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for mine, other, name in (("a", "b", "lib9000"), ("b", "a", "lib9001")):
    with open("%s/%s.c" % (folder, mine), "w") as f:
        f.writelines("void %s_%d(void) {}\n" % (mine, k) for k in range(exports - 1))
        f.write("void %s_id(void) {}\n" % name)
        f.writelines("extern void %s_%d(void);\n" % (other, k) for k in range(imports))
        f.write("__attribute__((used)) static void *const imports_of_%s[] = {\n" % mine)
        f.writelines("  (void *)%s_%d,\n" % (other, k) for k in range(imports))
        f.write("};\n")
with open("%s/b_stub.c" % folder, "w") as f:
    f.writelines("void b_%d(void) {}\n" % k for k in range(imports))
PY
# The two templates need each other: A links against a stub with B's name, B against A.
link "$work/b_stub.dylib" lib9001 "$work/b_stub.c"
link "$work/A.dylib" lib9000 "$work/a.c" "$work/b_stub.dylib"
link "$work/B.dylib" lib9001 "$work/b.c" "$work/A.dylib"

rm -rf "$out/Symbols.app"
contents="$out/Symbols.app/Contents"
mkdir -p "$contents/MacOS"
cat >"$contents/Info.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleExecutable</key><string>Symbols</string></dict></plist>
PLIST

# Library i is i itself where the template names itself and i+1 where it names the other.
python3 - "$work/A.dylib" "$work/B.dylib" "$contents/MacOS" "$n" <<'PY'
import sys
templates, folder, n = sys.argv[1:3], sys.argv[3], int(sys.argv[4])
for parity, template in enumerate(templates):
    data = open(template, "rb").read()
    own, other = (b"lib9000", b"lib9001") if parity == 0 else (b"lib9001", b"lib9000")
    places = [[at for at in range(len(data)) if data.startswith(name, at)] for name in (own, other)]
    for i in range(parity, n, 2):
        copy = bytearray(data)
        for k, offsets in enumerate(places):
            for offset in offsets:
                copy[offset:offset + 7] = b"lib%04d" % ((i + k) % n)
        with open("%s/lib%04d.dylib" % (folder, i), "wb") as f:
            f.write(copy)
PY
chmod 755 "$contents/MacOS/"*.dylib

# The executable takes each library's own symbol, and a few of the first two's others.
{
  for ((i = 0; i < n; i++)); do printf 'extern void lib%04d_id(void);\n' "$i"; done
  echo 'extern void a_1(void), a_2(void), a_3(void), b_1(void), b_2(void), b_3(void);'
  echo 'void *const imports_of_main[] = {'
  for ((i = 0; i < n; i++)); do printf '  (void *)lib%04d_id,\n' "$i"; done
  echo '  (void *)a_1, (void *)a_2, (void *)a_3, (void *)b_1, (void *)b_2, (void *)b_3,'
  echo '};'
  echo 'int main(void) { return 0; }'
} >"$work/main.c"
libs=()
for ((i = 0; i < n; i++)); do libs+=("$contents/MacOS/$(printf 'lib%04d.dylib' $i)"); done
"$clang" "${flags[@]}" -o "$contents/MacOS/Symbols" "$work/main.c" "${libs[@]}" 2>/dev/null
echo "$out/Symbols.app: $n libraries, each exporting $exports symbols and importing $imports"
