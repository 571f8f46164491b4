#!/usr/bin/env bash
# The divider search kernels side by side on the typical job (12 V to 3.3 V, accuracy 0.01, load 35,
# power 0.125) and the heavy one (accuracy 1, power 1), and the timing searches, from one Google
# Benchmark run; each figure is the median of five repetitions. Usage: bench/search_speedup.sh [BUILD_DIR]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bench="$build/bench/search_bench"
[ -x "$bench" ] || { echo "build the benchmarks first: cmake -B $build -DRC_BENCH=ON && cmake --build $build" >&2; exit 2; }
"$bench" --benchmark_format=csv --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
  awk -F, '$1 ~ /_median"$/ { gsub(/"/, "", $1); sub(/_median$/, "", $1); time[$1] = $4; accepted[$1] = $NF }
    END {
      split("typical heavy", jobName, " ")
      variant[1] = ""; variant[2] = "/heavy"
      for (job = 1; job <= 2; ++job) {
        slow = "DividerStraightforward" variant[job]; fast = "DividerFast" variant[job]
        printf "divider search, %s job: straightforward %.0f us, fast %.1f us (%d and %d pairs): %.1f times faster\n",
          jobName[job], time[slow], time[fast], accepted[slow], accepted[fast], time[slow] / time[fast]
      }
      printf "timing searches: both together %.1f us (%d pairs)\n", time["TimingSearches"], accepted["TimingSearches"]
    }'
