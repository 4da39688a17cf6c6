#!/usr/bin/env bash
# Times obrelle-otool -L as whole processes against /bin/true and llvm-otool-14 on the same
# file, and prints both ratios. Targets: within 1.5x of /bin/true, at least 20x cheaper than
# the reference tool.
#
#   bench/otool_startup.sh [BUILD_DIR [MACHO_FILE]]
#
# Without a file it builds a small x86_64 executable that links a dylib (clang + ld64.lld).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tool="$build/src/otool/obrelle-otool"
reference=$(command -v llvm-otool-14 || command -v llvm-otool)
runs=${RUNS:-300}
[ -x "$tool" ] || { echo "no $tool; build first (cmake --build $build)" >&2; exit 1; }

file=${2:-}
if [ -z "$file" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cc=(clang-14 -target x86_64-apple-macos10.13 -w -fuse-ld=lld -B/usr/lib/llvm-14/bin/ -nostdlib)
  printf 'void dyld_stub_binder(void) __asm__("dyld_stub_binder");\nvoid dyld_stub_binder(void) {}\n' >"$work/sys.c"
  printf 'int foo(void) { return 1; }\n' >"$work/foo.c"
  printf 'int foo(void);\nint main(void) { return foo(); }\n' >"$work/main.c"
  "${cc[@]}" -shared -o "$work/libSystem.B.dylib" "$work/sys.c" -Wl,-install_name,/usr/lib/libSystem.B.dylib 2>/dev/null
  "${cc[@]}" -shared -o "$work/libfoo.dylib" "$work/foo.c" -Wl,-install_name,@rpath/libfoo.dylib \
    -Wl,-current_version,2.3.4 -Wl,-compatibility_version,1.0.0 "$work/libSystem.B.dylib" 2>/dev/null
  "${cc[@]}" -o "$work/tool" "$work/main.c" "$work/libfoo.dylib" "$work/libSystem.B.dylib" \
    -Wl,-rpath,@loader_path/../lib 2>/dev/null
  file="$work/tool"
fi

# Mean seconds per run of a command, from hyperfine's JSON export.
mean() {
  local json
  json=$(mktemp)
  hyperfine --shell=none --warmup 20 --runs "$runs" --export-json "$json" "$@" >/dev/null 2>&1
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["mean"])' "$json"
  rm -f "$json"
}

t_true=$(mean "/bin/true -L $file")
t_ours=$(mean "$tool -L $file")
t_ref=$(mean "$reference -L $file")

python3 - "$t_true" "$t_ours" "$t_ref" "$runs" <<'PY'
import sys
t_true, t_ours, t_ref, runs = map(float, sys.argv[1:])
print(f"runs per command:        {int(runs)}")
print(f"/bin/true                {t_true * 1e6:9.1f} us")
print(f"obrelle-otool -L         {t_ours * 1e6:9.1f} us")
print(f"llvm-otool -L            {t_ref * 1e6:9.1f} us")
print(f"obrelle-otool / true     {t_ours / t_true:9.2f}x   (target <= 1.5)")
print(f"llvm-otool / obrelle     {t_ref / t_ours:9.1f}x   (target >= 20)")
PY
