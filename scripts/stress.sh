#!/usr/bin/env bash
# Runs the whole suite several times under load: a test that fails only when
# the machine is busy is a fault of the test (a wait on time instead of on
# the condition), and CI's machines are busy.
#
#   scripts/stress.sh [RUNS] [ctest arguments, e.g. -R '^os_web_']
#
# Builds the sanitized suite as scripts/test.sh does (build/test, or
# $BUILD_DIR), then, while stress-ng keeps every core busy, runs ctest RUNS
# times (default 3) with twice as many tests at once as there are cores, and
# prints each run's failures; each run's whole output is kept in
# <build>/stress/run-<n>.log. Exits non-zero when any run had a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

RUNS=${1:-3}
if ! [[ $RUNS =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/stress.sh [RUNS] [ctest arguments]" >&2
  exit 2
fi
shift $(($# > 0 ? 1 : 0))

BUILD_DIR=${BUILD_DIR:-build/test}
BUILD_DIR=$BUILD_DIR bash scripts/test.sh --build-only
source scripts/sanitizer-env.sh

cores=$(nproc)
logs=$ROOT/$BUILD_DIR/stress
mkdir -p "$logs"

# The load: one CPU worker a core, for as long as the runs last.
stress-ng --cpu "$cores" --cpu-load 100 --quiet &
hog=$!
trap 'kill "$hog" 2>/dev/null; wait "$hog" 2>/dev/null || true' EXIT

failed_runs=0
for ((run = 1; run <= RUNS; run++)); do
  log=$logs/run-$run.log
  start=$SECONDS
  status=0
  (cd "$BUILD_DIR" && ctest --output-on-failure -j $((2 * cores)) "$@") >"$log" 2>&1 || status=$?
  took=$((SECONDS - start))
  if ((status == 0)); then
    echo "run $run of $RUNS: passed (${took} s; $(grep -m1 -o '[0-9]*% tests passed.*' "$log" || true))"
    continue
  fi
  failed_runs=$((failed_runs + 1))
  echo "run $run of $RUNS: FAILED (${took} s, log $log):"
  # ctest's list of the failed tests, one a line ("  12 - os_web_2 (Failed)").
  if ! sed -n '/The following tests FAILED:/,$p' "$log" | grep -E '^[[:space:]]+[0-9]+ - '; then
    echo "  ctest ended with status $status:"
    tail -n 20 "$log"
  fi
done
echo "$((RUNS - failed_runs)) of $RUNS runs passed with every core busy (ctest -j $((2 * cores)))"
((failed_runs == 0))
