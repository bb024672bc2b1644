#!/usr/bin/env bash
# The bash completion of the three programs: first the completion function
# called as bash calls it (COMP_LINE and COMP_POINT in, COMPREPLY out), then
# a real interactive bash under tmux, where a keyword is completed with TAB
# and the line run with Enter.
# Usage: completion_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
fixtures=$src/tests/fixtures
traps=$fixtures/completion_traps.conf
PATH=$build:$PATH
unset VOKCONF
source "$src/completion/vokgetconf"

failed=0
fail() { echo "$*"; failed=1; }

for program in vokgetconf vokcheckconf voksetconf; do
    [ "$(complete -p "$program")" = "complete -F _$program $program" ] || fail "$program: not registered"
done

# check NAME WANT LINE: completes at the end of LINE; WANT is the replies,
# sorted and joined with blanks.
check() {
    local name=$1 want=$2 got
    COMP_LINE=$3
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    "_${COMP_LINE%% *}" || fail "$name: the completion failed"
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd' ')
    [ "$got" = "$want" ] || fail "$name: got [$got], want [$want]"
}

work=$(mktemp -d)
socket=vok-completion-$$
cleanup() {
    tmux -L "$socket" kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/with space" "$work/bin"
cp "$fixtures/overrides.conf" "$work/with space/x.conf"
mkfifo "$work/fifo"
printf 'DATA = /srv\nx? = 1\nx* = 2\n' >"$work/cases.conf"
mkdir "$work/names"
touch "$work/names/x[ab]" "$work/names/y*" "$work/names/yz"

check "option letters" "--help --show-origin --version -a -d -f -h" "vokgetconf -"
check "file after -f" "$fixtures/overrides.conf" "vokgetconf -f $fixtures/overr"
check "defaults without a readable file" "mask maxb maxd mess" "vokgetconf -f /nonexistent m"
check "keywords of the file after -f" "perc pg pgdi poph" "vokgetconf -f $fixtures/overrides.conf p"
check "attached -f" "call" "vokgetconf -f$fixtures/overrides.conf -a ca"
check "grouped -af PATH" "call" "vokgetconf -af $fixtures/overrides.conf ca"
check "quoted path" "call" "vokgetconf -f \"$work/with space/x.conf\" ca"
check "escaped path" "call" "vokgetconf -f ${work// /\\ }/with\\ space/x.conf ca"
HOME="$work/with space" check "path under ~" "call" "vokgetconf -f ~/x.conf ca"
VOKCONF="$work/with space/x.conf" check "the file of VOKCONF" "call" "vokgetconf ca"
check "no hang on an endless device" "mask maxb maxd mess" "vokgetconf -f /dev/zero m"
check "no hang on a FIFO" "mask maxb maxd mess" "vokgetconf -f $work/fifo m"
check "operand after -- that looks like an option" "" "vokgetconf -f $traps -- -"

# Keywords as the store matches them: without regard to case, one spelling
# for each.
check "a keyword the file spells in capitals" "data" "vokgetconf -f $work/cases.conf da"
check "capitals typed" "DATA DOCS DWBA" "vokgetconf -f $work/cases.conf D"
check "setter's grouped -nf PATH" "data" "voksetconf -nf $work/cases.conf da"
# Readline inserts what all replies begin with: never half of a quoted
# character.
check "candidates that differ in a quoted character" 'x x\* x\?' "vokgetconf -f $work/cases.conf x"
check "file names are not globbed" "$work/names/x[ab]" "vokcheckconf $work/names/x["
check "nor doubled by a glob" "$work/names/y* $work/names/yz" "vokcheckconf $work/names/y"
root_home=$(getent passwd root | cut -d: -f6)
if [ -n "$root_home" ] && [ -w "$root_home" ]; then
    cp "$fixtures/overrides.conf" "$root_home/.vok-completion-$$.conf"
    check "path under ~user" "call" "vokgetconf -f ~root/.vok-completion-$$.conf ca"
    rm -f "$root_home/.vok-completion-$$.conf"
else
    echo "path under ~user: skipped, the home of root cannot be written here"
fi

# Keywords that mean something to the shell come back quoted, for the
# context the user's own quotes left open.
check "dollar" '\$HOM \$\(w\)' "vokgetconf -f $traps \$"
check "glob" '\*' "vokgetconf -f $traps *"
check "history" '\!\!' "vokgetconf -f $traps !"
check "double quotes in a keyword" '\"y\"' "vokgetconf -f $traps \\\""
check "inside single quotes" "\$HOM" "vokgetconf -f $traps '\$H"
check "inside double quotes" '""\$HOM""' "vokgetconf -f $traps \"\$H"
check "after a word break" "ab" "vokgetconf -f $traps d:a"

check "checker options" "--help --version -f -h -q" "vokcheckconf -"
check "checker operands are files" "$fixtures/overrides.conf" "vokcheckconf $fixtures/overr"
check "setter keyword" "call" "voksetconf -f $fixtures/overrides.conf ca"
check "setter value is not completed" "" "voksetconf -f $fixtures/overrides.conf call c"
check "setter unset offers what the file sets" "perc pg pgdi" "voksetconf -f $fixtures/overrides.conf --unset p"
check "setter unset-all offers what the file sets" "" "voksetconf --unset-all -f /nonexistent m"
printf 'sysm = n0call\nlogs = OK\nSYSM = n1call\nsysmaster = n2 call\n# sysm = n9call\n' >"$work/values.conf"
check "setter unset offers the key's values" "n0call n1call n2\\ call" "voksetconf -f $work/values.conf --unset sysm "
check "setter unset offers the values that begin so" "n0call" "voksetconf -f $work/values.conf --unset SYSM n0"
check "setter unset-all takes no value" "" "voksetconf -f $work/values.conf --unset-all sysm "
check "setter options" "--batch" "voksetconf --b"
check "setter help" "-h" "voksetconf -h"
check "setter batch takes no operand" "" "voksetconf --batch "
check "setter edit" "--edit" "voksetconf --e"
check "setter edit takes no operand" "" "voksetconf --edit "
# A first line that starts with a byte-order mark sets the empty keyword,
# which is no candidate.
printf '\xef\xbb\xbfsysm = a\n' >"$work/bom.conf"
COMP_LINE="vokgetconf -f $work/bom.conf "
COMP_POINT=${#COMP_LINE}
_vokgetconf
for reply in "${COMPREPLY[@]}"; do
    [ -n "$reply" ] || fail "the empty keyword of a byte-order mark is offered"
done
[ ${#COMPREPLY[@]} -eq 36 ] || fail "a byte-order mark: ${#COMPREPLY[@]} replies, not the 36 built-in keywords"

# The same in a real interactive bash: the line that TAB completed, run with
# Enter, must print the value of the keyword and run nothing.  The command
# w, which a keyword "$(w)" would run if it were inserted unquoted, leaves a
# mark.
command -v tmux >/dev/null || { echo "tmux is needed"; exit 1; }
printf '#!/bin/sh\ntouch "%s/ran"\n' "$work" >"$work/bin/w"
chmod +x "$work/bin/w"
touch "$work/a glob would find this"
cat >"$work/rc" <<EOF
PS1='$ '
PATH=$work/bin:$build:\$PATH
unset VOKCONF
HISTFILE=/dev/null
source $src/completion/vokgetconf
cd $work
EOF
tmux -L "$socket" -f /dev/null new-session -d -s t -x 200 -y 50 "bash --noprofile --rcfile $work/rc -i"

source "$src/tests/terminal_support.sh"
# A keyword of the traps file, typed after vokgetconf -f and completed.
typed_keyword() { interactive "$1" "vokgetconf -f $traps $2" "$3"; }

typed_keyword "command substitution" '\$\(' 1
typed_keyword "glob" '*' 2
typed_keyword "double quotes" '\"' 3
typed_keyword "single quotes" "\\'" 4
typed_keyword "history expansion" '!' 5
typed_keyword "parameter" '$H' 6
typed_keyword "inside double quotes" '"$(' 1
typed_keyword "inside single quotes" "'!" 5
[ ! -e "$work/ran" ] || fail "a keyword was run as a command"
exit $failed
