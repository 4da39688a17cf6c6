#!/usr/bin/env bash
# Installs what is missing and builds everything. The windowed application is not part of
# the build yet; the command-line pieces are in build/ once this finishes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build
echo "Built into build/. The windowed application does not exist yet; nothing to start."
