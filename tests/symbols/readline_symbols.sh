#!/bin/sh
# readline_symbols.sh - checks that an executable binds to no readline symbol that the
# installed readline headers do not declare.
#
# usage: readline_symbols.sh NM EXECUTABLE HEADER_DIR
# The readline the executable loads is the one ldd finds. Every dynamic symbol of the
# executable that this library defines is one it binds to: functions stay undefined in the
# executable, while data are copied into it at load time and show as its own. A name that
# no header declares is readline's private state, which another build of the library may
# rename or resize without a word; each is listed and the check fails.
set -eu

nm=$1
exe=$2
headers=$3

lib=$(ldd "$exe" | awk '$1 ~ /^libreadline\.so/ { print $3 }')
if [ -z "$lib" ] || [ ! -f "$lib" ]; then
    echo "$exe loads no readline that ldd can find" >&2
    exit 1
fi

names() {
    "$nm" -D "$@" | awk 'NF >= 2 { sub(/@.*/, "", $NF); print $NF }' | sort -u
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
names --defined-only "$lib" > "$tmp/library"
names "$exe" > "$tmp/executable"
comm -12 "$tmp/library" "$tmp/executable" > "$tmp/bound"
if [ ! -s "$tmp/bound" ]; then
    echo "$exe binds to no symbol of $lib" >&2
    exit 1
fi

status=0
while read -r name; do
    if ! grep -qw -- "$name" "$headers"/*.h; then
        echo "$exe binds to $name, which no header in $headers declares" >&2
        status=1
    fi
done < "$tmp/bound"
exit $status
