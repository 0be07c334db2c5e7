#!/usr/bin/env bash
# Installs, only where missing, every Debian package the build, the tests and the
# benchmarks need. Safe to run again. A stop signal is passed on to what it
# runs (scripts/pass-stops.sh).
set -euo pipefail
source "$(dirname "$0")/pass-stops.sh"

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev lld
  zlib1g-dev libsqlite3-dev libmbedtls-dev libicu-dev
  libcurl4-openssl-dev libssl-dev libcpp-httplib-dev libpsl-dev
  libplist-dev rapidjson-dev libexpat1-dev
  libcairo2-dev libpango1.0-dev libpng-dev libjpeg62-turbo-dev libgif-dev libtiff-dev
  libopenjp2-7-dev libicns-dev fonts-wqy-microhei fonts-dejavu-core
  googletest libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  liblmdb-dev libopencv-imgproc-dev python3
  libwebkit2gtk-4.1-dev xvfb xauth
  bsdutils util-linux
  libavformat-dev libavcodec-dev
  stress-ng
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  { echo "setup: installing ${missing[*]}"; } 2>/dev/null || :
  run_passing_stops $SUDO apt-get update -qq
  run_passing_stops $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    --no-install-recommends "${missing[@]}"
fi
