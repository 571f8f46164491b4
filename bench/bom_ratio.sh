#!/usr/bin/env bash
# Whole-process time of `compcalc bom` on the benchmark board (8 requirements, E24, 2 parts per
# network) against a typical divcalc run (12 V to 3.3 V, accuracy 0.01, 35 kΩ, 0.125 W, Enter at
# every pager stop, output to a file): the median of the per-pair ratios of RUNS alternating runs,
# with their range, as bench/side_by_side measures them.
# Usage: bench/bom_ratio.sh [BUILD_DIR]   (a build with -DRC_BENCH=ON, e.g. the bench preset;
# RUNS=n sets the number of pairs, default 11)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build-bench}" && pwd)
runs=${RUNS:-11}
for program in compcalc divcalc bench/side_by_side; do
  [ -x "$build/$program" ] || {
    echo "build $program first: cmake --preset bench && cmake --build --preset bench" >&2
    exit 2
  }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
{ printf '12\n3.3\n0.01\n35\n0.125\n'; yes '' | head -n 5000 || true; } > divcalc.in
bom=("$build/compcalc" bom "$here/bom_board.txt" --series E24 --parts 2)
"${bom[@]}" > bom.out
"$build/divcalc" < divcalc.in > console.txt
grep -q 'divcalc: calculation complete' console.txt || { echo "divcalc did not complete" >&2; exit 1; }

echo "compcalc bom: $(sed -n 2,3p bom.out | sed 's/^ *//' | paste -sd ';' -)"
printf '%s' "bom / divcalc (goal <= 20): "
"$build/bench/side_by_side" "$runs" /dev/null bom.out "${bom[@]}" ';' divcalc.in console.txt "$build/divcalc"
