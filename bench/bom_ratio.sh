#!/usr/bin/env bash
# Whole-process time of `compcalc bom` against a typical divcalc run (12 V to 3.3 V, accuracy 0.01,
# 35 kΩ, 0.125 W, Enter at every pager stop, output to a file), paired runs through side_by_side,
# medians of the per-pair ratios, on three boards:
#   1. the benchmark board (bench/bom_board.txt), E24 10 Ω..1 MΩ, two parts per network
#   2. five requirements (bench/bom_board_five.txt), E24 1 kΩ..100 kΩ, two parts
#   3. eight requirements with one part per network (bench/bom_board_one_part.txt), E24 10 Ω..1 MΩ
# and last the time limit: the benchmark board on E96 with two parts, which cannot be listed in
# time, cut at 1 s and at 2 s (the median of RUNS whole-process times each).
# Usage: bench/bom_ratio.sh [BUILD_DIR]   (RUNS=n sets the pairs, default 11; the build needs
# bench/side_by_side, e.g. the bench preset)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build-bench}" && pwd)
runs=${RUNS:-11}
for program in compcalc divcalc bench/side_by_side; do
  [ -x "$build/$program" ] || { echo "build $program first (cmake --preset bench)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
{ printf '12\n3.3\n0.01\n35\n0.125\n'; yes '' | head -n 5000 || true; } > divcalc.in
"$build/divcalc" < divcalc.in > divcalc.out || true
grep -q 'divcalc: calculation complete' divcalc.out || { echo "divcalc did not complete" >&2; exit 1; }

# against_divcalc NAME BOARD OPTIONS...: the board's run, then its summary lines.
against_divcalc() {
  local name=$1 board=$2
  shift 2
  "$build/compcalc" bom "$board" "$@" > bom.out
  printf '%s: %s\n' "$name" "$(sed -n 2,3p bom.out | sed 's/^ *//' | paste -sd ';' -)"
  "$build/bench/side_by_side" "$runs" /dev/null bom.out "$build/compcalc" bom "$board" "$@" ';' \
    divcalc.in divcalc.out "$build/divcalc"
}

against_divcalc "1. benchmark board, two parts (goal <= 30)" "$here/bom_board.txt" --series E24 --parts 2
against_divcalc "2. five requirements E24 1k..100k, two parts (goal <= 10)" "$here/bom_board_five.txt" \
  --series E24 --range 1k..100k --parts 2
against_divcalc "3. eight requirements, one part (goal <= 200)" "$here/bom_board_one_part.txt" --series E24 --parts 1

for limit in 1 2; do
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$build/compcalc" bom "$here/bom_board.txt" --series E96 --parts 2 --time-limit "$limit" > bom.out 2> /dev/null
    end=$(date +%s%N)
    echo $((end - start))
  done | sort -n | awk -v limit="$limit" '{ t[NR] = $1 } END {
    printf "4. --time-limit %d on the benchmark board, E96 two parts: median %.3f s, most %.3f s (goal <= %.1f)\n",
      limit, t[int((NR + 1) / 2)] / 1e9, t[NR] / 1e9, limit * 1.1 }'
done
