#!/usr/bin/env bash
# Installs what is missing, configures, builds with Ninja and runs every test,
# with AddressSanitizer and UndefinedBehaviorSanitizer on (and its check of a double
# turned into an integer type it does not fit).
#
#   scripts/test.sh [--build-only]
#       --build-only: installs, configures and builds, and runs nothing
#       (scripts/stress.sh runs the suite itself).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ccache-env.sh
ROOT=$PWD
BUILD_ONLY=0
if [[ "${1:-}" == "--build-only" && $# -eq 1 ]]; then
  BUILD_ONLY=1
elif [[ $# -gt 0 ]]; then
  echo "usage: scripts/test.sh [--build-only]" >&2
  exit 2
fi

bash scripts/setup.sh

BUILD_DIR=${BUILD_DIR:-build/test}
# -g1: line tables and function names, enough for every sanitizer report and
# stack trace; full debug information made compiling about 30 % slower.
# GH_UNITY: the library sources and the test sources compiled a few to a unit
# (cmake/Modules.cmake), about half the compile time of a cold build.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DGH_SANITIZE=ON -DGH_UNITY=ON
cmake --build "$BUILD_DIR" -j "$(nproc)"
[[ $BUILD_ONLY -eq 1 ]] && exit 0

source scripts/sanitizer-env.sh
cd "$BUILD_DIR"
ctest --output-on-failure -j "$(nproc)"
# Every fuzz target for 30 s (a crash fails the run).
cd "$ROOT"
bash scripts/fuzz.sh 30
