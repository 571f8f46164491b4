#!/usr/bin/env bash
# The calculators' performance figures, each a ratio of two things measured side by side in one
# run (never a timed test):
#   1. the typical divcalc job (12 / 3.3 / 0.01 / 35 / 0.125), whole process, console to a file,
#      against its output floor: a program that only writes the same bytes in the same blocks
#   2. the heavy divcalc job (12 / 3.3 / 1 / 35 / 1, about 210,000 result lines) against its floor
#   3. the divider search kernel on the typical job: straightforward evaluation of all pairs
#      against the fast kernel (Google Benchmark)
#   4. start-up: a divcalc run that ends at its first entry against the floor of the same bytes
#   5. result lines: the number fields of the typical job's result lines in the two passes of
#      digit string and rounding against the one pass (Google Benchmark)
# Usage: bench/performance.sh [BUILD_DIR]   (a build with -DRC_BENCH=ON, e.g. the bench preset)
set -euo pipefail
build=$(cd "${1:-build-bench}" && pwd)
runs=${RUNS:-21}
for tool in side_by_side output_floor search_bench; do
  [ -x "$build/bench/$tool" ] || {
    echo "build the benchmarks first: cmake --preset bench && cmake --build --preset bench" >&2
    exit 2
  }
done
echo "machine: $(nproc) cores, $(uname -m)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# against_floor NAME RUNS ENTRIES: the whole divcalc run against a program that only writes its bytes.
against_floor() {
  local name=$1 count=$2 entries=$3
  printf '%s' "$entries" > input.txt
  "$build/divcalc" < input.txt > console.bin || true
  cp rcon.txt report.bin
  printf '%-34s' "$name:"
  "$build/bench/side_by_side" "$count" input.txt console.txt "$build/divcalc" ';' \
    /dev/null floor-console.txt "$build/bench/output_floor" console.bin report.bin floor-report.txt
}

against_floor "1. typical job / output floor" "$runs" $'12\n3.3\n0.01\n35\n0.125\n'
against_floor "2. heavy job / output floor" "$(((runs + 2) / 3))" $'12\n3.3\n1\n35\n1\n'

"$build/bench/search_bench" --benchmark_format=csv --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=false 2>/dev/null > kernels.csv
# ratio_of SLOW FAST: the median of the repetitions' time ratios, with their range.
ratio_of() {
  awk -F, -v slow="\"$1\"" -v fast="\"$2\"" '
    $1 == slow { s[++ns] = $4 } $1 == fast { f[++nf] = $4 }
    END {
      if (ns == 0 || nf == 0) { print "not measured (benchmark missing)"; exit }
      n = ns < nf ? ns : nf
      for (i = 1; i <= n; ++i) r[i] = s[i] / f[i]
      sort(r, n); sort(s, n); sort(f, n)
      m = int((n + 1) / 2)
      printf "ratio %.1f (%.1f to %.1f over %d runs), %.1f us against %.1f us\n", r[m], r[1], r[n], n, s[m], f[m]
    }
    function sort(a, n,    i, j, t) {
      for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    }' kernels.csv
}
printf '%-34s' "3. straightforward / fast kernel:"
ratio_of DividerStraightforward DividerFast

printf 'x\n' > first-entry.txt
"$build/divcalc" < first-entry.txt > console.bin || true
: > report.bin
printf '%-34s' "4. start-up / output floor:"
"$build/bench/side_by_side" "$runs" first-entry.txt console.txt "$build/divcalc" ';' \
  /dev/null floor-console.txt "$build/bench/output_floor" console.bin report.bin floor-report.txt
printf '%-34s%s\n' "   C++ runtime loaded:" "$(ldd "$build/divcalc" | grep -q 'libstdc++' && echo yes || echo no)"

printf '%-34s' "5. two-pass / one-pass fields:"
ratio_of ResultLinesTwoPass ResultLinesFast
