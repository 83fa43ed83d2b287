#!/usr/bin/env bash
# Whole online games: two game processes (online_game_probe: the real game,
# launcher, net host and WebSocket without a window) through the real server
# on loopback, plain and with the server's seeded delay and jitter. Both
# demos must be byte for byte the same, and each must replay as recorded in
# quendrafel-maker replay and in quendrafel --replay.
#   online_game_test.sh SERVER PROBE GAME MAKER GAME_FOLDER
set -euo pipefail
server_bin=$1 probe=$2 game=$3 maker=$4 game_folder=$5

work=$(mktemp -d "${TMPDIR:-/tmp}/quendrafel-online-test-XXXXXX")
cleanup() {
    stop_server
    [[ -n ${KEEP_WORK:-} ]] || rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "$0")/online_game_lib.sh"

host_choice="up down left right up down left right p q"
guest_choice="up down left right s x c z"

start_server
# A watcher comes three seconds in, takes the game so far from the room's
# log and follows it to the same end.
watch=3 play plain "$(keys 1 enter 6000 "$host_choice" 6500:esc)" "$(keys 2 x 6000 "$guest_choice")"
check plain escape "" "the other player ended the game"
cmp "$work/plain.host.demo" "$work/plain.watcher.demo" || fail "plain: the watcher's demo differs"
grep -qx "player 1 ended the game" "$work/plain.watcher.out" || fail "plain: $(cat "$work/plain.watcher.out")"
# The watcher played the log without the frames' delays, yet slept a
# moment every few frames, as a page's tab must to draw and take its events.
read -r replayed longest < <(sed -n 's/^replayed \([0-9]*\) frames of the room.s log, at most \([0-9]*\) in a row without a sleep$/\1 \2/p' "$work/plain.watcher.out")
[[ -n ${longest:-} ]] || fail "plain: the watcher told no run of frames: $(cat "$work/plain.watcher.out")"
((replayed >= 16)) || fail "plain: the watcher replayed only $replayed frames, too few to tell"
((longest <= 8)) || fail "plain: the watcher played $longest frames of the log in a row without a sleep"
echo "plain: the watcher replayed $replayed frames, at most $longest without a sleep"

play guest_ends "$(keys 3 enter 4000 "$host_choice")" "$(keys 4 x 4000 "$guest_choice" 4500:esc)"
check guest_ends escape "the other player ended the game" ""

play host_closes "$(keys 5 enter 3000 "$host_choice")" "$(keys 6 x 5000 "$guest_choice")" --close-at 3500
check host_closes closed "" "the other player closed the game"

# The guest opens the game's files in its scratch folder only, and writes
# nowhere else but there and beside its demo. (A sanitizer build's leak
# check cannot run under strace.)
traced() {
    echo "env ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -qq -o $work/$1.strace -e trace=open,openat,creat,mkdir,mkdirat,rename,renameat,renameat2,unlink,unlinkat"
}
guest_wrapper=$(traced boundary) play boundary "$(keys 11 enter 3000 "$host_choice" 3500:esc)" "$(keys 12 x 3000 "$guest_choice")"
check boundary escape "" "the other player ended the game"
python3 "$(dirname "$0")/guest_boundary.py" "$work/boundary.strace" "$work/boundary.guest.demo" || fail "boundary"

# The host's first level cut short, as a broken or hostile host would send
# it: the game's own reader refuses it on both machines at the same read,
# each game ending with its error, and the guest writes nothing but its
# scratch folder, gone after.
rm -rf "$work/broken_folder" && cp -r "$game_folder" "$work/broken_folder"
head -c 100 "$game_folder/LEVEL01.LEV" >"$work/broken_folder/LEVEL01.LEV"
game_folder=$work/broken_folder guest_wrapper=$(traced broken) ends_in_error=1 \
    play broken "$(keys 15 enter 2000 "$host_choice")" "$(keys 16 x 2000 "$guest_choice")"
check broken error "" ""
boundary=$(python3 "$(dirname "$0")/guest_boundary.py" "$work/broken.strace" "$work/broken.guest.demo") || fail "broken: $boundary"
scratch=${boundary##* }
[[ -n $scratch && ! -e $scratch ]] || fail "broken: the guest left its scratch folder $scratch behind"
echo "broken: $boundary, gone after"

# One key more on the guest's side at read 40, as a bug would: both games
# stop within two frames, naming the same frame, and each demo replays as
# its game went.
guest_options="--twist-read 40" play twisted "$(keys 13 enter 6000 "$host_choice" 6500:esc)" "$(keys 14 x 6000 "$guest_choice")"
twisted_frame=$(sed -n 's/^twisted read 40 in frame \([0-9]*\)$/\1/p' "$work/twisted.guest.out")
[[ -n $twisted_frame ]] || fail "twisted: no key was twisted: $(cat "$work/twisted.guest.out")"
for side in host guest; do
    differ=$(sed -n 's/^the two games differ from frame \([0-9]*\)$/\1/p' "$work/twisted.$side.out")
    [[ -n $differ ]] || fail "twisted: the $side did not see the games differ: $(cat "$work/twisted.$side.out")"
    ((differ >= twisted_frame && differ <= twisted_frame + 2)) ||
        fail "twisted: the $side stopped at frame $differ, the key was twisted in frame $twisted_frame"
    "$maker" replay "$work/twisted.$side.demo" --folder "$work/twisted" | grep -q "^replay: as recorded" ||
        fail "twisted: the $side's demo does not replay as recorded"
done
[[ $(sed -n 's/^the two games differ from frame //p' "$work/twisted.host.out") == \
    $(sed -n 's/^the two games differ from frame //p' "$work/twisted.guest.out") ]] || fail "twisted: the two sides name different frames"
echo "twisted: both games stopped at frame $differ, the key twisted in frame $twisted_frame"
guest_options=

# The guest's connection drops in play: it takes its seat up again, the
# room's log brings what it missed, and both games go on to one end.
guest_options="--drop-at 2500" play guest_drops "$(keys 9 enter 5000 "$host_choice" 5500:esc)" "$(keys 10 x 5000 "$guest_choice")"
check guest_drops escape "" "the other player ended the game"
grep -qx "dropped the connection" "$work/guest_drops.guest.out" || fail "guest_drops: the connection never dropped"

# The server holds every frame 60 ms and up to 40 ms more, in order.
start_server --test-delay-ms 60 --test-jitter-ms 40 --test-seed 7
play delayed "$(keys 7 enter 8000 "$host_choice" 8500:esc)" "$(keys 8 x 8000 "$guest_choice")"
check delayed escape "" "the other player ended the game"
echo "online games: passed"
