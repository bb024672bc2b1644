#!/usr/bin/env bash
# voksetconf --edit on a real terminal (tmux): after an edit the checker
# warns of, the question, and each answer: edit again, exit without
# saving, save anyway.
# Usage: edit_terminal_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
command -v tmux >/dev/null || { echo "tmux is needed"; exit 1; }

failed=0
fail() { echo "$*"; failed=1; }
work=$(mktemp -d)
socket=vok-edit-$$
cleanup() {
    tmux -L "$socket" kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/tmp"
# The first edit leaves a "#" after a blank in the value, the next one a
# clean line: the editor counts its runs.
cat >"$work/editor" <<EOF
#!/bin/sh
n=\$(cat "$work/runs" 2>/dev/null || echo 0)
echo \$((n + 1)) >"$work/runs"
if [ "\$n" -eq 0 ]; then printf 'data = /srv # main\n' >"\$1"; else printf 'data = /srv\n' >"\$1"; fi
EOF
chmod +x "$work/editor"
tmux -L "$socket" -f /dev/null new-session -d -s t -x 200 -y 50 "bash --noprofile --norc -i"

# answer NAME KEY WANT_FILE WANT_STATUS WANT_RUNS: edits, answers KEY to the
# question, and compares the file, the status and the editor's runs.
answer() {
    local name=$1 key=$2 want_file=$3 want_status=$4 want_runs=$5 i
    printf 'data = /old\n' >"$work/vok.conf"
    rm -f "$work/runs" "$work/status"
    tmux -L "$socket" send-keys -t t -l "EDITOR=$work/editor VISUAL= TMPDIR=$work/tmp $build/voksetconf -f $work/vok.conf --edit; echo \$? >$work/status"
    tmux -L "$socket" send-keys -t t Enter
    for ((i = 0; i < 50; i++)); do
        tmux -L "$socket" capture-pane -t t -p | grep -q 'What now?' && break
        sleep 0.1
    done
    tmux -L "$socket" send-keys -t t -l "$key"
    tmux -L "$socket" send-keys -t t Enter
    for ((i = 0; i < 50; i++)); do
        [ -s "$work/status" ] && break
        sleep 0.1
    done
    [ -s "$work/status" ] || { fail "$name: no end: $(tmux -L "$socket" capture-pane -t t -p | grep . | tail -n 3)"; return; }
    [ "$(cat "$work/status")" = "$want_status" ] || fail "$name: status $(cat "$work/status"), want $want_status"
    [ "$(cat "$work/vok.conf")" = "$want_file" ] || fail "$name: the file holds [$(cat "$work/vok.conf")]"
    [ "$(cat "$work/runs")" = "$want_runs" ] || fail "$name: the editor ran $(cat "$work/runs") times, want $want_runs"
    [ -z "$(ls -A "$work/tmp")" ] || fail "$name: a private copy is left: $(ls -A "$work/tmp")"
    tmux -L "$socket" send-keys -t t -l "clear"
    tmux -L "$socket" send-keys -t t Enter
    sleep 0.2
}

answer "edit again" e "data = /srv" 0 2
answer "exit without saving" x "data = /old" 1 1
answer "save anyway" a "data = /srv # main" 0 1
exit $failed
