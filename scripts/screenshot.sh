#!/usr/bin/env bash
# Makes docs/screenshot.png: builds a small application bundle with a few problems from our
# own sources (a missing library, a library older than the one linked against, a newer
# minor version), starts obrelle on it offscreen and lets it save its own window.
# With --tree, makes docs/screenshot-tree.png: the Tree view of a bundle whose missing
# library is loaded three levels deep (the executable loads helper, which loads util, which
# loads the library that is not there).
# With --symbols, makes docs/screenshot-symbols.png: the Symbols tab of the first bundle's
# executable, which imports a function that the bundled, older helper library lacks.
# Usage: scripts/screenshot.sh [BUILD_DIR] [--tree | --symbols]   (build/ by default; built if needed)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=build
view=outline
for argument in "$@"; do
  case $argument in
    --tree) view=tree ;;
    --symbols) view=symbols ;;
    *) build=$argument ;;
  esac
done
[ -x "$build/bin/obrelle" ] || bash scripts/build.sh "$build"

clang=$(command -v clang-14 || command -v clang)
lld_dir=/usr/lib/llvm-14/bin
work=${TMPDIR:-/tmp}/obrelle-screenshot
rm -rf "$work"
mkdir -p "$work/src" "$work/Demo.app/Contents/MacOS" "$work/Demo.app/Contents/Frameworks"
frameworks="$work/Demo.app/Contents/Frameworks"

# link OUTPUT SOURCE [arguments...]: one x86_64 Mach-O file from C source.
link() {
  local out=$1 source=$2
  shift 2
  "$clang" -target x86_64-apple-macos10.13 -fuse-ld=lld -B"$lld_dir/" -nostdlib -o "$out" "$source" "$@"
}
dylib() {  # dylib OUTPUT NAME CURRENT COMPATIBILITY [libraries...]; $EXTRA: more C source
  local out=$1 name=$2 current=$3 compatibility=$4
  shift 4
  printf 'int %s(void) { return 1; }\n%s\n' "$name" "${EXTRA:-}" > "$work/src/$name.c"
  link "$out" "$work/src/$name.c" -shared -Wl,-install_name,@executable_path/../Frameworks/lib$name.dylib \
    -Wl,-current_version,"$current" -Wl,-compatibility_version,"$compatibility" "$@"
}

# The system library the bundle carries, so only the planted problems show.
cat > "$work/src/System.c" <<'C'
void dyld_stub_binder(void) __asm__("dyld_stub_binder");
void dyld_stub_binder(void) {}
C
link "$frameworks/libSystem.B.dylib" "$work/src/System.c" -shared \
  -Wl,-install_name,@executable_path/../Frameworks/libSystem.B.dylib \
  -Wl,-current_version,1226.10.1 -Wl,-compatibility_version,1.0.0
system=$frameworks/libSystem.B.dylib

if [ "$view" = tree ]; then
  # Each library loads the next; the last one is missing from the bundle.
  mkdir -p "$work/linked"
  dylib "$work/linked/libgone.dylib" gone 1.0.0 1.0.0 "$system"
  dylib "$frameworks/libutil.dylib" util 1.5.0 1.0.0 "$system" "$work/linked/libgone.dylib"
  dylib "$frameworks/libhelper.dylib" helper 2.1.0 2.0.0 "$system" "$frameworks/libutil.dylib"
  printf 'int helper(void);\nint main(void) { return helper(); }\n' > "$work/src/Demo.c"
  link "$work/Demo.app/Contents/MacOS/Demo" "$work/src/Demo.c" "$frameworks/libhelper.dylib" "$system"
else
  # What the executable was linked against ...
  mkdir -p "$work/linked"
  # The helper it was linked against has functions that the bundled one lacks.
  EXTRA='int helper_draw(void) { return 2; } int helper_resize(void) { return 3; }' \
    dylib "$work/linked/libhelper.dylib" helper 2.1.0 2.0.0 "$system"
  dylib "$work/linked/libutil.dylib" util 1.5.0 1.0.0 "$system"
  dylib "$work/linked/libgone.dylib" gone 1.0.0 1.0.0 "$system"
  # ... and what the bundle carries: an older helper, a slightly older util, no gone.
  dylib "$frameworks/libhelper.dylib" helper 1.4.0 1.0.0 "$system"
  dylib "$frameworks/libutil.dylib" util 1.4.2 1.0.0 "$system"

  cat > "$work/src/Demo.c" <<'C'
int helper(void);
int helper_draw(void);
int helper_resize(void);
int util(void);
int gone(void);
int main(void) { return helper() + helper_draw() + helper_resize() + util() + gone(); }
C
  link "$work/Demo.app/Contents/MacOS/Demo" "$work/src/Demo.c" \
    "$work/linked/libhelper.dylib" "$work/linked/libutil.dylib" "$work/linked/libgone.dylib" "$system"
fi
cat > "$work/Demo.app/Contents/Info.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>CFBundleExecutable</key><string>Demo</string></dict></plist>
PLIST

# Settings of its own: the view to show, and nothing else the user chose.
picture=docs/screenshot.png
[ "$view" = tree ] && picture=docs/screenshot-tree.png
[ "$view" = symbols ] && picture=docs/screenshot-symbols.png
mkdir -p docs "$work/config/Obrelle"
tab=
[ "$view" = symbols ] && tab=symbols view=outline
printf '[General]\nresultsView=%s\ndetailsTab=%s\n' "$view" "$tab" > "$work/config/Obrelle/Obrelle.ini"
cd "$work"
QT_QPA_PLATFORM=offscreen OBRELLE_SCREENSHOT="$root/$picture" XDG_CONFIG_HOME="$work/config" \
  timeout 120 "$root/$build/bin/obrelle" Demo.app
echo "Wrote $picture"
