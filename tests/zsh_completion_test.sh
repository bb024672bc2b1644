#!/usr/bin/env bash
# The zsh completion of the three programs, in a real interactive zsh under
# tmux, as the completion system loads it from its fpath: a word is
# completed with TAB and the line run with Enter, so that what was inserted
# is what the program then gets.
# Usage: zsh_completion_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
fixtures=$src/tests/fixtures
traps=$fixtures/completion_traps.conf
command -v zsh >/dev/null || { echo "zsh is needed"; exit 1; }
command -v tmux >/dev/null || { echo "tmux is needed"; exit 1; }

failed=0
fail() { echo "$*"; failed=1; }

work=$(mktemp -d)
socket=vok-zsh-$$
cleanup() {
    tmux -L "$socket" kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/bin" "$work/home"
printf '#!/bin/sh\ntouch "%s/ran"\n' "$work" >"$work/bin/w"
chmod +x "$work/bin/w"
printf 'sysm = n0call\nlogs = OK\nSYSM = n1 call\ncallsign = N0CALL\n' >"$work/values.conf"
cat >"$work/home/.zshrc" <<EOF
PS1='$ '
PATH=$work/bin:$build:\$PATH
unset VOKCONF
HISTFILE=/dev/null
fpath=($src/completion \$fpath)
autoload -U compinit
compinit -u -d $work/compdump
cd $work
EOF
tmux -L "$socket" -f /dev/null new-session -d -s t -x 200 -y 50 "env -u ZDOTDIR HOME=$work/home zsh -i"

source "$src/tests/terminal_support.sh"

# The shell is ready when it has run a first line.
tmux -L "$socket" send-keys -t t -l "touch ready" && tmux -L "$socket" send-keys -t t Enter
for ((i = 0; i < 100; i++)); do [ -e "$work/ready" ] && break; sleep 0.1; done
[ -e "$work/ready" ] || { echo "zsh did not start: $(tmux -L "$socket" capture-pane -t t -p | grep . | tail -n 3)"; exit 1; }

interactive "a keyword of the file" "vokgetconf -f $work/values.conf cal" "N0CALL"
interactive "the file of -f" "vokgetconf -f $work/values.co" "n1 call
n0call" "sysm"
interactive "command substitution" "vokgetconf -f $traps \\\$(" 1
interactive "glob" "vokgetconf -f $traps \\*" 2
interactive "double quotes" "vokgetconf -f $traps \\\"" 3
interactive "single quotes" "vokgetconf -f $traps \\'" 4
interactive "parameter" "vokgetconf -f $traps \\\$H" 6
interactive "an unset's value" "voksetconf -n -f $work/values.conf --unset sysm n1" \
    "--- $work/values.conf
+++ $work/values.conf
@@ -1,4 +1,4 @@
 sysm = n0call
 logs = OK
-SYSM = n1 call
+#SYSM = n1 call
 callsign = N0CALL"
interactive "the checker's files" "vokcheckconf -q $work/values.co" ""
[ ! -e "$work/ran" ] || fail "a keyword was run as a command"
exit $failed
