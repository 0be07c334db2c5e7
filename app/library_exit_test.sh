#!/usr/bin/env bash
# A program that returns from main() with the libraries' threads busy
# (library_exit) ends with status 0 and without a sanitizer report, every
# time it is run.
#
#   library_exit_test.sh [--runs N] PATH/library_exit [LSAN_SUPPRESSIONS]
#
# --runs N: runs it N times (default 1) and fails at the first run that does
# not end cleanly, saying how it ended and showing its output.
set -uo pipefail

runs=1
if [[ ${1:-} == "--runs" ]]; then
  runs=${2:-}
  shift 2 || true
fi
if [[ $# -lt 1 || ! $runs =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [--runs N] PATH/library_exit [LSAN_SUPPRESSIONS]" >&2
  exit 2
fi
program=$1
suppressions=${2:-}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
if [[ -z ${LSAN_OPTIONS:-} && -n $suppressions ]]; then
  export LSAN_OPTIONS=suppressions=$suppressions
fi

log=$(mktemp "${TMPDIR:-/tmp}/library-exit.XXXXXX") || exit 1
trap 'rm -f "$log"' EXIT

for ((run = 1; run <= runs; run++)); do
  "$program" >"$log" 2>&1
  status=$?
  how="exited with status $status"
  if ((status > 128)); then
    how="was killed by signal $(kill -l $((status - 128)) 2>/dev/null || echo "?") ($((status - 128)))"
  fi
  if ((status != 0)) || grep -qE "Sanitizer|runtime error:" "$log"; then
    echo "FAIL (run $run of $runs): library_exit $how"
    echo "----- output -----"
    cat "$log"
    exit 1
  fi
done
echo "library_exit ended cleanly in each of $runs runs"
