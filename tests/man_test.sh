#!/usr/bin/env bash
# The manual pages render without a warning, and the table of defaults in
# vok.conf(5) is the one the tool prints.
# Usage: man_test.sh VOKGETCONF SOURCE_DIR
set -euo pipefail
tool=$1
src=$2
for page in "$src/man/vokgetconf.1" "$src/man/vokcheckconf.1" "$src/man/vok.conf.5"; do
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { printf '%s:\n%s\n' "$page" "$warnings"; exit 1; }
done

# Rows of the table: the lines after the format line "l l." up to ".TE".
table=$(sed -n '/^l l\.$/,/^\.TE$/p' "$src/man/vok.conf.5" | sed '1d;$d')
defaults=$("$tool" -d -f /dev/null)
if [ "$table" != "$defaults" ]; then
    echo "the table of vok.conf(5) differs from vokgetconf -d:"
    diff <(printf '%s\n' "$table") <(printf '%s\n' "$defaults") || true
    exit 1
fi
echo "manual pages render cleanly"
