#!/bin/sh
# check_symbols.sh - compares the symbol table of an object module with the one it must have.
#
# usage: check_symbols.sh NM MODULE GLOBALS LOCALS UNDEFINED
# Each of the last three is a blank-separated list of names. The module passes when its
# global definitions, local definitions and undefined symbols are exactly those names, so a
# stray dependency (a runtime helper, a sanitizer hook, a compiler-made call to memset)
# fails as surely as a missing routine. Weak definitions count as global, weak references as
# undefined.
set -eu

nm=$1
module=$2
if [ ! -f "$module" ]; then
    echo "no module $module (build the default target first)" >&2
    exit 1
fi
table=$("$nm" -P "$module")

# The names of one kind, sorted, one a line.
actual() {
    printf '%s\n' "$table" | awk -v kind="$1" '
        NF >= 2 {
            t = $2
            if (t == "U" || t == "w" || t == "v") k = "undefined"
            else if (t ~ /^[A-Z]$/) k = "global"
            else k = "local"
            if (k == kind) print $1
        }' | sort
}

expected() {
    for name in $1; do
        echo "$name"
    done | sort
}

status=0
for kind in global local undefined; do
    case $kind in
        global) want=$3 ;;
        local) want=$4 ;;
        undefined) want=$5 ;;
    esac
    got=$(actual $kind)
    exp=$(expected "$want")
    if [ "$got" != "$exp" ]; then
        echo "$module: $kind symbols differ"
        echo "  expected: $(echo $exp)"
        echo "  found:    $(echo $got)"
        status=1
    fi
done
[ $status -eq 0 ] && echo "$module: symbols as expected"
exit $status
