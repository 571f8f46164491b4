#!/usr/bin/env bash
# Whole-run time of a calculator against its output floor: input from a pipe, output to files.
# Usage: bench/whole_run_ratio.sh [BUILD_DIR] [PROGRAM] [ENTRIES] [REPORT]
# Defaults: build, divcalc, the 12 V to 3.3 V job with accuracy 1 and power 1, rcon.txt.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
program=${2:-divcalc}
entries=${3:-$'12\n3.3\n1\n35\n1\n'}
report=${4:-rcon.txt}
runs=${RUNS:-7}
floor="$build/bench/output_floor"
[ -x "$floor" ] || { echo "build the benchmarks first: cmake -B $build -DRC_BENCH=ON && cmake --build $build" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf '%s' "$entries" | "$build/$program" > console.bin || true
cp "$report" report.bin

# The fastest of several runs, in seconds.
fastest() {
  local best=
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N)
    "$@" > out.txt || true
    end=$(date +%s%N)
    local took=$((end - start))
    if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
  done
  echo "$best"
}
run_program() { printf '%s' "$entries" | "$build/$program"; }
program_ns=$(fastest run_program)
floor_ns=$(fastest "$floor" console.bin report.bin floor-report.txt)
awk -v p="$program_ns" -v f="$floor_ns" -v name="$program" -v bytes="$(($(stat -c %s console.bin) + $(stat -c %s report.bin)))" \
  'BEGIN { printf "%s: %.1f ms, floor %.1f ms (%d bytes): ratio %.2f\n", name, p / 1e6, f / 1e6, bytes, p / f }'
