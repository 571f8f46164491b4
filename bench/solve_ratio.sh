#!/usr/bin/env bash
# compcalc solve against a typical divcalc run (12 / 3.3 / 0.01 / 35 / 0.125, Enter at every pager
# stop, output to files), whole processes alternated by bench/side_by_side, and the peak memory:
#   1. 'G = 1 + R2/R1' to 11, E96 100 Ω..1 MΩ, 2 parts per network (goal: ratio <= 10, < 64 MiB)
#   2. three variables of E24 with one part each, the window comparator's ladder (goal: ratio <= 20)
# Usage: bench/solve_ratio.sh [BUILD_DIR]   (a build with -DRC_BENCH=ON, e.g. the bench preset)
set -euo pipefail
build=$(cd "${1:-build-bench}" && pwd)
runs=${RUNS:-21}
for program in divcalc compcalc bench/side_by_side; do
  [ -x "$build/$program" ] || { echo "build $program first: cmake --preset bench && cmake --build --preset bench" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
{ printf '12\n3.3\n0.01\n35\n0.125\n'; yes '' | head -n 5000 || true; } > divcalc.in
gain=("$build/compcalc" solve 'G = 1 + R2/R1' --target G=11 --series E96 --range 100..1M --parts 2)
ladder=("$build/compcalc" solve --template window --supply 5 --vlow 1.5 --vhigh 3.3 --series E24 --parts 1)
"${gain[@]}" > gain.txt
"${ladder[@]}" > ladder.txt

# Peak resident memory in KiB, from the kernel's own count for the finished process.
peak() { /usr/bin/time -o peak.txt -f %M "$@" < divcalc.in > out.txt; cat peak.txt; }
side_by_side() { "$build/bench/side_by_side" "$runs" /dev/null solve.txt "$@" ';' divcalc.in console.txt "$build/divcalc"; }

printf '1. solve E96, 2 parts / divcalc:  '
side_by_side "${gain[@]}"
echo "   peak $(($(peak "${gain[@]}") / 1024)) MiB (divcalc $(($(peak "$build/divcalc") / 1024)) MiB)"
printf '2. solve 3 x E24, 1 part / divcalc: '
side_by_side "${ladder[@]}"
echo "   peak $(($(peak "${ladder[@]}") / 1024)) MiB"
