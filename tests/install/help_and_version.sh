#!/usr/bin/env bash
# Every program answers --help (usage on standard output, status 0, nothing on standard
# error) and --version ("NAME VERSION"), and its man page names exactly the options that its
# --help names. The window program answers with no display to be had: a window system it
# tried to reach would end it.
# Usage: tests/install/help_and_version.sh BIN_DIR MAN_DIR VERSION PROGRAM...
set -euo pipefail
bin=$1 man=$2 version=$3
shift 3
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The options a text names: words beginning with one or two hyphens after a space or a
# bracket, so that "Mach-O" or "64-bit" are no options. Roff writes a hyphen as "\-".
options() { sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' | grep -oE '(^|[][ (|])--?[a-zA-Z][a-zA-Z-]*' | sed 's/^[][ (|]//' | sort -u; }

out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

for program in "$@"; do
  for option in --help --version; do
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=no-such-platform \
      "$bin/$program" "$option" >"$out" 2>"$err" || status=$?
    [ "$status" -eq 0 ] || fail "$program $option exits $status"
    [ ! -s "$err" ] || fail "$program $option writes to standard error: $(head -c 300 "$err")"
    case $option in
      --help) head -n 1 "$out" | grep -q "^usage: $program " || fail "$program --help does not begin with its usage line";;
      --version) [ "$(cat "$out")" = "$program $version" ] || fail "$program --version says '$(cat "$out")', not '$program $version'";;
    esac
  done

  page=$man/$program.1
  if [ ! -f "$page" ]; then
    fail "no man page $page"
    continue
  fi
  help_options=$("$bin/$program" --help | options)
  # The findings' explanations quote other tools' commands (install_name_tool -id ...).
  page_options=$(awk '/^\.SH/ { skip = ($0 ~ /^\.SH FINDINGS/) } !skip' "$page" | options)
  if [ "$help_options" != "$page_options" ]; then
    fail "$program: --help and $page name different options:"
    diff <(echo "$help_options") <(echo "$page_options") | sed -n 's/^[<>]/  &/p' >&2 || true
  fi
done

# After "--" an option's look-alike is a path: the window program does not answer it, but
# starts, and without a display it cannot.
if [[ " $* " == *" obrelle "* ]]; then
  status=0
  # In a subshell whose own messages are dropped: the shell's note that the program aborted.
  (timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=no-such-platform "$bin/obrelle" -- --version \
    >"$out" 2>"$err"; exit $?) 2>/dev/null || status=$?
  [ "$status" -ne 0 ] && [ ! -s "$out" ] || fail "obrelle -- --version answered as --version"
fi

[ "$failures" -eq 0 ] || { echo "$failures failed" >&2; exit 1; }
echo "help, version and man pages agree"
