#!/usr/bin/env bash
# Whole-process time and peak memory of compcalc divider against a typical divcalc run: each
# figure the median of the per-pair ratios of RUNS alternating runs, with their range, as
# bench/side_by_side measures them.
# Usage: bench/compcalc_ratio.sh [BUILD_DIR]   (a build with -DRC_BENCH=ON, e.g. the bench preset;
# RUNS=n sets the number of pairs, default 15)
set -euo pipefail
build=$(cd "${1:-build-bench}" && pwd)
runs=${RUNS:-15}
for program in divcalc compcalc bench/side_by_side; do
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
e96=("$build/compcalc" divider --vin 12 --vout 3.3 --series E96 --range 10..1M --parts 2 --load 35k --power 0.125
     --top 10 --output e96.txt)
e24=("$build/compcalc" divider --vin 12 --vout 3.3 --series E24 --range 10..1M --parts 3 --load 35k --power 0.125
     --top 10 --output e24.txt)

# against_typical NAME COMMAND...: the command, standard output to a file, against the typical job.
against_typical() {
  local name=$1
  shift
  printf '%-46s' "$name:"
  "$build/bench/side_by_side" "$runs" /dev/null out.txt "$@" ';' divcalc.in console.txt "${typical[@]}"
}
# Peak resident memory in MiB, from the kernel's own count for the finished process.
peak() {
  /usr/bin/time -o peak.txt -f %M "$@" < divcalc.in > out.txt
  awk '{ printf "%.1f MiB", $1 / 1024 }' peak.txt
}

echo "peak memory: divcalc $(peak "${typical[@]}"), E96 $(peak "${e96[@]}"), E24 $(peak "${e24[@]}")"
against_typical "divider E96, 2 parts / divcalc (goal <= 10)" "${e96[@]}"
against_typical "divider E24, 3 parts / divcalc (goal <= 40)" "${e24[@]}"
