#!/bin/sh
# check_deb.sh - builds the Debian source and binary packages of a checkout and checks them.
#
# usage: check_deb.sh SOURCE_DIR VERSION
# The checkout's files are copied into a scratch directory and built there with
# dpkg-buildpackage, without the tests (the suite that runs this is the test; the package
# build runs the rest of it itself). It passes when the binary package is named
# tansy_VERSION_ARCH.deb, holds exactly the shell, the gzipped manual page, the four
# modules, the copyright file and the changelog under /usr, depends on readline's runtime,
# has a changelog whose latest entry is VERSION, a hardened shell and modules without
# debug data that keep their symbols, draws no error, warning or pedantic remark from
# lintian on the source and binary packages, and its shell runs a line. Everything,
# lintian's cache and every temporary file of the build included, stays in the scratch
# directory, which is removed at the end.
set -eu

src=$1
version=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
mkdir "$out/src" "$out/tmp" "$out/cache"
export TMPDIR="$out/tmp" XDG_CACHE_HOME="$out/cache"
# A make or a package build above this one must not steer it.
unset MAKEFLAGS MFLAGS MAKELEVEL DEB_BUILD_OPTIONS DEB_BUILD_PROFILES

fail() {
    echo "check_deb: $*" >&2
    exit 1
}

# The files of the checkout as they stand, without its build trees.
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$src" && git ls-files -z -co --exclude-standard | tar --null -T - -cf -) |
        tar -xf - -C "$out/src"
else
    tar -C "$src" --exclude=./build --exclude=./debian/build -cf - . | tar -xf - -C "$out/src"
fi

jobs=$(nproc)
if ! (cd "$out/src" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" \
    dpkg-buildpackage -us -uc -Pnocheck) >"$out/build.log" 2>&1; then
    tail -n 40 "$out/build.log" >&2
    fail "dpkg-buildpackage failed"
fi
arch=$(dpkg --print-architecture)
deb=$out/tansy_${version}_${arch}.deb
[ -f "$deb" ] || fail "no $(basename "$deb") among: $(ls "$out")"
[ -f "$out/tansy_${version}.dsc" ] || fail "no source package tansy_${version}.dsc"

files=$(dpkg-deb -c "$deb" | awk '$1 ~ /^-/ { print $NF }' | sort | tr '\n' ' ')
expected="./usr/bin/tansy ./usr/lib/tansy/ox_getstr.o ./usr/lib/tansy/ox_printn.o \
./usr/lib/tansy/ox_ultoa.o ./usr/lib/tansy/spool_utils.o ./usr/share/doc/tansy/changelog.gz \
./usr/share/doc/tansy/copyright ./usr/share/man/man1/tansy.1.gz "
[ "$files" = "$expected" ] || fail "files: $files
expected: $expected"

depends=$(dpkg-deb -f "$deb" Depends)
case ", $depends," in
*", libreadline8 "* | *", libreadline8,"*) ;;
*) fail "Depends lacks libreadline8: $depends" ;;
esac

root=$out/root
dpkg-deb -x "$deb" "$root"
gzip -dc "$root/usr/share/man/man1/tansy.1.gz" | grep -q '^\.TH TANSY 1' ||
    fail "the manual page is not a gzipped page"
gzip -dc "$root/usr/share/doc/tansy/changelog.gz" >"$out/changelog"
latest=$(dpkg-parsechangelog -l "$out/changelog" -S Version)
[ "$latest" = "$version" ] || fail "the changelog's latest entry is $latest, not $version"
grep -q '^License: GPL-3+$' "$root/usr/share/doc/tansy/copyright" ||
    fail "the copyright file names no GPL-3+ licence"

# Hardened: a position-independent shell, its relocations read-only and bound at start-up,
# and fortified calls to the C library.
shell=$root/usr/bin/tansy
readelf -h "$shell" | grep -q 'Type:.*DYN' || fail "the shell is not position-independent"
readelf -lW "$shell" | grep -q GNU_RELRO || fail "the shell has no read-only relocations"
readelf -d "$shell" | grep -q 'FLAGS.*NOW' || fail "the shell does not bind at start-up"
nm -D "$shell" | grep -q '_chk@' || fail "the shell makes no fortified calls"

for module in "$root"/usr/lib/tansy/*.o; do
    name=$(basename "$module" .o)
    ! readelf -SW "$module" | grep -q '\.debug_' || fail "the module $name.o keeps debug data"
    nm -P --defined-only "$module" | grep -q ' T ' ||
        fail "the module $name.o lost its symbol table"
done

# Debian's own checker; its errors, warnings and pedantic remarks are faults of a package.
# It garbles paths that hold characters beyond ASCII, which TMPDIR may, so it works in a
# private directory of its own under /tmp, on a copy of the packages, its cache there too.
lint=$(mktemp -d /tmp/tansy-lintian-XXXXXX)
trap 'rm -rf "$out" "$lint"' EXIT
cp "$out"/tansy*_"$version"* "$lint"
if ! (cd "$lint" && TMPDIR="$lint" XDG_CACHE_HOME="$lint/cache" \
    lintian --pedantic --fail-on error,warning,pedantic "tansy_${version}_${arch}.changes") \
    >"$out/lintian.log" 2>&1; then
    cat "$out/lintian.log" >&2
    fail "lintian reports errors, warnings or pedantic remarks"
fi

printf 'echo packaged\n' | "$shell" | grep -q '^packaged $' ||
    fail "the packaged shell does not run a line"
