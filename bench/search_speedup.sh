#!/usr/bin/env bash
# The divider search kernels side by side (12 V to 3.3 V, accuracy 0.01, load 35, power 0.125) and
# the timing searches, from one Google Benchmark run. Usage: bench/search_speedup.sh [BUILD_DIR]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bench="$build/bench/search_bench"
[ -x "$bench" ] || { echo "build the benchmarks first: cmake -B $build -DRC_BENCH=ON && cmake --build $build" >&2; exit 2; }
"$bench" --benchmark_format=csv --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
  awk -F, '$1 ~ /_median"$/ { gsub(/"/, "", $1); sub(/_median$/, "", $1); time[$1] = $4; accepted[$1] = $NF }
    END {
      printf "divider search: straightforward %.0f us, fast %.0f us (%d and %d pairs): %.1f times faster\n",
        time["DividerStraightforward"], time["DividerFast"], accepted["DividerStraightforward"], accepted["DividerFast"],
        time["DividerStraightforward"] / time["DividerFast"]
      printf "timing searches: both together %.1f us (%d pairs)\n", time["TimingSearches"], accepted["TimingSearches"]
    }'
