#!/usr/bin/env bash
# Configures and builds one build tree. Usage: scripts/build.sh BUILD_DIR [cmake options...]
# OBRELLE_BUILD_TARGETS, when set, names the targets to build (separated by spaces) in place
# of everything.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
shift
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
targets=()
if [ -n "${OBRELLE_BUILD_TARGETS:-}" ]; then
  read -r -a names <<<"$OBRELLE_BUILD_TARGETS"
  targets=(--target "${names[@]}")
fi
cmake --build "$dir" -j "${OBRELLE_BUILD_JOBS:-$(nproc)}" "${targets[@]}"
