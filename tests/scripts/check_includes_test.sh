#!/usr/bin/env bash
# scripts/check_includes.sh run on small source trees, one include each: whether it passes,
# and what it says when it does not. Usage: check_includes_test.sh SCRIPT
set -uo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
n=0
# file | the line it holds | expected status | expected words in the output (empty: none)
while IFS='|' read -r file text want words; do
  [[ -z "$file" ]] && continue
  tree="$work/$((++n))"
  mkdir -p "$tree/$(dirname "$file")"
  printf '%s\n' "$text" >"$tree/$file"
  output=$(bash "$script" "$tree" 2>&1)
  got=$?
  if [[ "$got" != "$want" || ( -n "$words" && "$output" != *"$words"* ) || ( -z "$words" && -n "$output" ) ]]; then
    echo "FAIL: $file: $text: status $got (wanted $want), said: $output"
    failures=$((failures + 1))
  fi
done <<'CASES'
analysis/A.cpp|#include "inspection/OTool.h"|0|
analysis/A.cpp|#include <vector>|0|
inspection/T.cpp|#include <yaml-cpp/parser.h>|0|
inspection/T.cpp|#include <nlohmann/json.hpp>|0|
analysis/A.cpp|#include <analysis/Loader.h>|1|src/analysis/A.cpp:1: <analysis/Loader.h> is one of ours (write "analysis/Loader.h")
app/W.cpp|#include <app/Controller.h>|1|<app/Controller.h> is one of ours
app/W.h|  #  include<foundation/InfoValue.h>|1|<foundation/InfoValue.h> is one of ours
otool/X.cpp|#include <otool/macho/ByteView.h>|1|<otool/macho/ByteView.h> is one of ours
analysis/A.cpp|#include "app/Controller.h"|1|analysis may not include app ("app/Controller.h")
otool/X.cpp|#include "foundation/InfoValue.h"|1|otool may not include foundation
report/R.cpp|#include "TextReport.h"|1|"TextReport.h" is not rooted at src/
app/ResultsModel.cpp|#include "app/MainWindow.h"|1|a model may not include the window or the coordinator ("app/MainWindow.h")
app/FileListModel.h|#include "app/InspectionCoordinator.h"|1|a model may not include the window or the coordinator
app/ResultsFilterModel.cpp|#include "app/ResultsModel.h"|0|
app/MainWindow.cpp|#include "app/ResultsModel.h"|0|
CASES

if [[ $failures -ne 0 ]]; then exit 1; fi
echo "all cases as expected"
