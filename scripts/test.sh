#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: first the normal build,
# then the core and its tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
# with the fuzz targets run over their regression inputs and a short random run, and last the
# walk's and the report's tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)

echo "== build and test"
bash scripts/build.sh build
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== sanitizer build and test (AddressSanitizer, UndefinedBehaviorSanitizer, fuzzers)"
bash scripts/build.sh build-asan \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DOBRELLE_SANITIZE=address,undefined -DOBRELLE_BUILD_GUI=OFF -DOBRELLE_BUILD_FUZZERS=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== thread sanitizer build and test (the walk and the analysis, inspecting on several threads)"
OBRELLE_BUILD_TARGETS="analysis_tests report_tests obrelle-otool obrelle-report" bash scripts/build.sh build-tsan \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DOBRELLE_SANITIZE=thread -DOBRELLE_BUILD_GUI=OFF
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R '^(Tools/|ArchitectureMerge|InspectionPool|FileDatabase|InstallNames)'
echo "== all tests passed"
