#!/usr/bin/env bash
# What the real game costs while it sits in its window: CPU time as a share of
# one core, at the intermission, playing (both craft still, nothing ends) and
# paused, each over a stretch of wall time, and the peak memory. Then, where
# DOSBox is installed (Debian's dosbox, for this comparison only), the same
# for DOSBox at its defaults running a two-byte busy loop (jmp $) in a window
# of the same X server, and the ratio of the two. Prints figures; asserts
# nothing.
#
#   bench/window_cpu.sh [GAME] [SECONDS]
#
# GAME defaults to the release build (cmake --preset release &&
# cmake --build --preset release -j8); SECONDS to 10. The X server is Xvfb at
# 1280 x 1024, where the window opens at scale 2; SCREEN=WxH picks another size
# (below 1280 x 960 the window opens at scale 1). SDL's own variables, such as
# SDL_RENDER_DRIVER=software, reach the game unchanged. With the tests' pad
# game as GAME (build/release/tests/window/pad_game) it measures the
# pause once more with a gamepad plugged in.
set -euo pipefail
fail() {
    echo "window_cpu.sh: $*" >&2
    exit 1
}
source "$(dirname "${BASH_SOURCE[0]}")/../tests/support/xvfb.sh"

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
game=${1:-$root/build/release/quendrafel}
seconds=${2:-10}
screen=${SCREEN:-1280x1024}

need_tools "" Xvfb xdotool xwd md5sum getconf
[[ -x $game ]] || fail "no game at $game (cmake --preset release && cmake --build --preset release -j8)"
game=$(realpath "$game")  # it runs in its own folder

begin_window_run

# One level: the start at column 15, row 9, its only flag far off at column 2,
# row 2. Without a key neither craft moves, and the countdown of 3000 frames
# lasts about 5½ minutes (a frame is two clock ticks). The sprite files are left to be created empty.
mkdir "$work/game"
printf 'BENCH.LEV\r\n' >"$work/game/LEV.INI"
level_byte() { echo $(((${1} - 1) * 18 + ${2} - 1)); }
start=$(level_byte 15 9) flag=$(level_byte 2 2)
head -c 540 /dev/zero >"$work/game/BENCH.LEV"
printf '\005' | dd of="$work/game/BENCH.LEV" bs=1 seek="$start" conv=notrunc status=none
printf '\002' | dd of="$work/game/BENCH.LEV" bs=1 seek="$flag" conv=notrunc status=none

start_xvfb "$work" "$screen"

# The pad game takes its pad commands on standard input.
input=/dev/null
with_pad=
if [[ $(basename "$game") == pad_game ]]; then
    mkfifo "$work/pads"
    input=$work/pads
    with_pad=1
fi
(cd "$work/game" && exec "$game") <"$input" >"$work/game.out" 2>"$work/game.err" &
game_pid=$!
if [[ -n $with_pad ]]; then
    exec 7>"$work/pads"
fi
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quendrafel$' | head -n 1) || true
[[ -n $wid ]] || fail "no window: $(cat "$work/game.err")"
timeout 10 xdotool windowfocus --sync "$wid"

ticks_per_second=$(getconf CLK_TCK)
# utime + stime of process $1, in clock ticks (the name field has no blanks).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
now() { date +%s.%N; }

# Prints the CPU share of process $2 (the game by default) and of the X
# server over $seconds; keeps them, in per cent, in $share and $x_share.
measure() {
    local what=$1 pid=${2:-$game_pid} name=${3:-game} game0 xvfb0 t0 game1 xvfb1 t1 line
    game0=$(cpu_ticks "$pid") xvfb0=$(cpu_ticks "$xvfb_pid") t0=$(now)
    sleep "$seconds"
    game1=$(cpu_ticks "$pid") xvfb1=$(cpu_ticks "$xvfb_pid") t1=$(now)
    line=$(awk -v g="$((game1 - game0))" -v x="$((xvfb1 - xvfb0))" -v hz="$ticks_per_second" \
        -v t0="$t0" -v t1="$t1" 'BEGIN { wall = t1 - t0; printf "%.3f %.3f %.1f", 100 * g / hz / wall, 100 * x / hz / wall, wall }')
    read -r share x_share wall <<<"$line"
    printf "%-17s %s %5.2f %% of a core, X server %5.2f %% (%.1f s of wall time)\n" "$what" "$name" "$share" \
        "$x_share" "$wall"
}

window_sum() { xwd -id "$wid" -silent | md5sum; }

# The intermission waits for a key; after it the level plays by itself.
measure intermission
timeout 10 xdotool key Return
sleep 2
before=$(window_sum)
sleep 1
[[ $(window_sum) != "$before" ]] || fail "the level does not seem to be playing (the window stands still)"
measure playing
playing_share=$share playing_x_share=$x_share

# "p" pauses; a key that lands between two frames is dropped, so press again
# until the window stands still (the countdown no longer moves).
for _ in 1 2 3; do
    timeout 10 xdotool key p
    sleep 1
    before=$(window_sum)
    sleep 1
    [[ $(window_sum) == "$before" ]] && break
done
[[ $(window_sum) == "$before" ]] || fail "the game would not pause"
measure paused
if [[ -n $with_pad ]]; then
    echo "attach pad controller" >&7
    sleep 1
    measure "paused with a pad"
fi

awk '/^VmHWM|^VmRSS/ { printf "%s %6.1f MB\n", $1, $2 / 1024 }' "/proc/$game_pid/status"
kill -TERM "$game_pid"
status=0
wait "$game_pid" || status=$?
game_pid=
((status == 0)) || fail "the game ended with status $status: $(cat "$work/game.err")"

# DOSBox beside it, under the same X server: a .COM file of two bytes, EB FE,
# a jump to itself. Its settings file goes into the scratch folder.
if ! command -v dosbox >/dev/null; then
    echo "(for the comparison with an emulator: apt-get install dosbox)"
    exit 0
fi
mkdir "$work/dos" "$work/dos-home"
printf '\353\376' >"$work/dos/LOOP.COM"
HOME=$work/dos-home dosbox "$work/dos/LOOP.COM" >"$work/dosbox.out" 2>&1 &
dosbox_pid=$!
game_pid=$dosbox_pid  # the cleanup ends it
timeout 20 xdotool search --sync --onlyvisible --name 'DOSBox' >/dev/null || fail "no DOSBox window: $(cat "$work/dosbox.out")"
sleep 2
measure "busy loop" "$dosbox_pid" DOSBox
awk -v g="$playing_share" -v gx="$playing_x_share" -v d="$share" -v dx="$x_share" 'BEGIN {
    printf "DOSBox / game playing: %.1f (with the X server: %.1f)\n", d / (g > 0 ? g : 0.001), (d + dx) / (g + gx > 0 ? g + gx : 0.001)
}'
kill -TERM "$dosbox_pid" 2>/dev/null || true
wait "$dosbox_pid" 2>/dev/null || true
game_pid=
