# Sourced by the scripts that play the real game in its window on a virtual X
# server (Xvfb, 1280 x 1024, so the window opens at scale 2) and read it back
# by window captures compared pixel for pixel with pictures.py's pictures.
# The caller sets game to the program and set -euo pipefail; this starts the
# X server and cleans up on exit.
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
pictures=$here/pictures.py
close_window=$here/close_window.py

readonly screen_w=1280 screen_h=1024
readonly scale=$((screen_w / 640 < screen_h / 480 ? screen_w / 640 : screen_h / 480))
# Generous: every wait below ends as soon as its state shows, and a loaded CI
# machine may be slow to start a program or to draw.
readonly patience=20

need_tools "apt-get install xvfb xdotool x11-apps imagemagick python3" \
    Xvfb xdotool xwd convert python3 timeout env sha256sum
[[ -x $game ]] || fail "no game program at $game"
game=$(realpath "$game")  # each run starts in its own folder

begin_window_run
start_xvfb "$work" "${screen_w}x${screen_h}"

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

# True when the window shows scene $1 of the game in folder $2 exactly.
shows() {
    capture || return 1
    python3 "$pictures" check "$1" "$work/capture.gray" "$WIDTH" "$HEIGHT" "$2" >"$work/check.log"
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

