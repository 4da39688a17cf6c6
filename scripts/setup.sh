#!/usr/bin/env bash
# Installs, with apt-get, every Debian package that Obrelle needs to build, test and run,
# and only those that are missing, so a fresh machine needs nothing done by hand.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-tools-dev qt6-declarative-dev
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtqml-workerscript
  libplist-dev nlohmann-json3-dev libyaml-cpp-dev libssl-dev libre2-dev libarchive-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev hyperfine
  clang-14 lld-14 llvm-14 libclang-rt-14-dev clang-format-14
  lld-19 llvm-19
  xvfb xauth time
  dpkg-dev file desktop-file-utils python3-jsonschema openssl
  zsh fish
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
