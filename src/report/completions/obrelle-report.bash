# bash completion for obrelle-report: its options, the values they take, the finding codes
# after --explain and --ignore, and files.

# The codes, from the program itself, so that a new code is offered without a new script.
_obrelle_report_codes() {
  "${1:-obrelle-report}" --explain all 2>/dev/null | command grep -E '^[a-z0-9]'
}

_obrelle_report() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  local program=${COMP_WORDS[0]}
  local options='--json --tree --format --output --symbols --no-symbol-check --no-signature-check --notarization
    --together --quiet --fail-on --tool-timeout --sdk --no-sdk --arch --jobs --explain --ignore
    --ignore-file --baseline --write-baseline --recursive --help --version'
  COMPREPLY=()
  case $prev in
    --format) COMPREPLY=($(compgen -W 'sarif github codeclimate json text' -- "$cur")); return ;;
    --fail-on) COMPREPLY=($(compgen -W 'error warning never' -- "$cur")); return ;;
    --explain) COMPREPLY=($(compgen -W "all $(_obrelle_report_codes "$program")" -- "$cur")); return ;;
    --ignore)
      # CODE, or CODE:GLOB once the code is written.
      [[ $cur == *:* ]] && return
      COMPREPLY=($(compgen -W "$(_obrelle_report_codes "$program")" -- "$cur"))
      return ;;
    --arch) COMPREPLY=($(compgen -W 'arm64 arm64e x86_64 x86_64h i386 ppc' -- "$cur")); return ;;
    --sdk | --recursive) COMPREPLY=($(compgen -d -- "$cur")); return ;;
    --output | --ignore-file | --baseline | --write-baseline)
      COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --tool-timeout | --jobs) return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  # Programs, bundles and frameworks: any file or folder.
  COMPREPLY=($(compgen -f -- "$cur"))
}

complete -o filenames -o bashdefault -F _obrelle_report obrelle-report
