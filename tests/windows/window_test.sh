#!/usr/bin/env bash
# quendrafel.exe in its window under Wine on a virtual X server (Xvfb,
# 1280 x 1024, so the window opens at scale 2), in a folder laid out as the
# unpacked zip: the exe beside the campaign's files, started there without
# arguments as a double-click starts it.
#
#   window_test.sh QUENDRAFEL.EXE FIRST_PICTURE.EXE CAMPAIGN_FOLDER
#
# FIRST_PICTURE.EXE draws on the headless host what the window must show.
# Missing tools fail the test: a window test that cannot run has not passed.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../support/xvfb.sh"

game=${1:?usage: window_test.sh QUENDRAFEL.EXE FIRST_PICTURE.EXE CAMPAIGN_FOLDER}
first_picture=${2:?usage: window_test.sh QUENDRAFEL.EXE FIRST_PICTURE.EXE CAMPAIGN_FOLDER}
campaign=${3:?usage: window_test.sh QUENDRAFEL.EXE FIRST_PICTURE.EXE CAMPAIGN_FOLDER}
wine=$here/wine.sh
readonly screen_w=1280 screen_h=1024
readonly scale=2
# Generous: every wait ends as soon as its state shows, and Wine on a loaded
# CI machine may be slow to start.
patience=40

need_tools "apt-get install xvfb xdotool x11-apps imagemagick python3" Xvfb xdotool xwd convert identify python3 sha256sum
[[ -f $game && -f $first_picture ]] || fail "no programs at $game and $first_picture"
[[ -f $campaign/LEV.INI ]] || fail "no campaign in $campaign"

begin_window_run
start_xvfb "$work" "${screen_w}x${screen_h}"
export QUENDRAFEL_WINE_DISPLAY=$DISPLAY

# The unpacked zip's layout.
folder=$work/Quendrafel
mkdir "$folder"
cp -r "$campaign"/. "$folder"/
cp "$game" "$folder/quendrafel.exe"

snapshot_fields='%P %y %s\n'

# What the window must show, from a copy of the campaign.
cp -r "$campaign" "$work/headless"
"$wine" "$first_picture" "$work/headless" "$work/intermission.pbm" "$work/first_frame.pbm" ||
    fail "the headless host could not draw the first pictures"

# Starts the game in $folder as Explorer does: the exe's folder is the
# current one.
start_game() {
    out=$work/$1.out
    err=$work/$1.err
    (cd "$folder" && exec "$wine" ./quendrafel.exe) >"$out" 2>"$err" &
    game_pid=$!
}

# True when the window shows picture $1 (a PBM of the headless host); more
# arguments go to same_picture.py.
shows() {
    capture || return 1
    python3 "$here/same_picture.py" "$work/capture.gray" "$WIDTH" "$HEIGHT" "$@" >"$work/check.log"
}

wait_for() {
    eventually shows "$@" || fail "the window does not show $1: $(cat "$work/check.log")"
}

# From the intermission: a key, the first level and Escape; the game ends
# with status 0 and $folder holds what it held at the start, or fail says $1.
play_to_escape() {
    timeout 10 xdotool key Return
    wait_for "$work/first_frame.pbm" --below-status-line
    # A key that lands between a frame's key step and its next start is taken
    # unread, so Escape may need a second press.
    for _ in 1 2 3; do
        timeout 10 xdotool key Escape
        patience=5 eventually game_ended && break
    done
    expect_exit 0
    snapshot "$folder" >"$work/after"
    diff "$work/before" "$work/after" >&2 || fail "$1"
}

# --- The campaign: its first intermission, a key, the first level, Escape.
snapshot "$folder" >"$work/before"
start_game campaign
find_window
wait_for "$work/intermission.pbm"

# F12 saves one PNG of exactly what the window shows, in the Pictures known
# folder (Windows sets no HOME to find one by), and says where on standard
# error.
timeout 10 xdotool key F12
saved_line() { grep -q 'saved the picture as ' "$err"; }
eventually saved_line || fail "F12 saved no picture: $(cat "$err")"
shot_windows=$(sed -n 's/^quendrafel: saved the picture as \(.*\.png\)\r\{0,1\}$/\1/p' "$err" | head -n 1)
[[ $shot_windows == *'\Pictures\Quendrafel\quendrafel-'*.png ]] ||
    fail "the picture went to '$shot_windows', not Pictures\\Quendrafel"
shot=$("$wine" winepath -u "$shot_windows" | tr -d '\r')
[[ -f $shot ]] || fail "no picture at $shot"
capture || fail "no capture of the window"
convert "$shot" -colorspace gray -depth 8 "gray:$work/shot.gray"
[[ $(identify -format '%wx%h' "$shot") == "${WIDTH}x$HEIGHT" ]] ||
    fail "the picture is $(identify -format '%wx%h' "$shot"), the window ${WIDTH}x$HEIGHT"
cmp -s "$work/shot.gray" "$work/capture.gray" || fail "the picture's pixels are not the window's"
(($(grep -c 'saved the picture as ' "$err") == 1)) || fail "one F12, more than one picture: $(cat "$err")"
rm -f "$shot"
echo "F12, one PNG of the window in Pictures\\Quendrafel: passed"

play_to_escape "the game changed the campaign's folder"
echo "the campaign's first level, then Escape: passed"

# --- --campaign from another folder: the player's copy under %APPDATA%,
# without the programs and documents, played there; the unpacked folder
# stays as it came.
prefix=${QUENDRAFEL_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/quendrafel/wine-prefix}
appdata=$(find "$prefix/drive_c/users" -mindepth 3 -maxdepth 3 -path '*/AppData/Roaming' ! -path '*/Public/*' | head -n 1)
[[ -n $appdata ]] || fail "no AppData\\Roaming in the Wine prefix $prefix"
copy=$appdata/Quendrafel/campaign
rm -rf "$appdata/Quendrafel"
touch "$folder/README.txt" "$folder/LICENSE.txt"
snapshot "$folder" >"$work/before"
mkdir "$work/elsewhere"
out=$work/copy.out
err=$work/copy.err
(cd "$work/elsewhere" && exec "$wine" "$folder/quendrafel.exe" --campaign) >"$out" 2>"$err" &
game_pid=$!
find_window
wait_for "$work/intermission.pbm"
(cd "$campaign" && find . -type f -printf '%P\n'; echo .quendrafel-copy) | LC_ALL=C sort >"$work/wanted"
(cd "$copy" && find . -type f -printf '%P\n') | LC_ALL=C sort >"$work/copied"
diff "$work/wanted" "$work/copied" >&2 || fail "the copy in $copy holds other files than the campaign's"
play_to_escape "--campaign changed the unpacked folder"
rm -rf "$appdata/Quendrafel"
echo "--campaign, the copy under %APPDATA%: passed"

# --- No level list: the error line on standard error and in a message box.
rm -rf "${folder:?}"/*
cp "$game" "$folder/quendrafel.exe"
start_game nolist
error_reported() { grep -Eqx 'Error 53 at pgm-ctr: [0-9]+'$'\r''?' "$err"; }
eventually error_reported || fail "no error line for the missing LEV.INI: $(cat "$err")"
# The game's window is gone by then: what shows is the box.
eventually window_open || fail "no message box"
timeout 10 xdotool windowfocus --sync "$wid" || fail "could not focus the message box"
timeout 10 xdotool key Return
expect_exit nonzero
echo "missing LEV.INI, the message box: passed"

echo "Windows window test passed"
