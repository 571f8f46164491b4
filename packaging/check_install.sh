#!/usr/bin/env bash
# Installs the build into a scratch prefix, packages it as a Debian package, unpacks that into a
# scratch root, and checks both trees: every program runs on a small input and has a compressed
# manual page, the documentation is complete, and the package is what a Debian maintainer expects.
# Usage: check_install.sh BUILD_DIR
set -euo pipefail
trap 'echo "check_install.sh: failed at line $LINENO" >&2' ERR
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "$*" >&2; exit 1; }
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=$(cache_value CMAKE_PROJECT_VERSION)
maintainer=$(cache_value RC_PACKAGE_MAINTAINER)
doc=share/doc/component-calculators

# gzip -9n: a gzip header without file name and time stamp (flags and time bytes all zero).
check_compressed() {
  gzip -t "$1" || fail "not a gzip file: $1"
  [ "$(od -An -tx1 -j3 -N5 "$1" | tr -d ' ')" = 0000000000 ] || fail "name or time stamp in $1"
}

check_manual_pages() {
  local man1=$1/share/man/man1
  [ -z "$(find "$1/share/man" -name '*.[1-9]')" ] || fail "uncompressed manual pages in $man1"
  for program in "$1"/bin/*; do
    [ -e "$man1/$(basename "$program").1.gz" ] || fail "no manual page for $program"
  done
  [ "$(readlink "$man1/rctime-ratio.1.gz")" = rctime-duty.1.gz ] || fail "rctime-ratio.1.gz is not a link"
  local page messages
  for page in "$man1"/*.1.gz; do
    [ -L "$page" ] || check_compressed "$page"
    # Every page, the link included, renders without a single message.
    messages=$(zcat "$page" | groff -ww -man -z 2>&1)
    [ -z "$messages" ] || fail "$page: $messages"
  done
  if command -v man >/dev/null; then
    [[ $(MANWIDTH=200 man -l "$man1/rctime-ratio.1.gz" 2>&1) == *'rctime-duty, rctime-ratio '* ]] ||
      fail "man -l cannot read the link"
  fi
}

check_documentation() {
  [ -f "$1/$doc/README.md" ] || fail "missing README.md in $1/$doc"
  check_compressed "$1/$doc/changelog.gz"
  local changelog
  changelog=$(zcat "$1/$doc/changelog.gz")
  [[ $changelog == "component-calculators ($version) "* ]] || fail "changelog does not start with version $version"
  [[ $changelog == *" -- $maintainer  "* ]] || fail "changelog not signed by $maintainer"
  # The licence text of the copyright file, unfolded, is LICENSE's text below its copyright line.
  local copyright=$1/$doc/copyright
  head -n 1 "$copyright" | grep -qxF 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright is not in the machine-readable format"
  grep -qxF "Copyright: $(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")" "$copyright" ||
    fail "copyright holders differ from LICENSE"
  diff <(sed '1,/^License: /d; s/^ //; s/^\.$//' "$copyright") <(sed '1,/^Copyright (c) /d' "$source_dir/LICENSE" | sed 1d) ||
    fail "licence text in copyright differs from LICENSE"
}

check_programs() {
  mkdir -p "$scratch/run" && cd "$scratch/run"
  printf '12\n5\n0.01\n35\n0.125\n' | "$1/bin/divcalc" >divcalc.out
  grep -q '^input voltage:12.00 output voltage:5.00' rcon.txt
  printf '1\n0.5\n0.02\n' | "$1/bin/rctime-duty" >duty.out
  grep -q '^Log1 Best: C(33n||22n) R22k T1:496.10' log1con.txt
  printf '1\n3\n0.02\n' | "$1/bin/rctime-ratio" >ratio.out
  grep -q '^Log0 Best: C((33n||33n)-(33n||15n)) R22k T0:250.66' log0con.txt
  cd - >/dev/null
}

# compcalc, where built: bom and serve load their modules from the installed private library
# folder, and the program itself needs neither GLPK nor libmicrohttpd.
check_compcalc() {
  [ -e "$1/bin/compcalc" ] || return 0
  printf 'a: divider --vin 12 --vout 3.3 --accuracy 2%%\n' | "$1/bin/compcalc" bom - >"$scratch/bom.out" ||
    fail "compcalc bom fails in $1"
  grep -qx 'a: divider' "$scratch/bom.out" || fail "compcalc bom printed no board in $1"
  [[ $(readelf -d "$1/bin/compcalc") != *libglpk* ]] || fail "$1/bin/compcalc needs libglpk itself"
  [[ $(readelf -d "$1/bin/compcalc") != *microhttpd* ]] || fail "$1/bin/compcalc needs libmicrohttpd itself"
  check_serve "$1"
}

# Whether process $1 runs: a child that has ended stays a zombie, which kill -0 still finds.
running() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null) || return 1
  [[ $state != Z* ]]
}

# compcalc serve, where built, up and stopped by SIGTERM. It is stopped only once its banner says
# it listens, with the signals handled: the wait for the banner is bounded by a minute, which only a
# hung start takes, and its output goes to a file of its own.
check_serve() {
  "$1/bin/compcalc" serve --help >/dev/null 2>&1 || return 0
  local log server
  log=$(mktemp "$scratch/serve.XXXXXX")
  "$1/bin/compcalc" serve --port 0 >"$log" 2>&1 &
  server=$!
  local deadline=$((SECONDS + 60))
  until grep -q '^compcalc serve: http' "$log"; do
    running $server || fail "compcalc serve ended before it listened in $1: $(cat "$log")"
    if ((SECONDS >= deadline)); then
      kill -KILL $server
      fail "compcalc serve did not listen within a minute in $1: $(cat "$log")"
    fi
    sleep 0.1
  done
  kill -TERM $server
  wait $server || fail "compcalc serve fails in $1: $(cat "$log")"
  grep -qx 'compcalc serve: stopped' "$log" || fail "compcalc serve did not stop as asked in $1: $(cat "$log")"
}

check_tree() {
  for program in divcalc rctime-duty rctime-ratio; do
    [ -x "$1/bin/$program" ] || fail "missing $1/bin/$program"
  done
  check_manual_pages "$1"
  check_documentation "$1"
  check_programs "$1"
  check_compcalc "$1"
}

# From source. The manifest lists what was installed, compressed names included, so that the
# usual "xargs rm < install_manifest.txt" removes all of it.
cmake --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" || fail "$(cat "$scratch/install.log")"
check_tree "$scratch/prefix"
diff <(sort "$build/install_manifest.txt") <(find "$scratch/prefix" ! -type d | sort) || fail "install manifest is wrong"

# From the package.
(cd "$build" && cpack -G DEB -B "$scratch/package") >"$scratch/cpack.log" 2>&1 || fail "$(cat "$scratch/cpack.log")"
package=$(ls "$scratch"/package/*.deb)
[ "$(dpkg-deb -f "$package" Package)" = component-calculators ] || fail "wrong package name"
[ "$(dpkg-deb -f "$package" Maintainer)" = "$maintainer" ] || fail "Maintainer is not $maintainer"
dpkg-deb -x "$package" "$scratch/root"
check_tree "$scratch/root/usr"
[ -z "$(dpkg-deb -c "$package" | grep -v ' root/root ' || true)" ] || fail "package files not owned by root"
for program in "$scratch"/root/usr/bin/* $(find "$scratch/root/usr/lib" -name '*.so' 2>/dev/null); do
  [[ $(readelf -S "$program") != *.symtab* ]] || fail "not stripped: $program"
done
echo "install and package: ok ($(basename "$package"))"
