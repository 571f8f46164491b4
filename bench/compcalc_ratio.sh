#!/usr/bin/env bash
# Whole-process time and peak memory of compcalc divider against a typical divcalc run, with one
# thread and with every core, E48 three parts against E24, the least single-threaded work of the
# E24 job against both, and compcalc's start-up against a C program that prints its --version
# line: each figure the median of the per-pair ratios of RUNS alternating runs, with their range,
# as bench/side_by_side measures them.
# Usage: bench/compcalc_ratio.sh [BUILD_DIR]   (a build with -DRC_BENCH=ON, e.g. the bench preset;
# RUNS=n sets the number of pairs, default 15)
set -euo pipefail
build=$(cd "${1:-build-bench}" && pwd)
runs=${RUNS:-15}
for program in divcalc compcalc bench/side_by_side bench/divider_floor; do
  [ -x "$build/$program" ] || {
    echo "build $program first: cmake --preset bench && cmake --build --preset bench" >&2
    exit 2
  }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The typical divcalc job: 12 V to 3.3 V, accuracy 0.01, load 35 kΩ, power 0.125 W, then enough
# Enter presses for its pager; console and report go to files. compcalc reads nothing.
{ printf '12\n3.3\n0.01\n35\n0.125\n'; printf '\n%.0s' $(seq 400); } > divcalc.in
typical=("$build/divcalc")
cores=$(nproc)
# job NAME THREADS: the benchmark's compcalc jobs, each with --threads THREADS.
e96() { echo "$build/compcalc" divider --vin 12 --vout 3.3 --series E96 --range 10..1M --parts 2 --load 35k \
  --power 0.125 --top 10 --output e96.txt --threads "$1"; }
e24() { echo "$build/compcalc" divider --vin 12 --vout 3.3 --series E24 --range 10..1M --parts 3 --load 35k \
  --power 0.125 --top 10 --output e24.txt --threads "$1"; }
e48() { echo "$build/compcalc" divider --vin 12 --vout 3.3 --series E48 --range 10..1M --parts 3 --load 35k \
  --power 0.125 --top 10 --output e48.txt --threads "$1"; }

# against NAME COMMAND... ';' COMMAND...: the first command against the second, standard output
# of both to files.
against() {
  local name=$1
  shift
  printf '%-52s' "$name:"
  "$build/bench/side_by_side" "$runs" "$@"
}
# Peak resident memory in MiB, from the kernel's own count for the finished process.
peak() {
  /usr/bin/time -o peak.txt -f %M "$@" < divcalc.in > out.txt
  awk '{ printf "%.1f MiB", $1 / 1024 }' peak.txt
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), $cores cores"
echo "peak memory: divcalc $(peak "${typical[@]}")"
for threads in 1 "$cores"; do
  # shellcheck disable=SC2046 # the jobs are words
  echo "  --threads $threads: E96 $(peak $(e96 "$threads")), E24 $(peak $(e24 "$threads")), E48 $(peak $(e48 "$threads"))"
done
for threads in 1 "$cores"; do
  # shellcheck disable=SC2046
  against "E96, 2 parts, --threads $threads / divcalc (goal <= 3)" \
    /dev/null out.txt $(e96 "$threads") ';' divcalc.in console.txt "${typical[@]}"
  # shellcheck disable=SC2046
  against "E24, 3 parts, --threads $threads / divcalc (goal <= 15, 6)" \
    /dev/null out.txt $(e24 "$threads") ';' divcalc.in console.txt "${typical[@]}"
  # shellcheck disable=SC2046
  against "E48, 3 parts / E24, --threads $threads (goal <= 8)" \
    /dev/null out.txt $(e48 "$threads") ';' /dev/null out.txt $(e24 "$threads")
done
# What one core allows here: the least work of the E24 job on one thread (bench/divider_floor.cpp)
# against divcalc, and compcalc's single thread against it.
against "E24 divider floor, one thread / divcalc" \
  /dev/null out.txt "$build/bench/divider_floor" ';' divcalc.in console.txt "${typical[@]}"
# shellcheck disable=SC2046
against "E24, 3 parts, --threads 1 / E24 divider floor" \
  /dev/null out.txt $(e24 1) ';' /dev/null out.txt "$build/bench/divider_floor"
# The start-up: compcalc --version against a C program that prints the same line.
"$build/compcalc" --version > version.txt
: > empty.txt
against "compcalc --version / C floor (goal <= 1.5)" \
  /dev/null out.txt "$build/compcalc" --version ';' /dev/null out.txt "$build/bench/output_floor" version.txt empty.txt floor.txt
