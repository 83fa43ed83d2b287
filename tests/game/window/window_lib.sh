# Sourced by the scripts that play the real game in its window on a virtual X
# server (Xvfb, 1280 x 1024, so the window opens at scale 2) and read it back
# by window captures compared pixel for pixel with pictures.py's pictures.
# The caller sets game to the program and set -euo pipefail; this starts the
# X server and cleans up on exit.
source "$(dirname "${BASH_SOURCE[0]}")/../../support/xvfb.sh"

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
# SDL variables for the next game, such as its renderer, and its input.
game_env=()
game_input=/dev/null
start_game() {
    local folder=$1 run=$2
    out=$work/$run.out
    err=$work/$run.err
    (cd "$folder" && exec env --default-signal=INT "${game_env[@]}" "$game") <"$game_input" >"$out" 2>"$err" &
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

