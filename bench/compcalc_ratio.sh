#!/usr/bin/env bash
# Whole-process time and peak memory of compcalc divider against a typical divcalc run, measured
# side by side: the runs alternate, and each side keeps its fastest of RUNS.
# Usage: bench/compcalc_ratio.sh [BUILD_DIR]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${RUNS:-15}
for program in divcalc compcalc; do
  [ -x "$build/$program" ] || { echo "build $program first: cmake --build $build" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The typical divcalc job: 12 V to 3.3 V, accuracy 0.01, load 35 kΩ, power 0.125 W, then enough
# Enter presses for its pager; console and report go to files.
{ printf '12\n3.3\n0.01\n35\n0.125\n'; printf '\n%.0s' $(seq 400); } > divcalc.in
typical=("$build/divcalc")
e96=("$build/compcalc" divider --vin 12 --vout 3.3 --series E96 --range 10..1M --parts 2 --load 35k --power 0.125
     --top 10 --output e96.txt)
e24=("$build/compcalc" divider --vin 12 --vout 3.3 --series E24 --range 10..1M --parts 3 --load 35k --power 0.125
     --top 10 --output e24.txt)

# Every run reads divcalc.in (compcalc ignores it) and writes its standard output to a file.
nanoseconds() {
  local start end
  start=$(date +%s%N)
  "$@" < divcalc.in > out.txt
  end=$(date +%s%N)
  echo $((end - start))
}
fastest() { if [ -z "$1" ] || [ "$2" -lt "$1" ]; then echo "$2"; else echo "$1"; fi; }
best_typical= best_e96= best_e24=
for _ in $(seq "$runs"); do
  best_typical=$(fastest "$best_typical" "$(nanoseconds "${typical[@]}")")
  best_e96=$(fastest "$best_e96" "$(nanoseconds "${e96[@]}")")
  best_e24=$(fastest "$best_e24" "$(nanoseconds "${e24[@]}")")
done

# Peak resident memory in KiB, from the kernel's own count for the finished process.
peak() { /usr/bin/time -o peak.txt -f %M "$@" < divcalc.in > out.txt; cat peak.txt; }
awk -v typical="$best_typical" -v e96="$best_e96" -v e24="$best_e24" \
    -v peak_typical="$(peak "${typical[@]}")" -v peak_e96="$(peak "${e96[@]}")" -v peak_e24="$(peak "${e24[@]}")" 'BEGIN {
  printf "divcalc 12/3.3/0.01/35/0.125:        %7.1f ms, peak %6.1f MiB\n", typical / 1e6, peak_typical / 1024
  printf "compcalc divider E96, 2 parts:      %7.1f ms, peak %6.1f MiB, ratio %5.1f (goal <= 10)\n", e96 / 1e6, peak_e96 / 1024, e96 / typical
  printf "compcalc divider E24, 3 parts:      %7.1f ms, peak %6.1f MiB, ratio %5.1f (goal <= 40)\n", e24 / 1e6, peak_e24 / 1024, e24 / typical
}'
