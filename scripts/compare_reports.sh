#!/usr/bin/env bash
# Compares two builds of obrelle-report: the text, tree and JSON reports, the exit status and
# the messages, for each input (a folder is inspected with --recursive, a file on its own).
# JSON keys that match $IGNORE_KEYS (a Python regular expression, none by default) are left
# out of the comparison, for changes that add keys on purpose.
# Usage: scripts/compare_reports.sh OLD_REPORT NEW_REPORT INPUT...
set -uo pipefail
old=$1 new=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
strip='import json, os, re, sys
ignore = os.environ.get("IGNORE_KEYS")
def keep(v):
    if isinstance(v, dict):
        return {k: keep(x) for k, x in v.items() if not (ignore and re.search(ignore, k))}
    if isinstance(v, list):
        return [keep(x) for x in v]
    return v
json.dump(keep(json.load(sys.stdin)), sys.stdout, indent=1, sort_keys=True)'
runs=0 differ=0
for input in "$@"; do
  args=("$input")
  [ -d "$input" ] && args=(--recursive "$input")
  for mode in text --tree --json; do
    flags=()
    [ "$mode" != text ] && flags=("$mode")
    for side in old new; do
      (cd "$work" && timeout 120 "${!side}" "${flags[@]}" "${args[@]}" >"$work/$side.out" 2>"$work/$side.err"
       echo "exit status $?" >>"$work/$side.err")
      if [ "$mode" = --json ] && python3 -c "$strip" <"$work/$side.out" >"$work/$side.json" 2>/dev/null; then
        mv "$work/$side.json" "$work/$side.out"
      fi
    done
    runs=$((runs + 1))
    if ! cmp -s "$work/old.out" "$work/new.out" || ! cmp -s "$work/old.err" "$work/new.err"; then
      differ=$((differ + 1))
      echo "differs: $mode ${args[*]}"
      diff "$work/old.out" "$work/new.out" | head -5
      diff "$work/old.err" "$work/new.err" | head -3
    fi
  done
done
echo "$runs runs, $differ differ"
[ "$differ" -eq 0 ]
