#!/usr/bin/env bash
# The window on a real X server (Xvfb, 1280 x 1024): its size, the picture it
# shows pixel for pixel, the keys it delivers and how it ends.
#
#   window_test.sh PROBE                  the test
#   window_test.sh PROBE --pause-cpu S    prints the CPU use of S seconds of pause
#
# Missing tools fail the test: a window test that cannot run has not passed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"

probe=${1:?usage: window_test.sh PROBE [--pause-cpu SECONDS]}
pause_seconds=
if [[ ${2:-} == --pause-cpu ]]; then
    pause_seconds=${3:?--pause-cpu needs seconds}
fi

readonly screen_w=1280 screen_h=1024
need_tools "apt-get install xvfb xdotool x11-apps x11-xkb-utils imagemagick" Xvfb xdotool xwd convert od awk timeout setxkbmap
[[ -x $probe ]] || fail "no probe program at $probe"

# The probe stands in for the game; under timeout it wants a signal that
# timeout passes on.
stop_signal=TERM
begin_window_run
start_xvfb "$work" "${screen_w}x${screen_h}"

# Starts the probe in the background; its standard output goes to $1.
start_probe() {
    local out=$1
    shift
    : >"$out"
    timeout -k 5 60 "$probe" "$@" >"$out" 2>"$out.err" &
    game_pid=$!
}

# Waits until file $1 has at least $2 lines.
wait_for_lines() {
    local file=$1 count=$2
    for _ in $(seq 200); do
        (($(wc -l <"$file") >= count)) && return 0
        kill -0 "$game_pid" 2>/dev/null || break
        sleep 0.05
    done
    (($(wc -l <"$file") >= count)) || fail "expected $count lines from the probe, got: $(cat "$file" "$file.err")"
}

wait_for_ready() {
    for _ in $(seq 200); do
        grep -qx ready "$1" && return 0
        kill -0 "$game_pid" 2>/dev/null || fail "the probe ended early: $(cat "$1" "$1.err")"
        sleep 0.05
    done
    fail "the probe never got ready"
}

# Ends the probe's run: checks its exit status is $1.
expect_probe_status() {
    local want=$1 status=0
    wait "$game_pid" || status=$?
    game_pid=
    ((status == want)) || fail "the probe exited with status $status, expected $want"
}

if [[ -n $pause_seconds ]]; then
    start_probe "$work/pause.out" --pause "$pause_seconds"
    wait_for_ready "$work/pause.out"
    expect_probe_status 0
    grep '^pause ' "$work/pause.out"
    exit 0
fi

out=$work/probe.out
start_probe "$out"
wait_for_ready "$out"
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quendrafel$' | head -n 1)
[[ -n $wid ]] || fail "no window named Quendrafel"

# The largest whole scale that fits the screen: 2 for 1280 x 1024.
scale=$((screen_w / 640 < screen_h / 480 ? screen_w / 640 : screen_h / 480))
reported=$(awk '$1 == "scale" { print $2 }' "$out")
((reported == scale)) || fail "the probe opened at scale $reported, expected $scale"
eval "$(xdotool getwindowgeometry --shell "$wid")"
((WIDTH == 640 * scale && HEIGHT == 480 * scale)) ||
    fail "window is ${WIDTH}x${HEIGHT}, expected $((640 * scale))x$((480 * scale))"

# Every sampled pixel must be an unblurred square of its colour at the given
# scale and offset, the window pure black and white, and the white area
# exactly the picture's pixels 1 times scale squared.
check_capture() {
    local at_scale=$1 left=$2 top=$3
    capture || return 1
    (($(stat -c %s "$work/capture.gray") == WIDTH * HEIGHT)) || return 1
    od -An -v -tu1 -w"$WIDTH" "$work/capture.gray" |
        awk -v scale="$at_scale" -v left="$left" -v top="$top" -v described="$out" '
            BEGIN {
                while ((getline line < described) > 0) {
                    split(line, f, " ")
                    if (f[1] == "pixel") { n++; sx[n] = f[2]; sy[n] = f[3]; sv[n] = f[4] * 255 }
                    if (f[1] == "ones") ones = f[2]
                }
            }
            {
                row[NR - 1] = $0
                for (i = 1; i <= NF; i++) {
                    if ($i == 255) white++
                    else if ($i != 0) grey++
                }
            }
            END {
                bad = 0
                for (k = 1; k <= n; k++) {
                    for (dy = 0; dy < scale; dy++) {
                        split(row[top + sy[k] * scale + dy], r, " ")
                        for (dx = 0; dx < scale; dx++) {
                            v = r[left + sx[k] * scale + dx + 1]
                            if (v != sv[k]) {
                                if (bad++ < 5) printf "pixel %d %d: window shows %d, expected %d\n", sx[k], sy[k], v, sv[k]
                            }
                        }
                    }
                }
                if (grey > 0) { print grey " grey pixels: the picture is not crisp"; bad++ }
                if (white != ones * scale * scale) { print white " white pixels, expected " ones * scale * scale; bad++ }
                if (n < 100) { print "only " n " samples described"; bad++ }
                exit bad > 0
            }' >"$work/check.log"
}

# Retries: a frame may still be on its way to the server.
expect_picture() {
    local what=$1
    shift
    for _ in $(seq 20); do
        check_capture "$@" && return 0
        sleep 0.25
    done
    fail "the window does not show the picture $what: $(cat "$work/check.log")"
}

expect_picture "at the start" "$scale" 0 0

# Resized by hand, the window shows the picture again by itself: at the
# largest whole scale that fits, centred between black borders.
timeout 10 xdotool windowsize --sync "$wid" 1000 800
eval "$(xdotool getwindowgeometry --shell "$wid")"
((WIDTH == 1000 && HEIGHT == 800)) || fail "window did not take the size 1000x800 (${WIDTH}x${HEIGHT})"
expect_picture "after a resize" 1 $(((1000 - 640) / 2)) $(((800 - 480) / 2))

# Another client may resize the window to anything: beyond what the screens
# hold it goes back to a size that fits them, and the picture comes again.
timeout 10 xdotool windowsize "$wid" 40000 40000
sleep 1
kill -0 "$game_pid" 2>/dev/null || fail "a window resized to 40000x40000 ended the probe: $(cat "$out.err")"
eval "$(xdotool getwindowgeometry --shell "$wid")"
((WIDTH <= screen_w && HEIGHT <= screen_h)) || fail "the window kept the size ${WIDTH}x${HEIGHT}"
timeout 10 xdotool windowsize --sync "$wid" 1000 800
eval "$(xdotool getwindowgeometry --shell "$wid")"
expect_picture "after a resize beyond the screen" 1 $(((1000 - 640) / 2)) $(((800 - 480) / 2))

timeout 10 xdotool windowfocus --sync "$wid" || fail "could not focus the window"

# Sends each of sends' keys ("xdotool command|line") and checks the probe's
# next line of $out for it; sets line to the last line read. $1 goes before
# a failure's message. An action of several commands (split at ";") gives
# one line: a key that gives nothing (Alt+Enter, Ctrl+Shift+1) is followed
# by one that does.
send_keys() {
    local send action expected got
    line=$keys_before
    for send in "${sends[@]}"; do
        action=${send%%|*}
        expected=${send#*|}
        local command
        IFS=';' read -ra commands <<<"$action"
        for command in "${commands[@]}"; do
            # shellcheck disable=SC2086  # "key Right" is the command and its key
            timeout 10 xdotool $command
        done
        line=$((line + 1))
        wait_for_lines "$out" "$line"
        got=$(sed -n "${line}p" "$out")
        [[ $got == "$expected" ]] || fail "${1}after '$action' the probe printed '$got', expected '$expected'"
    done
}

# Each key and the line the probe must print for it; Alt+Enter is the
# window's and gives nothing, so the "b" after it is the next line. With Ctrl
# or Alt the PC's own codes come, not the plain key's text; the keypad with
# NumLock off (as Xvfb starts) gives the cursor keys.
keys_before=$(wc -l <"$out")
sends=(
    "key Right|0 77"
    "type a|97"
    "type A|65"
    "type ä|132"
    "key ctrl+c|3"
    "key Return|13"
    "key F1|0 59"
    "key alt+Return;type b|98"
    "key alt+c|0 46"
    "key ctrl+Left|0 115"
    "key KP_Left|0 75"
    "key KP_Home|0 71"
    "key ctrl+2|0 3"
    "key alt+shift+1|0 120"
    "key ctrl+shift+1;type b|98"
    "key alt+shift+6|0 125"
    "key alt+shift+bracketleft|0 26"
    "key alt+shift+slash|0 53"
    "key ctrl+shift+apostrophe;type b|98"
    "key ctrl+shift+equal;type b|98"
    "key ctrl+KP_Divide|0 149"
    "key alt+KP_Multiply|0 55"
    "key ctrl+KP_Subtract|0 142"
    "key alt+KP_Add|0 78"
    "key Num_Lock;key alt+KP_8;type b|98"
    "key ctrl+KP_Decimal|0 147"
    "key Num_Lock;key Escape|27"
)
send_keys ""
expect_probe_status 0
(($(wc -l <"$out") == line)) || fail "the probe printed more than the keys sent: $(tail -n +"$keys_before" "$out")"

# A German layout: letters go by the layout's letter (Alt+Z is Alt+Z where
# the German Z sits), AltGr's characters come as typed, and a key with a
# letter beyond ASCII has its place's code with Alt.
setxkbmap -display "$DISPLAY" de
out=$work/german.out
start_probe "$out"
wait_for_ready "$out"
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quendrafel$' | head -n 1)
timeout 10 xdotool windowfocus --sync "$wid" || fail "could not focus the window"
keys_before=$(wc -l <"$out")
sends=(
    "type z|122"
    "key alt+z|0 44"
    "key ctrl+y|25"
    "key ISO_Level3_Shift+q|64"
    "type ö|148"
    "key alt+odiaeresis|0 39"
    "key Escape|27"
)
send_keys "German layout: "
expect_probe_status 0
setxkbmap -display "$DISPLAY" us

# A key held down repeats as on a PC, slower than the game takes keys: after
# Right held for 9 s (X's own repeat left as it is) the next key is read
# within two frames of its press, and Right came about 10.9 times a second
# after half a second.
out=$work/hold.out
start_probe "$out" --game-pace
wait_for_ready "$out"
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quendrafel$' | head -n 1)
timeout 10 xdotool windowfocus --sync "$wid" || fail "could not focus the window"
timeout 10 xdotool keydown Right
sleep 9
timeout 10 xdotool keyup Right
sent_ms=$(date +%s%3N)
timeout 10 xdotool key Up
for _ in $(seq 100); do
    grep -q '^0 72 at ' "$out" && break
    sleep 0.05
done
read_ms=$(awk '$1 == 0 && $2 == 72 { print $4; exit }' "$out")
[[ -n $read_ms ]] || fail "Up after a held Right never arrived: $(tail -n 5 "$out")"
rights=$(grep -c '^0 77 at ' "$out")
# 2 frames of the game: 2 x 2 ticks of 54.9 ms.
((read_ms - sent_ms <= 220)) || fail "Up after Right held for 9 s was read $((read_ms - sent_ms)) ms after its press"
((rights >= 85 && rights <= 100)) || fail "Right held for 9 s gave $rights keys, expected about 93"
echo "Right held for 9 s gave $rights keys; Up was read $((read_ms - sent_ms)) ms after its press"

timeout 10 xdotool key Escape
expect_probe_status 0

# A picture that cannot be saved is told in the title for a few seconds (a
# double-clicked game has no terminal), and F12 gives the game no key. The
# title comes back by itself while the game waits for a key, as at the
# intermission, with no other event to wake it.
out=$work/wait.out
# A pictures folder that cannot be made.
export XDG_PICTURES_DIR=/proc/quendrafel-pictures
start_probe "$out" --key-wait
unset XDG_PICTURES_DIR
wait_for_ready "$out"
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quendrafel$' | head -n 1)
timeout 10 xdotool windowfocus --sync "$wid" || fail "could not focus the window"
keys_before=$(wc -l <"$out")
timeout 10 xdotool key F12
timeout 10 xdotool search --sync --name '^Quendrafel: the picture was not saved: ' >/dev/null ||
    fail "the title did not say that the picture was not saved: $(cat "$out.err")"
timeout 15 xdotool search --sync --name '^Quendrafel$' >/dev/null ||
    fail "the title did not come back during a key wait"
timeout 10 xdotool key Escape
expect_probe_status 0
got=$(tail -n +"$((keys_before + 1))" "$out")
[[ $got == 27 ]] || fail "F12 gave the game a key: after F12 and Escape the probe printed '$got'"

# SIGTERM reaches the game as a quit, which ends it normally.
start_probe "$work/term.out"
wait_for_ready "$work/term.out"
timeout 20 xdotool search --sync --onlyvisible --name '^Quendrafel$' >/dev/null
kill -TERM "$game_pid"
expect_probe_status 0

echo "window test passed at scale $scale"
