#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs every *_fuzz target at the same
# time, each for SECONDS seconds (first argument, default 30), starting from
# its seed corpus in fuzz/corpus/<target>/. The run takes SECONDS however many
# targets there are. A crash, leak or time-out in any target fails the script
# and prints the end of that target's log; the input that caused it is kept
# in build/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ccache-env.sh

SECONDS_EACH=${1:-30}
BUILD=${FUZZ_BUILD_DIR:-build/fuzz}

cmake -S fuzz -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DGH_UNITY=ON >/dev/null
cmake --build "$BUILD" -j "$(nproc)"

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Third-party process-wide caches (fonts) are not leaks; see scripts/lsan.supp.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp}
mkdir -p "$BUILD/artifacts"

declare -A pids  # target name -> process id

# Starts one target in the background; its log is $BUILD/<name>.log. New
# inputs go to $BUILD/corpus/<name>, the seeds come from fuzz/corpus/<name>.
start_target() {
  local target=$1 name
  name=$(basename "$target")
  local corpora=("$BUILD/corpus/$name")
  mkdir -p "${corpora[0]}"
  [[ -d fuzz/corpus/$name ]] && corpora+=("fuzz/corpus/$name")
  "$target" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$BUILD/artifacts/$name-" -print_final_stats=1 \
    "${corpora[@]}" >"$BUILD/$name.log" 2>&1 &
  pids[$name]=$!
}

for target in "$BUILD"/*_fuzz; do
  [[ -f $target && -x $target ]] || continue
  start_target "$target"
done
if ((${#pids[@]} == 0)); then
  echo "fuzz: no *_fuzz target was built in $BUILD" >&2
  exit 1
fi
echo "fuzz: ${#pids[@]} targets side by side for ${SECONDS_EACH}s: ${!pids[*]}"

failed=()
for name in "${!pids[@]}"; do
  if wait "${pids[$name]}"; then
    runs=$(awk '/^stat::number_of_executed_units/ {print $2; exit}' "$BUILD/$name.log")
    echo "== $name: ok (${runs:-?} runs)"
  else
    failed+=("$name")
  fi
done
for name in "${failed[@]}"; do
  echo "== $name: FAILED; the end of $BUILD/$name.log:"
  tail -n 60 "$BUILD/$name.log"
done
if ((${#failed[@]} > 0)); then
  echo "fuzz: failed: ${failed[*]}; the inputs are in $BUILD/artifacts/" >&2
  exit 1
fi
