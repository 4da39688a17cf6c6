#!/usr/bin/env bash
# Validates the SARIF that obrelle-report writes with Microsoft's SARIF multitool: the package
# is fetched once with npm into the build tree, its install scripts never run, and the report
# suite's SARIF case writes the log it checks. Exits 77 when the registry cannot be reached.
# Usage: tests/report/sarif_multitool.sh BUILD_DIR REPORT_TESTS
set -euo pipefail
build=$(cd "$1" && pwd) report_tests=$2
tools=$build/sarif-multitool
multitool=$tools/package/Sarif.Multitool
work=$(mktemp -d "${TMPDIR:-/tmp}/obrelle-sarif.XXXXXX")
trap 'rm -rf "$work"' EXIT

if [ ! -f "$multitool" ]; then
  command -v npm >/dev/null || { echo "SKIP: no npm here to fetch the multitool with" >&2; exit 77; }
  mkdir -p "$tools"
  if ! (cd "$tools" && timeout 300 npm pack --ignore-scripts @microsoft/sarif-multitool-linux >"$work/npm.log" 2>&1); then
    tail -n 5 "$work/npm.log" >&2
    echo "SKIP: the npm registry cannot be reached" >&2
    exit 77
  fi
  tar -xzf "$tools"/microsoft-sarif-multitool-linux-*.tgz -C "$tools"
  rm -f "$tools"/microsoft-sarif-multitool-linux-*.tgz
fi
chmod u+x "$multitool"

OBRELLE_TEST_SARIF_SAMPLE=$work/report.sarif "$report_tests" \
  --gtest_filter='Tools/Pipeline.SarifHoldsRulesLevelsLocationsAndSuppressions/InProcess' >"$work/case.log" 2>&1 ||
  { cat "$work/case.log" >&2; echo "FAIL: the SARIF case" >&2; exit 1; }
[ -s "$work/report.sarif" ] || { echo "FAIL: the SARIF case wrote no log" >&2; exit 1; }

# The multitool's own findings on the log are a SARIF log too: none may be an error.
if ! "$multitool" validate "$work/report.sarif" -o "$work/validation.sarif" >"$work/validate.log" 2>&1; then
  cat "$work/validate.log" >&2
  echo "FAIL: the multitool could not validate the log" >&2
  exit 1
fi
errors=$(python3 - "$work/validation.sarif" <<'PY'
import json, sys
log = json.load(open(sys.argv[1], encoding="utf-8"))
for run in log["runs"]:
    for r in run.get("results", []):
        if r.get("level") == "error":
            print(r["ruleId"], r["message"].get("text") or r["message"].get("arguments"))
PY
)
if [ -n "$errors" ]; then
  grep -i 'error' "$work/validate.log" >&2 || true
  echo "FAIL: the SARIF log is not valid: $errors" >&2
  exit 1
fi
echo "the SARIF log is valid"
