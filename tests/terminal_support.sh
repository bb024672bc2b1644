# What the tests that type into a real shell under tmux share; sourced by
# them, after they have set socket (tmux's server), work (a directory of
# their own) and fail.

n=0
# interactive NAME TYPED WANT [AFTER]: types TYPED, a TAB, AFTER, a
# redirection and Enter into the tmux session t, and compares what the
# command printed with WANT.
interactive() {
    local name=$1 typed=$2 want=$3 after=${4:-} i
    n=$((n + 1))
    tmux -L "$socket" send-keys -t t -l "$typed"
    tmux -L "$socket" send-keys -t t Tab
    sleep 0.5
    tmux -L "$socket" send-keys -t t -l "$after >out$n 2>&1; touch done$n"
    tmux -L "$socket" send-keys -t t Enter
    for ((i = 0; i < 50; i++)); do
        [ -e "$work/done$n" ] && break
        sleep 0.1
    done
    if [ ! -e "$work/done$n" ]; then
        fail "$name: the line did not run: $(tmux -L "$socket" capture-pane -t t -p | grep . | tail -n 2)"
        tmux -L "$socket" send-keys -t t C-c
        return
    fi
    [ "$(cat "$work/out$n")" = "$want" ] || fail "$name: printed [$(cat "$work/out$n")], want [$want]"
}
