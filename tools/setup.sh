#!/usr/bin/env bash
# Installs what building and testing need (Debian 12, as root) and builds:
#   bash tools/setup.sh            every target, the tests included
#   bash tools/setup.sh tramela    only those targets (and what they need)
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(build-essential cmake ninja-build pkg-config
  qt6-base-dev fonts-dejavu-core fonts-liberation libsqlcipher-dev libxml2-dev libxmlsec1-dev
  libxmlsec1-openssl libssl-dev libcurl4-openssl-dev zlib1g-dev
  libjpeg62-turbo-dev libqrencode-dev libsane-dev sane-utils firebird-dev
  firebird3.0-server-core firebird3.0-utils libgtest-dev libgmock-dev
  libcpp-httplib-dev libbenchmark-dev poppler-utils xmlsec1 openssl zbar-tools
  xvfb x11-utils xdotool qt6-translations-l10n openbox qt6ct qt6-base-private-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
# The official NF-e schemas (fetched once, then from the build folder).
bash tools/schemas.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
targets=()
for t in "$@"; do
  targets+=(--target "$t")
done
cmake --build build -j"$(nproc)" "${targets[@]}"
