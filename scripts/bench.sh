#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them (not part of CI), in nine
# rounds: each round runs every benchmark executable once, and each benchmark
# in it once, in an order shuffled anew (--benchmark_enable_random_interleaving).
# Every side so has one repetition in each round, spread over the whole run,
# and a stretch of slow machine (on a shared virtual machine a core's speed can
# change for seconds at a time) slows both sides of a pair alike, where
# repetitions shuffled within one process could fall mostly on one side of
# such a change. Each process writes its results as JSON to
# build/bench/results/<executable>.<round>.json and its console table to the
# .txt beside it; the run ends with one table of project / peer ratios
# (medians over the rounds) for the pairs listed in scripts/bench_pairs.txt
# (scripts/bench_table.py): a pair's verdict is the median of its per-round
# ratios. "-j N" (first) sets the build's job count (default
# CMAKE_BUILD_PARALLEL_LEVEL, else the number of cores); the other arguments
# go to every benchmark executable after these defaults (a later flag wins),
# e.g. --benchmark_filter=Decoder, or --benchmark_repetitions=3 for three
# repetitions a round. The exit status is 1 when a benchmark executable fails
# or a target is missed.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
if [[ ${1:-} == -j ]]; then
  jobs=${2:?"-j takes a job count"}
  shift 2
elif [[ ${1:-} == -j* ]]; then
  jobs=${1#-j}
  shift
fi
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "bench: the job count must be a whole number above 0, not '$jobs'" >&2
  exit 2
fi
source scripts/ccache-env.sh
bash scripts/setup.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DGH_BUILD_BENCH=ON -DGH_BUILD_TESTS=OFF
cmake --build build/bench -j "$jobs"
results=build/bench/results
rm -rf "$results"
mkdir -p "$results"
rounds=9
failed=()
# run <result name> <executable> [env assignments...] -- [flags...]
run() {
  local name=$1 exe=$2
  shift 2
  local env=()
  while (($#)) && [[ $1 != -- ]]; do
    env+=("$1")
    shift
  done
  shift
  local out="$results/$name.$round"
  # A filter that matches nothing ends the executable with status 0 and no
  # results: that is a failure too.
  if ! env "${env[@]}" "$exe" --benchmark_repetitions=1 --benchmark_enable_random_interleaving=true \
    --benchmark_out="$out.json" --benchmark_out_format=json "$@" >"$out.txt" 2>&1 ||
    ! [[ -s $out.json ]]; then
    tail -n 20 "$out.txt" >&2
    failed+=("$name (round $round)")
  fi
}
# The image pipeline (the manager, its judged peer that also stores every
# file as the disk cache does, and the reference peer that stores nothing) is
# run twice more a round: with glibc keeping what is freed (every side alike;
# the figure that does not rest on page faults), and in a fresh process
# without its warm-up rounds.
# (A benchmark's full name carries its options: "BM_WebImage_ManagerAndCache/iterations:6/real_time".)
pipeline_filter='--benchmark_filter=^BM_WebImage_(ManagerAndCache|CurlMultiDecodeAndStore|CurlMultiAndDirectDecode)(/|$)'
neutral_malloc=GLIBC_TUNABLES=glibc.malloc.mmap_threshold=67108864:glibc.malloc.trim_threshold=1073741824
for ((round = 1; round <= rounds; round++)); do
  for b in build/bench/bench/*_bench; do
    name=$(basename "$b")
    echo "== round $round/$rounds: $name"
    run "$name" "$b" -- "$@"
    if [[ $name == webimage_bench ]]; then
      echo "== round $round/$rounds: $name (allocator-neutral, fresh process)"
      run "$name.neutral" "$b" "$neutral_malloc" -- "$pipeline_filter" "$@"
      run "$name.fresh" "$b" GH_BENCH_WARM_ROUNDS=0 -- "$pipeline_filter" "$@"
    fi
  done
done
status=0
python3 scripts/bench_table.py scripts/bench_pairs.txt "$results" || status=$?
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"
if ((${#failed[@]})); then
  echo "bench: failed: ${failed[*]}" >&2
  exit 1
fi
exit "$status"
