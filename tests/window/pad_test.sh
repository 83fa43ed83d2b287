#!/usr/bin/env bash
# Gamepads in the real game's window (window_lib.sh): SDL's virtual pads,
# plugged in and pressed through pad_game, play as their players' keys.
#
#   pad_test.sh PAD_GAME
#
# Missing tools fail the test: a window test that cannot run has not passed.
set -euo pipefail
game=${1:?usage: pad_test.sh PAD_GAME}
source "$(dirname "${BASH_SOURCE[0]}")/window_lib.sh"

# The game reads its pad commands from a FIFO, kept open on fd 7 while it runs.
start_pad_game() {
    rm -f "$work/pads"
    mkfifo "$work/pads"
    game_input=$work/pads
    start_game "$@"
    exec 7>"$work/pads"
    game_input=/dev/null
}
pad() { echo "$*" >&7; }
# Plugs a pad in and gives the game a moment to open it: a press at the very
# moment of plugging in reaches only SDL's joystick, not its controller.
plug() {
    pad attach "$@"
    sleep 0.5
}
end_pad_game() {
    exec 7>&-
    expect_exit "$1"
}

# Sends the pad command until the condition after scene $2 holds. A key (from
# a pad as from the keyboard) that lands between a frame's key step and its
# next start is dropped, so it may need a second press, but only while the
# window still shows $2, the state from before the press.
pad_until() {
    local command=$1 before=$2 folder=$3 deadline
    shift 3
    for _ in 1 2 3; do
        pad "$command"
        deadline=$((SECONDS + 4))
        while ((SECONDS < deadline)); do
            "$@" && return 0
            game_running || fail "the game ended after '$command': $(cat "$err")"
            sleep 0.2
        done
        cp "$work/check.log" "$work/wanted.log"
        shows "$before" "$folder" ||
            fail "after '$command': not '$*' ($(cat "$work/wanted.log")), nor still the $before picture ($(cat "$work/check.log"))"
    done
    fail "three times '$command' did not lead to '$*'"
}

full=$work/full
python3 "$pictures" fixture "$full"

# --- Two controllers, plugged in while the game runs.
snapshot "$full" >"$work/before"
start_pad_game "$full" controllers
find_window
wait_for intermission "$full"
plug one controller
plug two controller
pad press two a
wait_for start "$full"
# Pad 2 steers player 2: its craft leaves the start, player 1's stays.
pad_until "press two dpright" start "$full" shows apart "$full"
pad_until "press one start" apart "$full" shows paused "$full"
pad_until "press one a" paused "$full" shows apart "$full"
# Unplugged and back, pad 1 is player 1 still: left takes the flag beside
# the start, as the keyboard's left arrow does.
pad detach one
plug one controller
pad_until "press one dpleft" apart "$full" shows won "$full"
pad press two b
wait_for victory "$full"
pad press one x
end_pad_game 0
expect_unchanged "$full"
echo "two controllers: passed"

# --- A joystick that SDL has no mapping for, and its stick held to one side.
snapshot "$full" >"$work/before"
start_pad_game "$full" joystick
find_window
wait_for intermission "$full"
plug stick joystick
pad press stick 0
wait_for start "$full"
pad_until "push stick 0 -32768" start "$full" shows won "$full"
# Held there, the stick gave one key: the win still waits for its key.
sleep 1.5
shows won "$full" || fail "a stick held to one side gave more than one key: $(cat "$work/check.log")"
pad axis stick 0 0
pad hat stick down
wait_for victory "$full"
pad press stick 3
end_pad_game 0
expect_unchanged "$full"
echo "a joystick without a mapping: passed"

# --- Back ends the game, as Escape does.
snapshot "$full" >"$work/before"
start_pad_game "$full" back
find_window
wait_for intermission "$full"
plug pad controller
pad press pad start
wait_for start "$full"
pad_until "press pad back" start "$full" game_ended
end_pad_game 0
expect_unchanged "$full"
echo "back ends the game: passed"

echo "pad test passed at scale $scale"
