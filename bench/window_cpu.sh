#!/usr/bin/env bash
# What the real game costs while it sits in its window: CPU time as a share of
# one core, playing (both craft still, nothing ends) and paused, each over a
# stretch of wall time, and the peak memory. Prints figures; asserts nothing.
#
#   bench/window_cpu.sh [GAME] [SECONDS]
#
# GAME defaults to the release build (cmake --preset release &&
# cmake --build --preset release -j8); SECONDS to 10. The X server is Xvfb at
# 1280 x 1024, where the window opens at scale 2; SCREEN=WxH picks another size
# (below 1280 x 960 the window opens at scale 1). SDL's own variables, such as
# SDL_RENDER_DRIVER=software, reach the game unchanged. With the tests' pad
# game as GAME (build/release/tests/game/window/pad_game) it measures the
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

# Prints the CPU share of the game and of the X server over $seconds.
measure() {
    local what=$1 game0 xvfb0 t0 game1 xvfb1 t1
    game0=$(cpu_ticks "$game_pid") xvfb0=$(cpu_ticks "$xvfb_pid") t0=$(now)
    sleep "$seconds"
    game1=$(cpu_ticks "$game_pid") xvfb1=$(cpu_ticks "$xvfb_pid") t1=$(now)
    awk -v what="$what" -v g="$((game1 - game0))" -v x="$((xvfb1 - xvfb0))" -v hz="$ticks_per_second" \
        -v t0="$t0" -v t1="$t1" 'BEGIN {
            wall = t1 - t0
            printf "%-17s game %5.2f %% of a core, X server %5.2f %% (%.1f s of wall time)\n",
                what, 100 * g / hz / wall, 100 * x / hz / wall, wall
        }'
}

window_sum() { xwd -id "$wid" -silent | md5sum; }

# The intermission waits for a key; after it the level plays by itself.
timeout 10 xdotool key Return
sleep 2
before=$(window_sum)
sleep 1
[[ $(window_sum) != "$before" ]] || fail "the level does not seem to be playing (the window stands still)"
measure playing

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
