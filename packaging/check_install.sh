#!/usr/bin/env bash
# Installs the build into a scratch prefix, packages it as a Debian package, unpacks that into a
# scratch root, and runs each installed program on a small input. Usage: check_install.sh BUILD_DIR
set -euo pipefail
trap 'echo "check_install.sh: failed at line $LINENO" >&2' ERR
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

check_tree() {
  local root=$1
  for program in divcalc rctime-duty rctime-ratio; do
    [ -x "$root/bin/$program" ] || { echo "missing $root/bin/$program" >&2; exit 1; }
    [ -f "$root/share/man/man1/$program.1" ] || { echo "missing manual page of $program" >&2; exit 1; }
  done
  [ -f "$root/share/doc/component-calculators/README.md" ] && [ -f "$root/share/doc/component-calculators/LICENSE" ] ||
    { echo "missing README or LICENSE in $root/share/doc" >&2; exit 1; }
  # Every installed page, the link included, renders without a single message.
  local messages
  messages=$(cd "$root/share/man" && for page in man1/*.1; do groff -ww -man -z "$page" 2>&1; done)
  [ -z "$messages" ] || { echo "manual pages: $messages" >&2; exit 1; }
  mkdir -p "$scratch/run" && cd "$scratch/run"
  printf '12\n5\n0.01\n35\n0.125\n' | "$root/bin/divcalc" > divcalc.out
  grep -q '^input voltage:12.00 output voltage:5.00' rcon.txt
  printf '1\n0.5\n0.02\n' | "$root/bin/rctime-duty" > duty.out
  grep -q '^Log1 Best: C(33n||22n) R22k T1:496.10' log1con.txt
  printf '1\n3\n0.02\n' | "$root/bin/rctime-ratio" > ratio.out
  grep -q '^Log0 Best: C((33n||33n)-(33n||15n)) R22k T0:250.66' log0con.txt
  cd - >/dev/null
}

# From source.
cmake --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" || { cat "$scratch/install.log" >&2; exit 1; }
check_tree "$scratch/prefix"

# From the package.
(cd "$build" && cpack -G DEB -B "$scratch/package") >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log" >&2; exit 1; }
package=$(ls "$scratch"/package/*.deb)
info=$(dpkg-deb --info "$package")
grep -q 'Package: component-calculators' <<<"$info"
dpkg -x "$package" "$scratch/root"
check_tree "$scratch/root/usr"
echo "install and package: ok ($(basename "$package"))"
