#!/usr/bin/env bash
# The manual pages render without a warning from man or mandoc's lint, and
# the table of defaults in vok.conf(5) is the one the tool prints.
# Usage: man_test.sh VOKGETCONF SOURCE_DIR
set -euo pipefail
# Ranges, case and sorting as the C locale has them, whatever the caller's
# (in tr_TR.UTF-8, [a-z] and case conversion do not treat i and I alike).
export LC_ALL=C
tool=$1
src=$2
for page in "$src"/man/*.[0-9]; do
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { printf '%s:\n%s\n' "$page" "$warnings"; exit 1; }
    lint=$(mandoc -Tlint "$page" 2>&1) || { printf '%s\n' "$lint"; exit 1; }
    [ -z "$lint" ] || { printf '%s\n' "$lint"; exit 1; }
done

# The pages lead to the checker: it is what tells a file that opens from a
# file that says what was meant.
for page in vokgetconf.1 vok.conf.5; do
    sed -n '/^\.SH "SEE ALSO"/,$p' "$src/man/$page" | grep -q '^\.BR vokcheckconf (1)' ||
        { echo "$page: SEE ALSO does not name vokcheckconf(1)"; exit 1; }
done
grep -q '^vokcheckconf \\-q new.conf && mv ' "$src/man/vokgetconf.1" ||
    { echo "vokgetconf.1: the example does not check with vokcheckconf -q"; exit 1; }

# Rows of the table: the lines after the format line "l l." up to ".TE".
table=$(sed -n '/^l l\.$/,/^\.TE$/p' "$src/man/vok.conf.5" | sed '1d;$d')
defaults=$("$tool" -d -f /dev/null)
if [ "$table" != "$defaults" ]; then
    echo "the table of vok.conf(5) differs from vokgetconf -d:"
    diff <(printf '%s\n' "$table") <(printf '%s\n' "$defaults") || true
    exit 1
fi
# The complete example of vok_conf(3), built from the page by the tests'
# CMake (man_example), does what it says.
example=$(dirname "$tool")/tests/man_example
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'sysm = n0call\nsysm = n1call\n' >"$work/vok.conf"
[ "$(VOKCONF=$work/vok.conf "$example" sysm)" = $'n1call\nn0call' ] &&
    [ "$(VOKCONF=$work/vok.conf "$example" logs)" = OK ] ||
    { echo "the example of vok_conf(3) does not print what it says"; exit 1; }
echo "manual pages render cleanly"
