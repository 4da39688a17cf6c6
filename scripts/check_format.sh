#!/usr/bin/env bash
# Fails when a C++ file of the project is not in the house style (.clang-format), naming
# each such file. The formatter's version is pinned: another version formats differently.
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format-14}
if ! command -v "$format" >/dev/null; then
  echo "check_format: $format is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi
status=0
while IFS= read -r -d '' file; do
  if ! "$format" --dry-run --Werror "$file" >/dev/null 2>&1; then
    echo "$file is not formatted: run $format -i $file"
    status=1
  fi
done < <(git ls-files -z -co --exclude-standard -- '*.cpp' '*.h' 2>/dev/null || find src tests fuzz bench \( -name '*.cpp' -o -name '*.h' \) -print0)
exit $status
