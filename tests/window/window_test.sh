#!/usr/bin/env bash
# The real game in its window on a virtual X server (window_lib.sh): played
# by key presses from xdotool, read back by window captures compared pixel for
# pixel with pictures.py's pictures.
#
#   window_test.sh GAME
#
# Each run plays in its own folder of fixture files, which is compared before
# and after: the game may only add the empty files it makes for missing ones.
# Missing tools fail the test: a window test that cannot run has not passed.
set -euo pipefail
game=${1:?usage: window_test.sh GAME}
source "$(dirname "${BASH_SOURCE[0]}")/window_lib.sh"

# --- A whole game: intermission, the level, the win, the victory screen.
# play_whole_game RUN [CHECK]: CHECK runs once the window is open.
full=$work/full
python3 "$pictures" fixture "$full"
play_whole_game() {
    local run=$1 check=${2:-true}
    snapshot "$full" >"$work/before"
    start_game "$full" "$run"
    find_window
    "$check"
    wait_for intermission "$full"
    timeout 10 xdotool key Return
    wait_for start "$full"
    # Frame after frame the status line changes and the craft are drawn
    # again: every capture must be the picture, not a mix of older ones.
    for _ in 1 2 3 4 5; do
        sleep 0.3
        shows start "$full" || fail "in play the window does not show the start picture: $(cat "$work/check.log")"
    done
    # Left sets dx -3, dy 1; the next frame's cell effects find the flag.
    press_until Left start "$full" shows won "$full"
    # Keys with Ctrl or Alt count as keys, as on a PC.
    timeout 10 xdotool key alt+c
    wait_for victory "$full"
    timeout 10 xdotool key ctrl+Left
    expect_exit 0
    expect_unchanged "$full"
}
play_whole_game full
echo "a whole game: passed"

# --- The same on SDL's GL renderer (Mesa's software GL under Xvfb), which
# does not promise to keep the window's picture from one present to the next.
drew_with_gl() {
    grep -q '_dri\.so' "/proc/$game_pid/maps" || fail "the game did not draw with GL: $(cat "$err")"
}
# In a sanitizer build, SDL unloads Mesa's driver at exit, and what it kept
# shows as leaks without a name that no suppression can match: this one run
# is not checked for leaks.
game_env=(SDL_RENDER_DRIVER=opengl "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0")
play_whole_game gl drew_with_gl
game_env=()
echo "a whole game on the GL renderer: passed"

# --- Escape in play, with every sprite file missing: all tiles solid.
bare=$work/bare
python3 "$pictures" fixture "$bare" --no-sprites
snapshot "$bare" >"$work/before"
start_game "$bare" escape
find_window
wait_for intermission "$bare"
timeout 10 xdotool key Return
wait_for start "$bare"
press_until Escape start "$bare" game_ended
expect_exit 0
expect_sprites_created "$bare"
echo "escape in play, missing sprite files: passed"

# --- The window closed in play (what a window manager's close button sends).
snapshot "$bare" >"$work/before"
start_game "$bare" close
find_window
wait_for intermission "$bare"
timeout 10 xdotool key Return
wait_for start "$bare"
python3 "$close_window" "$wid" || fail "could not ask the window to close"
expect_exit 0
expect_unchanged "$bare"
echo "window closed in play: passed"

# --- SIGTERM while paused: the pause shows the playfield without craft.
snapshot "$full" >"$work/before"
start_game "$full" term
find_window
wait_for intermission "$full"
timeout 10 xdotool key Return
wait_for start "$full"
press_until p start "$full" shows paused "$full"
kill -TERM "$game_pid"
expect_exit 0
expect_unchanged "$full"
echo "SIGTERM while paused: passed"

# --- SIGINT (Ctrl+C in the terminal) at the intermission.
snapshot "$full" >"$work/before"
start_game "$full" int
find_window
wait_for intermission "$full"
kill -INT "$game_pid"
expect_exit 0
expect_unchanged "$full"
echo "SIGINT at the intermission: passed"

# --- No level list: the error line on standard error, a failing status.
empty=$work/empty
mkdir "$empty"
snapshot "$empty" >"$work/before"
start_game "$empty" nolist
expect_exit nonzero
grep -Eqx 'Error 53 at pgm-ctr: [0-9]+' "$err" || fail "no error line for the missing LEV.INI: $(cat "$err")"
(($(grep -c '^Error ' "$err") == 1)) || fail "more than one error line: $(cat "$err")"
# The sprite files are read before the level list.
expect_sprites_created "$empty"
echo "missing LEV.INI: passed"

echo "game window test passed at scale $scale"
