#!/usr/bin/env bash
# The Debian package as a user gets it: cpack makes it from the build folder, dpkg -x lays
# it out in a fresh folder, and the programs run from there. Checks the layout, that every
# library a program or the plug-in links comes from a package the .deb depends on, and
# that the programs start: the report and the display tool on a Mach-O file built here
# from our own source, the window offscreen until it has shown the file, and the about
# panel's plug-in loaded from the installed lib/obrelle/ by the about command's suite,
# copied into the installed bin/ so that it finds everything as the application does.
# Usage: tests/install/deb_package.sh BUILD_DIR VERSION ABOUT_COMMAND_TESTS
set -euo pipefail
build=$(cd "$1" && pwd) version=$2 about_tests=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/obrelle-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# -- the package
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack" >&2
  exit 1
fi
debs=("$work"/pkg/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: cpack made no single .deb: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
echo "made $(basename "$deb")"

[ "$(dpkg-deb -f "$deb" Package)" = obrelle ] || fail "package name $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version), not $version"
depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
# The names alone, one a line.
depended=$(echo "$depends" | tr ',|' '\n\n' | sed -e 's/(.*)//' -e 's/[[:space:]]//g' -e '/^$/d' | sort -u)
for module in qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtqml-workerscript; do
  grep -qx "$module" <<<"$depended" || fail "the about panel's QML module $module is not depended on"
done

root=$work/root
dpkg -x "$deb" "$root"

# -- the layout
for file in \
  usr/bin/obrelle usr/bin/obrelle-report usr/bin/obrelle-otool \
  usr/lib/obrelle/Aboutry.bundle/Contents/Info.plist \
  usr/lib/obrelle/Aboutry.bundle/Contents/MacOS/Aboutry \
  usr/lib/obrelle/Aboutry.bundle/Contents/Resources/Aboutry.ui \
  usr/share/obrelle/Info.plist usr/share/obrelle/Credits.rtf usr/share/obrelle/_Aboutry.qml \
  usr/share/applications/obrelle.desktop \
  usr/share/icons/hicolor/scalable/apps/obrelle.svg \
  usr/share/man/man1/obrelle.1.gz usr/share/man/man1/obrelle-report.1.gz usr/share/man/man1/obrelle-otool.1.gz \
  usr/share/bash-completion/completions/obrelle-report usr/share/zsh/vendor-completions/_obrelle-report \
  usr/share/fish/vendor_completions.d/obrelle-report.fish; do
  [ -f "$root/$file" ] || fail "no $file in the package"
done
# The bash completion registers itself for the program when bash-completion loads it.
bash -c "source '$root/usr/share/bash-completion/completions/obrelle-report' && complete -p obrelle-report" >/dev/null 2>&1 ||
  fail "the bash completion does not complete obrelle-report"
[ ! -e "$root/usr/share/obrelle/Aboutry.bundle" ] || fail "the plug-in is among the resources in share/"
for program in obrelle obrelle-report obrelle-otool; do
  [ -x "$root/usr/bin/$program" ] || fail "usr/bin/$program is not executable"
done
grep -qx 'Exec=obrelle %F' "$root/usr/share/applications/obrelle.desktop" || fail "the desktop entry does not start obrelle"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/obrelle.desktop" || fail "desktop-file-validate"
fi

# -- every directly linked library comes from a package the .deb depends on
package_of() {  # the package that installed a file, through the merged /usr too
  local file=$1 owner
  for candidate in "$file" "/usr$file" "$(readlink -f "$file")"; do
    owner=$(dpkg -S "$candidate" 2>/dev/null | head -n 1 | cut -d: -f1) && [ -n "$owner" ] && { echo "$owner"; return; }
  done
}
for elf in "$root"/usr/bin/* "$root"/usr/lib/obrelle/Aboutry.bundle/Contents/MacOS/Aboutry; do
  needed=$(readelf -d "$elf" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p')
  [ -n "$needed" ] || continue  # linked statically
  resolved=$(ldd "$elf" 2>/dev/null || true)
  for library in $needed; do
    path=$(awk -v lib="$library" '$1 == lib && $2 == "=>" { print $3 }' <<<"$resolved")
    if [ -z "$path" ] || [ "$path" = "not" ]; then
      fail "$(basename "$elf") links $library, which this machine does not have"
      continue
    fi
    owner=$(package_of "$path")
    if [ -z "$owner" ]; then
      fail "$(basename "$elf") links $path, which no package installed"
    elif ! grep -qx "$owner" <<<"$depended"; then
      fail "$(basename "$elf") links $library from $owner, which the package does not depend on"
    fi
  done
done

# -- the programs, from the extracted tree, with no display tool named in the environment
run_env=(env -u OBRELLE_OTOOL -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home")
mkdir -p "$work/home"
bin=$root/usr/bin
for program in obrelle obrelle-report obrelle-otool; do
  said=$("${run_env[@]}" QT_QPA_PLATFORM=offscreen "$bin/$program" --version 2>&1) || fail "$program --version failed"
  [ "$said" = "$program $version" ] || fail "$program --version says '$said'"
done

# A Mach-O executable and the library it loads from its own folder, built here.
fixture=$work/fixture
mkdir -p "$fixture"
clang=$(command -v clang-14 || command -v clang || true)
if [ -n "$clang" ]; then
  macho() { "$clang" -target x86_64-apple-macos10.13 -fuse-ld=lld -B/usr/lib/llvm-14/bin/ -nostdlib "$@"; }
  printf 'int hello(void) { return 1; }\n' >"$fixture/hello.c"
  printf 'int main(void) { return 0; }\n' >"$fixture/app.c"
  macho -shared -Wl,-install_name,@loader_path/libhello.dylib -o "$fixture/libhello.dylib" "$fixture/hello.c"
  macho -o "$fixture/app" "$fixture/app.c" "$fixture/libhello.dylib"

  status=0
  report=$("${run_env[@]}" "$bin/obrelle-report" "$fixture/app" 2>&1) || status=$?
  [ "$status" -eq 0 ] || fail "obrelle-report on a sound executable exits $status: $report"
  grep -qF '@loader_path/libhello.dylib (compatibility version' <<<"$report" || fail "obrelle-report does not list the library: $report"
  # Nothing to say: neither Intel file is signed, which only arm64 code needs.
  grep -qx '2 files, 0 errors, 0 warnings, 0 comments' <<<"$report" || fail "obrelle-report counts: $report"

  listing=$("${run_env[@]}" "$bin/obrelle-otool" -L "$fixture/app" 2>&1) || fail "obrelle-otool -L failed: $listing"
  grep -qF '@loader_path/libhello.dylib' <<<"$listing" || fail "obrelle-otool -L: $listing"
else
  echo "no clang here: the programs are tried on a file that is not Mach-O only"
fi

# A file that is not Mach-O is reported as such, with an error and status 1, not a crash.
status=0
report=$("${run_env[@]}" "$bin/obrelle-report" "$bin/obrelle-otool" 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "obrelle-report on an ELF file exits $status: $report"
grep -qi 'not a mach-o file' <<<"$report" || fail "obrelle-report on an ELF file: $report"

# The window, offscreen: it opens the file, saves a picture of itself and quits.
shown=${fixture}/app
[ -n "$clang" ] || shown=$bin/obrelle-otool
status=0
(cd "$work" && "${run_env[@]}" QT_QPA_PLATFORM=offscreen OBRELLE_SCREENSHOT="$work/window.png" \
  timeout 60 "$bin/obrelle" "$shown" >"$work/window.log" 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "the window exits $status: $(head -c 2000 "$work/window.log")"
[ "$(head -c 8 "$work/window.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
  fail "the window saved no picture of itself"

# The about command with the installed plug-in and resources.
cp "$about_tests" "$bin/"
status=0
"${run_env[@]}" QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
  timeout 120 "$bin/$(basename "$about_tests")" >"$work/about.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the about command with the installed plug-in: $(tail -n 30 "$work/about.log")"

[ "$failures" -eq 0 ] || { echo "$failures failed" >&2; exit 1; }
echo "the package installs, depends on what it links and runs"
