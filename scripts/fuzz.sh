#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each one for SECONDS seconds
# (default 30), starting from its seed corpus in fuzz/corpus/<target>/.
# A crash, leak or time-out fails the script; the input that caused it is
# kept in build/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ccache-env.sh

PER_TARGET=${1:-30}
BUILD=${FUZZ_BUILD_DIR:-build/fuzz}

cmake -S fuzz -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$BUILD" -j "$(nproc)"

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$BUILD/artifacts"
for target in "$BUILD"/*_fuzz; do
  name=$(basename "$target")
  corpus="$BUILD/corpus/$name"
  mkdir -p "$corpus"
  echo "== $name (${PER_TARGET}s)"
  "$target" -max_total_time="$PER_TARGET" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$BUILD/artifacts/$name-" -print_final_stats=1 \
    "$corpus" "fuzz/corpus/$name" 2>"$BUILD/$name.log" || {
    tail -n 60 "$BUILD/$name.log"
    echo "fuzz: $name failed; the input is in $BUILD/artifacts/" >&2
    exit 1
  }
  grep -E "^stat::number_of_executed_runs|^Done" "$BUILD/$name.log" || true
done
