#!/usr/bin/env bash
# The configuration file that the package installs sets nothing, shows the
# table of defaults exactly (each commented line, once uncommented, is read
# back as its row), and gives the checker nothing to say.
# Usage: conffile_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
# Ranges, case and sorting as the C locale has them, whatever the caller's
# (in tr_TR.UTF-8, [a-z] and case conversion do not treat i and I alike).
export LC_ALL=C
bin=$1
conf=$2/etc/vok.conf
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

defaults=$("$bin/vokgetconf" -d -f /dev/null)
if [ "$("$bin/vokgetconf" -a -f "$conf")" != "$(sed 's/^/d /' <<<"$defaults")" ]; then
    echo "$conf sets something"
    exit 1
fi

sed -n 's/^#\([a-z][a-z]*\) =/\1 =/p' "$conf" >"$work/uncommented.conf"
table=$("$bin/vokgetconf" -a -f "$work/uncommented.conf" | sed -n 's/^s //p' | tac)
if [ "$table" != "$defaults" ]; then
    echo "the commented table of $conf differs from vokgetconf -d:"
    diff <(printf '%s\n' "$table") <(printf '%s\n' "$defaults") || true
    exit 1
fi

findings=$("$bin/vokcheckconf" "$conf") || { echo "vokcheckconf fails $conf: $findings"; exit 1; }
[ -z "$findings" ] || { echo "vokcheckconf finds: $findings"; exit 1; }
echo "$conf shows the defaults and sets nothing"
