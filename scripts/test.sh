#!/usr/bin/env bash
# Installs what is missing, configures, builds with Ninja and runs every test,
# with AddressSanitizer and UndefinedBehaviorSanitizer on.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ccache-env.sh
ROOT=$PWD

bash scripts/setup.sh

BUILD_DIR=${BUILD_DIR:-build/test}
# -g1: line tables and function names, enough for every sanitizer report and
# stack trace; full debug information made compiling about 30 % slower.
# GH_UNITY: the library sources and the test sources compiled a few to a unit
# (cmake/Modules.cmake), about half the compile time of a cold build.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DGH_SANITIZE=ON -DGH_UNITY=ON
cmake --build "$BUILD_DIR" -j "$(nproc)"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp}
cd "$BUILD_DIR"
ctest --output-on-failure -j "$(nproc)"
# Every fuzz target for 30 s (a crash fails the run).
cd "$ROOT"
bash scripts/fuzz.sh 30
