#!/usr/bin/env bash
# obrelle-report's shell completions offer what the program takes: every option of its
# --help and no other, the finding codes after --explain and --ignore (from the program, so
# all of them), the values of --format, and files. bash is run for real; zsh and fish, where
# they are installed, read their scripts without error and complete the same options.
# Usage: tests/install/completions.sh COMPLETIONS_DIR BIN_DIR
set -euo pipefail
completions=$(cd "$1" && pwd) bin=$(cd "$2" && pwd)
export PATH=$bin:$PATH
work=$(mktemp -d "${TMPDIR:-/tmp}/obrelle-completions.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The options --help names (as the man page's test reads them), less xcrun's own.
help_options=$(obrelle-report --help | grep -oE '(^|[][ (|])--[a-zA-Z][a-zA-Z-]*' | sed 's/^[][ (|]//' |
  grep -vx -- '--show-sdk-path' | sort -u)
codes=$(obrelle-report --explain all | grep -E '^[a-z0-9]' | sort)
[ "$(wc -l <<<"$codes")" -ge 30 ] || fail "--explain all lists only: $codes"

# -- bash: the completion function on the words of a command line.
# shellcheck source=/dev/null
source "$completions/obrelle-report.bash"
complete_bash() {  # the words; the last one is being completed
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _obrelle_report
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort -u
}
[ "$(complete_bash obrelle-report --)" = "$help_options" ] ||
  fail "bash offers other options than --help names: $(diff <(complete_bash obrelle-report --) <(echo "$help_options"))"
[ "$(complete_bash obrelle-report --ignore '')" = "$codes" ] || fail "bash: --ignore does not offer every code"
[ "$(complete_bash obrelle-report --explain ide)" = identity ] || fail "bash: --explain ide: $(complete_bash obrelle-report --explain ide)"
[ "$(complete_bash obrelle-report --explain a)" = "$(printf 'all\narchitecture-missing\nattributes-unknown')" ] ||
  fail "bash: --explain a: $(complete_bash obrelle-report --explain a)"
[ -z "$(complete_bash obrelle-report --ignore identity:)" ] || fail "bash: a glob after the code is offered codes"
[ "$(complete_bash obrelle-report --format '')" = "$(printf 'codeclimate\ngithub\njson\nsarif\ntext')" ] ||
  fail "bash: --format: $(complete_bash obrelle-report --format '')"
mkdir -p "$work/tree/Zapp.app" && touch "$work/tree/zbase.json"
(cd "$work/tree" && [ "$(complete_bash obrelle-report --baseline zb)" = zbase.json ]) || fail "bash: --baseline offers no file"
(cd "$work/tree" && [ "$(complete_bash obrelle-report --recursive Z)" = Zapp.app ]) || fail "bash: --recursive offers no folder"
(cd "$work/tree" && [ "$(complete_bash obrelle-report --json Z)" = Zapp.app ]) || fail "bash: no path offered"

# -- zsh and fish: the options each script names.
if command -v zsh >/dev/null; then
  zsh -n "$completions/_obrelle-report" || fail "zsh cannot read _obrelle-report"
  zsh_options=$(grep -oE "^ +'(\\([^)]*\\))?\\*?--[a-z-]+" "$completions/_obrelle-report" | grep -oE -- '--[a-z-]+$' | sort -u)
  [ "$zsh_options" = "$help_options" ] || fail "zsh offers other options: $(diff <(echo "$zsh_options") <(echo "$help_options"))"
else
  echo "no zsh here: its script is not checked"
fi
if command -v fish >/dev/null; then
  fish -n "$completions/obrelle-report.fish" || fail "fish cannot read obrelle-report.fish"
  fish_options=$(grep "^complete -c obrelle-report " "$completions/obrelle-report.fish" | grep -oE -- " -l [a-z-]+" | sed 's/ -l /--/' | sort -u)
  [ "$fish_options" = "$help_options" ] || fail "fish offers other options: $(diff <(echo "$fish_options") <(echo "$help_options"))"
  fish_codes=$(HOME=$work fish --no-config -c "source '$completions/obrelle-report.fish'; complete -C 'obrelle-report --ignore '" |
    cut -f1 | sort -u)
  [ "$fish_codes" = "$codes" ] || fail "fish: --ignore does not offer every code: $fish_codes"
else
  echo "no fish here: its script is not checked"
fi

[ "$failures" -eq 0 ] || { echo "$failures failed" >&2; exit 1; }
echo "the completions offer what obrelle-report takes"
