#!/usr/bin/env bash
# Demos of real games in the window, on a virtual X server: a game played with
# xdotool's key presses and recorded must replay exactly, headless with
# quendrafel-maker replay and in the window with --fast (and at the game's
# pace): the same ending, points and lives, and the same last picture as the
# window showed.
#
#   window_demo_test.sh GAME MAKER
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../support/xvfb.sh"
pictures=$here/../window/pictures.py

game=$(realpath "${1:?usage: window_demo_test.sh GAME MAKER}")
maker=$(realpath "${2:?usage: window_demo_test.sh GAME MAKER}")
patience=20

need_tools "apt-get install xvfb xdotool x11-apps imagemagick python3" Xvfb xdotool xwd convert python3 env
begin_window_run
start_xvfb "$work" 1280x1024

folder=$work/game
python3 "$pictures" fixture "$folder"

# start_game RUN ARGS...: the game in $folder, output in $work/RUN.out/.err.
start_game() {
    local run=$1
    shift
    out=$work/$run.out
    err=$work/$run.err
    (cd "$folder" && exec env --default-signal=INT "$game" "$@") >"$out" 2>"$err" &
    game_pid=$!
}

shows() {
    capture || return 1
    python3 "$pictures" check "$1" "$work/capture.gray" "$WIDTH" "$HEIGHT" "$folder" >"$work/check.log"
}

wait_for() { eventually shows "$1" || fail "the window does not show $1: $(cat "$work/check.log")"; }

# A key can land where a frame throws its first key away: press again while
# the window still shows the picture from before.
press_until() {
    local key=$1 before=$2 after=$3
    for _ in 1 2 3; do
        timeout 10 xdotool key "$key"
        eventually shows "$after" && return 0
        shows "$before" || fail "after $key: neither $after nor still $before: $(cat "$work/check.log")"
    done
    fail "three presses of $key did not lead to $after"
}

# The FNV-1a 64 checksum of the window's picture as the game's 640 x 480
# one-bit screen, 80 bytes a row, the leftmost pixel in the top bit.
picture_checksum() {
    capture || fail "no capture"
    python3 - "$pictures" "$work/capture.gray" "$WIDTH" "$HEIGHT" <<'EOF'
import os, sys
sys.path.insert(0, os.path.dirname(os.path.abspath(sys.argv[1])))
import pictures
bits, why = pictures.read_capture(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
if bits is None:
    sys.exit("unreadable capture: " + why)
packed = bytes(sum(bits[i + b] << (7 - b) for b in range(8)) for i in range(0, len(bits), 8))
h = 0xcbf29ce484222325
for byte in packed:
    h = ((h ^ byte) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
print(f"{h:016x}")
EOF
}

# --- Record: the intermission, a pause, player 2's capital C (no effect),
# player 1's Left onto the flag, the win and the victory screen.
start_game record --record "$work/game.qdm"
find_window
wait_for intermission
timeout 10 xdotool key Return
wait_for start
press_until p start paused
timeout 10 xdotool key space
wait_for start
timeout 10 xdotool key shift+c
# Not in the same frame as the C, or the frame would throw the Left away.
sleep 0.5
press_until Left start won
timeout 10 xdotool key Return
wait_for victory
victory=$(picture_checksum)
timeout 10 xdotool key Return
expect_exit 0
[[ -s $work/game.qdm ]] || fail "no demo written"
grep -q '^end victory [0-9]* picture '"$victory"'$' "$work/game.qdm" ||
    fail "the demo's end is not the victory with the window's last picture $victory: $(tail -n 1 "$work/game.qdm")"
grep -Eq '^[0-9]+ p$' "$work/game.qdm" || fail "the pause is not in the demo: $(cat "$work/game.qdm")"
echo "recorded in the window: $(grep -c '^[0-9]' "$work/game.qdm") reads with keys, $(tail -n 1 "$work/game.qdm") at $SECONDS s"

# --- Headless: the same ending, numbers and last picture.
"$maker" replay "$work/game.qdm" --folder "$folder" >"$work/headless.out" || fail "headless replay: $(cat "$work/headless.out")"
grep -qx 'level 1 "Erste.lev": points 0 and 0, lives 3 and 3, countdown [0-9]*' "$work/headless.out" ||
    fail "headless replay's level: $(cat "$work/headless.out")"
grep -q '^end: victory after read' "$work/headless.out" || fail "headless replay's end: $(cat "$work/headless.out")"
grep -qx 'replay: as recorded' "$work/headless.out" || fail "headless replay: $(cat "$work/headless.out")"
grep -qx "last picture: $victory" "$work/headless.out" || fail "headless last picture: $(cat "$work/headless.out")"
echo "replayed headless: passed at $SECONDS s"

# --- In the window, --fast and at the game's pace (which lasts about as long
# as the recorded game did).
for pace in --fast ""; do
    start_game "replay$pace" --replay "$work/game.qdm" $pace
    output_expected=1 patience=120 expect_exit 0
    grep -qx "$work/game.qdm: as recorded (last picture $victory)" "$out" ||
        fail "window replay $pace: $(cat "$out") $(cat "$err")"
    echo "replayed in the window ${pace:-at the pace of the game}: passed"
done

# --- Escape stops a replay at the game's pace; other keys do nothing. The
# corpus's paused and lost game lasts minutes at that pace.
campaign=$work/campaign
cp -r "$here/game" "$campaign"
out=$work/stopped.out
err=$work/stopped.err
(cd "$campaign" && exec "$game" --replay "$here/corpus/pause-then-defeat.qdm") >"$out" 2>"$err" &
game_pid=$!
find_window
sleep 2
timeout 10 xdotool key Left Escape
output_expected=1 expect_exit 0
grep -q "pause-then-defeat.qdm: stopped at read" "$work/stopped.out" ||
    fail "Escape did not stop the replay: $(cat "$work/stopped.out")"
echo "Escape stops a replay: passed at $SECONDS s"

# --- Check's tours of the campaign, as a level maker watches them (--fast
# here): every level completed, as recorded.
tours=$(grep '^last picture: ' "$here/corpus/campaign-tours.result" | cut -d' ' -f3)
out=$work/tours.out
err=$work/tours.err
(cd "$campaign" && exec "$game" --replay "$here/corpus/campaign-tours.qdm" --fast) >"$out" 2>"$err" &
game_pid=$!
output_expected=1 patience=120 expect_exit 0
grep -qx "$here/corpus/campaign-tours.qdm: as recorded (last picture $tours)" "$work/tours.out" ||
    fail "the campaign's tours in the window: $(cat "$work/tours.out") $(cat "$work/tours.err")"
echo "the campaign's tours in the window: passed at $SECONDS s"

# --- Ctrl+C while recording: the demo ends "closed" and replays to that end.
# Started outside the game folder: the demo's name is taken from there.
out=$work/interrupted.out
err=$work/interrupted.err
(cd "$work" && exec env --default-signal=INT "$game" game --record closed.qdm) >"$out" 2>"$err" &
game_pid=$!
find_window
wait_for intermission
timeout 10 xdotool key Return
wait_for start
kill -INT "$game_pid"
expect_exit 0
[[ ! -e $folder/closed.qdm ]] || fail "the demo went into the game folder"
grep -Eq '^end closed [0-9]+( wait)? picture [0-9a-f]{16}$' "$work/closed.qdm" ||
    fail "the interrupted game's demo: $(cat "$work/closed.qdm")"
"$maker" replay "$work/closed.qdm" --folder "$folder" | grep -qx 'replay: as recorded' ||
    fail "the interrupted game does not replay: $("$maker" replay "$work/closed.qdm" --folder "$folder")"
echo "Ctrl+C while recording: passed at $SECONDS s"

# --- Endings that never reach the game's end (a hang-up, SIGQUIT, the X
# connection killed): the demo written at the level's start replays to there.
for ending in HUP QUIT windowkill; do
    rm -f "$work/$ending.qdm"
    start_game "$ending" --record "$work/$ending.qdm"
    find_window
    wait_for intermission
    timeout 10 xdotool key Return
    wait_for start
    sleep 0.5
    case $ending in
    windowkill) timeout 10 xdotool windowkill "$wid" ;;
    *) kill -"$ending" "$game_pid" ;;
    esac
    eventually game_ended || fail "$ending: the game is still running"
    wait "$game_pid" || true
    game_pid=
    grep -Eq '^end closed [0-9]+( wait)? picture [0-9a-f]{16}$' "$work/$ending.qdm" ||
        fail "$ending: the demo: $(cat "$work/$ending.qdm" 2>&1)"
    "$maker" replay "$work/$ending.qdm" --folder "$folder" >"$work/$ending.replay" || true
    grep -qx 'replay: as recorded' "$work/$ending.replay" && grep -q '^level 1 "Erste.lev"' "$work/$ending.replay" ||
        fail "$ending: the demo does not replay the level: $(cat "$work/$ending.replay")"
    echo "recording ended by $ending: passed at $SECONDS s"
done

# --- Refusals, before any window opens: an existing demo is kept, a bad
# demo names its line, a changed folder names the file; the folder stays.
before=$(cd "$folder" && find . -type f -exec sha256sum {} + | sort)
cp "$work/game.qdm" "$work/kept.qdm"
start_game exists --record "$work/kept.qdm"
expect_exit 2
cmp -s "$work/game.qdm" "$work/kept.qdm" || fail "--record overwrote an existing file"
grep -q "exists (--force overwrites it)" "$err" || fail "no word about the existing file: $(cat "$err")"
start_game nofolder --record "$work/no/such/folder.qdm"
expect_exit 2
grep -q "there is no folder $work/no/such for the demo" "$err" || fail "a demo without folder: $(cat "$err")"
# A demo that cannot be made is known before the game is played.
mkfifo "$work/fifo.qdm"
mkdir "$work/folder.qdm"
for where in "$work/fifo.qdm" "$work/folder.qdm" /proc/quendrafel.qdm; do
    start_game cannot --record "$where" --force
    expect_exit 2
    ! window_open || fail "a window opened for an impossible demo $where"
    grep -Eq "quendrafel: ($where is not a regular file|cannot record: )" "$err" ||
        fail "no word about the demo $where: $(cat "$err")"
done
head -n 3 "$work/game.qdm" >"$work/truncated.qdm"
start_game truncated --replay "$work/truncated.qdm"
expect_exit 2
grep -q "truncated.qdm:4: truncated" "$err" || fail "a truncated demo: $(cat "$err")"
sed 's/^file [0-9a-f]* erste.LEV$/file 0000000000000000 erste.LEV/; s/^file \([0-9a-f]*\) Erste.lev$/file 0000000000000000 Erste.lev/' \
    "$work/game.qdm" >"$work/other.qdm"
start_game other --replay "$work/other.qdm"
expect_exit 2
grep -q '"Erste.lev" (./erste.LEV) differs' "$err" || fail "a demo of other files: $(cat "$err")"
after=$(cd "$folder" && find . -type f -exec sha256sum {} + | sort)
[[ $before == "$after" ]] || fail "a refused demo changed the game folder"
echo "refusals: passed at $SECONDS s"

echo "window demo test passed at $SECONDS s"
