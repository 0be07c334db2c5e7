#!/usr/bin/env bash
# Builds the end-to-end tests with ThreadSanitizer in a build folder of their
# own (only the targets they need) and runs them: the end-to-end suites cross
# every thread the application uses (network I/O, worker queues, decode
# pools, the payment SDK's operation threads). A data race fails the run.
#
# The suites that drive the web engine (every test whose name says "Engine",
# and the guide's page on the engine) and the road (which plays the game page
# in the engine) are left out, and the engine does not start in this build: the
# engine's script VM suspends the main thread with a signal for its
# collector's stack scan, and ThreadSanitizer holds that signal back while the
# main thread waits for the collector, so both wait for ever inside the
# engine. Their threads are the same as the scripted suites'.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ccache-env.sh

BUILD_DIR=${TSAN_BUILD_DIR:-build/tsan}
# GH_UNITY=OFF: every library source is compiled on its own here, so a source
# that misses an include it needs fails this build (in the batched units of
# the other builds a source before it in the same unit can hide that).
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DGH_TSAN=ON -DGH_UNITY=OFF >/dev/null
# halt_on_error: the first race ends the test binary with a report. Set
# before the build: the build runs its own instrumented tools (the bundles'
# artwork generators draw text through pango and fontconfig).
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp}
cmake --build "$BUILD_DIR" -j "$(nproc)" --target tests_e2e_test gamehost_bundle

# The suite's CTest entries (its shards) leave the engine's suites out in this build
# (GH_TSAN; tests/e2e/CMakeLists.txt), and the pays under every connection
# fault, whose threads the other pay suites cover.
cd "$BUILD_DIR"
TESTS='^tests_e2e_[0-9]+$'
# Kernels with high mmap randomisation break ThreadSanitizer's memory layout:
# run the tests with address-space randomisation off for these processes.
if setarch "$(uname -m)" -R true 2>/dev/null; then
  exec setarch "$(uname -m)" -R ctest --output-on-failure -j "$(nproc)" -R "$TESTS"
fi
exec ctest --output-on-failure -j "$(nproc)" -R "$TESTS"
