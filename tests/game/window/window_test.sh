#!/usr/bin/env bash
# The real game in its window on a virtual X server (Xvfb, 1280 x 1024, so
# the window opens at scale 2): played by key presses from xdotool, read back
# by window captures compared pixel for pixel with pictures.py's pictures.
#
#   window_test.sh GAME
#
# Each run plays in its own folder of fixture files, which is compared before
# and after: the game may only add the empty files it makes for missing ones.
# Missing tools fail the test: a window test that cannot run has not passed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../support/xvfb.sh"

game=${1:?usage: window_test.sh GAME}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
pictures=$here/pictures.py
close_window=$here/close_window.py

readonly screen_w=1280 screen_h=1024
readonly scale=$((screen_w / 640 < screen_h / 480 ? screen_w / 640 : screen_h / 480))
# Generous: every wait below ends as soon as its state shows, and a loaded CI
# machine may be slow to start a program or to draw.
readonly patience=20

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

for tool in Xvfb xdotool xwd convert python3 timeout env sha256sum; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (apt-get install xvfb xdotool x11-apps imagemagick python3)"
done
[[ -x $game ]] || fail "no game program at $game"
game=$(realpath "$game")  # each run starts in its own folder

work=$(mktemp -d)
xvfb_pid=
game_pid=
cleanup() {
    if [[ -n $game_pid ]]; then kill -KILL "$game_pid" 2>/dev/null || true; fi
    if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

start_xvfb "$work" "${screen_w}x${screen_h}"

# Names, sizes, times and contents of everything in folder $1.
snapshot() {
    (cd "$1" && find . -mindepth 1 -printf '%P %y %s %T@\n' | LC_ALL=C sort &&
        find . -type f -exec sha256sum {} + | LC_ALL=C sort -k2)
}

# Starts the game in folder $1; its output goes to $work/$2.out and .err.
# Background jobs of a script ignore SIGINT unless told otherwise, and SDL
# leaves an ignored signal alone.
# SDL variables for the next game, such as its renderer.
game_env=()
start_game() {
    local folder=$1 run=$2
    out=$work/$run.out
    err=$work/$run.err
    (cd "$folder" && exec env --default-signal=INT "${game_env[@]}" "$game") >"$out" 2>"$err" &
    game_pid=$!
}

game_running() { kill -0 "$game_pid" 2>/dev/null; }

window_open() {
    wid=$(xdotool search --onlyvisible --name '^Quendrafel$' | head -n 1) || true
    [[ -n $wid ]]
}

# Finds the game's window, checks its size and gives it the keyboard.
find_window() {
    eventually window_open || fail "no window named Quendrafel: $(cat "$err")"
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    ((WIDTH == 640 * scale && HEIGHT == 480 * scale)) ||
        fail "window is ${WIDTH}x${HEIGHT}, expected $((640 * scale))x$((480 * scale))"
    timeout 10 xdotool windowfocus --sync "$wid" || fail "could not focus the window"
}

# True when the window shows scene $1 of the game in folder $2 exactly.
shows() {
    xwd -id "$wid" -silent >"$work/capture.xwd" 2>/dev/null || return 1
    convert "xwd:$work/capture.xwd" -colorspace gray -depth 8 "gray:$work/capture.gray" || return 1
    python3 "$pictures" check "$1" "$work/capture.gray" "$WIDTH" "$HEIGHT" "$2" >"$work/check.log"
}

game_ended() { ! game_running; }

# Runs the command until it succeeds, for $patience seconds at most.
eventually() {
    local deadline=$((SECONDS + patience))
    while ((SECONDS < deadline)); do
        "$@" && return 0
        if [[ $1 != game_ended ]] && ! game_running; then
            fail "the game ended while waiting for '$*': $(cat "$err")"
        fi
        sleep 0.2
    done
    "$@"
}

wait_for() {
    eventually shows "$@" || fail "the window does not show the $1 picture: $(cat "$work/check.log")"
}

# Presses key $1 until the command after the scene $2 succeeds. A key that
# lands between a frame's key step and its next start is dropped by the game
# (it takes one key there unread), so a key may need a second press; but only
# while the window still shows $2, the state from before the key.
press_until() {
    local key=$1 before=$2 folder=$3
    shift 3
    for _ in 1 2 3; do
        timeout 10 xdotool key "$key"
        eventually "$@" && return 0
        cp "$work/check.log" "$work/wanted.log"
        shows "$before" "$folder" ||
            fail "after $key: not '$*' ($(cat "$work/wanted.log")), nor still the $before picture ($(cat "$work/check.log"))"
    done
    fail "three presses of $key did not lead to '$*'"
}

# Waits for the game to end and checks its exit status is $1 ("nonzero" for
# any failure).
expect_exit() {
    local want=$1 status=0
    eventually game_ended || fail "the game is still running"
    wait "$game_pid" || status=$?
    game_pid=
    if [[ $want == nonzero ]]; then
        ((status != 0)) || fail "the game ended with status 0, expected a failure"
    else
        ((status == want)) || fail "the game ended with status $status, expected $want: $(cat "$err")"
    fi
    [[ ! -s $out ]] || fail "the game wrote to standard output: $(cat "$out")"
    if [[ $want != nonzero ]] && grep -q '^Error ' "$err"; then
        fail "the game reported an error: $(cat "$err")"
    fi
}

expect_unchanged() {
    snapshot "$1" >"$work/after"
    diff "$work/before" "$work/after" >&2 || fail "the game changed its folder $1"
}

# The sprite files as the game creates them when they are missing.
readonly created_sprites="OBJ.SPR STEIN.SPR FAHNE.SPR POINT.SPR LAND.SPR"

# The folder holds what it held before, and besides only the five sprite
# files, empty, under their upper-case names.
expect_sprites_created() {
    local folder=$1 name
    snapshot "$folder" | awk -v names="$created_sprites" '
        BEGIN { split(names, n, " "); for (i in n) skip[n[i]] = 1 }
        { name = ($2 ~ /^\.\//) ? substr($2, 3) : $1 }
        !(name in skip)' >"$work/after"
    diff "$work/before" "$work/after" >&2 || fail "the game changed its folder $folder beyond the sprite files"
    for name in $created_sprites; do
        [[ -f $folder/$name && ! -s $folder/$name ]] || fail "$name was not created empty: $(ls -l "$folder")"
    done
}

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
