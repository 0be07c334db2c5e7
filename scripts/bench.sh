#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them (not part of CI). Every
# benchmark runs five times, its repetitions interleaved at random with its
# peers' so that both sides share the machine's load; each executable writes
# its results as JSON to build/bench/results/, and the run ends with one table
# of project / peer ratios for the pairs listed in scripts/bench_pairs.txt
# (scripts/bench_table.py). Arguments go to every benchmark executable after
# these defaults (a later flag wins), e.g. --benchmark_filter=Decoder or
# --benchmark_repetitions=9. The exit status is 1 when a benchmark executable
# fails or a target is missed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ccache-env.sh
bash scripts/setup.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DGH_BUILD_BENCH=ON -DGH_BUILD_TESTS=OFF
cmake --build build/bench -j "$(nproc)"
results=build/bench/results
rm -rf "$results"
mkdir -p "$results"
failed=()
for b in build/bench/bench/*_bench; do
  name=$(basename "$b")
  echo "== $name"
  "$b" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
    --benchmark_display_aggregates_only=true \
    --benchmark_out="$results/$name.json" --benchmark_out_format=json "$@" || failed+=("$name")
done
status=0
python3 scripts/bench_table.py scripts/bench_pairs.txt "$results" || status=$?
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"
if ((${#failed[@]})); then
  echo "bench: failed: ${failed[*]}" >&2
  exit 1
fi
exit "$status"
