#!/usr/bin/env bash
# Whole-process time of `compcalc bom` on the benchmark board (8 requirements, E24, 2 parts per
# network) against a typical divcalc run (12 V to 3.3 V, accuracy 0.01, 35 kΩ, 0.125 W, Enter at
# every pager stop, output to a file), measured alternately in one run; the fastest of each counts.
# Usage: bench/bom_ratio.sh [BUILD_DIR]   (RUNS=n sets the number of runs, default 11)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
runs=${RUNS:-11}
for program in compcalc divcalc; do
  [ -x "$build/$program" ] || { echo "build $program first: cmake --build $build --target $program" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
{ printf '12\n3.3\n0.01\n35\n0.125\n'; yes '' | head -n 5000 || true; } > divcalc.in
run_divcalc() { "$build/divcalc" < divcalc.in > divcalc.out; }
run_bom() { "$build/compcalc" bom "$here/bom_board.txt" --series E24 --parts 2 > bom.out; }
run_bom
grep -q 'divcalc: calculation complete' < <(run_divcalc; cat divcalc.out) || { echo "divcalc did not complete" >&2; exit 1; }

elapsed() {
  local start end
  start=$(date +%s%N)
  "$@"
  end=$(date +%s%N)
  echo $((end - start))
}
best_bom= best_divcalc=
for _ in $(seq "$runs"); do
  took=$(elapsed run_bom)
  if [ -z "$best_bom" ] || [ "$took" -lt "$best_bom" ]; then best_bom=$took; fi
  took=$(elapsed run_divcalc)
  if [ -z "$best_divcalc" ] || [ "$took" -lt "$best_divcalc" ]; then best_divcalc=$took; fi
done
summary=$(sed -n 2,3p bom.out | sed 's/^ *//' | paste -sd ';' -)
awk -v b="$best_bom" -v d="$best_divcalc" -v s="$summary" \
  'BEGIN { printf "compcalc bom: %.1f ms (%s)\ndivcalc: %.1f ms\nratio %.2f (goal <= 20)\n", b / 1e6, s, d / 1e6, b / d }'
