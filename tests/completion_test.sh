#!/usr/bin/env bash
# Drives the bash completion as bash would: COMP_WORDS and COMP_CWORD in,
# COMPREPLY out.
# Usage: completion_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
PATH=$1:$PATH
src=$2
fixtures=$src/tests/fixtures
unset VOKCONF
source "$src/completion/vokgetconf"

[ "$(complete -p vokgetconf)" = "complete -F _vokgetconf vokgetconf" ] || { echo "not registered"; exit 1; }

failed=0
check() {
    local name=$1 want=$2
    shift 2
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _vokgetconf || { echo "$name: the completion failed"; failed=1; }
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' ')
    if [ "$got" != "$want" ]; then
        printf '%s: got [%s], want [%s]\n' "$name" "$got" "$want"
        failed=1
    fi
}

check "option letters" "-a -d -f -h" vokgetconf -
check "file after -f" "$fixtures/overrides.conf" vokgetconf -f "$fixtures/overr"
check "defaults without a readable file" "mask maxb maxd mess" vokgetconf -f /nonexistent m
check "keywords of the file after -f" "perc pgdi poph" vokgetconf -f "$fixtures/overrides.conf" p
check "attached -f" "call" vokgetconf "-f$fixtures/overrides.conf" -a ca
check "keywords are not expanded" '$HOM' vokgetconf -f "$fixtures/shell_words.conf" '$'
check "nor run" '`w`' vokgetconf -f "$fixtures/shell_words.conf" '`'
exit $failed
