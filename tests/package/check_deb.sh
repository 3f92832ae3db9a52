#!/bin/sh
# check_deb.sh - makes the Debian package of a build and checks what it holds.
#
# usage: check_deb.sh CPACK BUILD_DIR VERSION
# The package is made in a scratch directory, never in the build. It passes when it is
# named tansy_VERSION_ARCH.deb, holds exactly the shell, the gzipped manual page, the four
# modules, the copyright file and the changelog under /usr, depends on readline's runtime,
# has a changelog whose latest entry is VERSION, draws no error and no warning from
# lintian, and its shell runs a line.
set -eu

cpack=$1
build=$2
version=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

fail() {
    echo "check_deb: $*" >&2
    exit 1
}

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
    cat "$out/cpack.log" >&2
    fail "cpack failed"
fi
deb=$out/tansy_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb") among: $(ls "$out")"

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

dpkg-deb -x "$deb" "$out/root"
gzip -dc "$out/root/usr/share/man/man1/tansy.1.gz" | grep -q '^\.TH TANSY 1' ||
    fail "the manual page is not a gzipped page"
gzip -dc "$out/root/usr/share/doc/tansy/changelog.gz" >"$out/changelog"
latest=$(dpkg-parsechangelog -l "$out/changelog" -S Version)
[ "$latest" = "$version" ] || fail "the changelog's latest entry is $latest, not $version"

# Debian's own checker of packages; its errors and warnings are faults of the package.
if ! lintian --fail-on error,warning "$deb" >"$out/lintian.log" 2>&1; then
    cat "$out/lintian.log" >&2
    fail "lintian reports errors or warnings"
fi

nm -P "$out/root/usr/lib/tansy/ox_getstr.o" | grep -q '^ox_getstr T' ||
    fail "the module ox_getstr.o lost its symbol table"
printf 'echo packaged\n' | "$out/root/usr/bin/tansy" | grep -q '^packaged $' ||
    fail "the packaged shell does not run a line"
