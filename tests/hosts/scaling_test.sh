#!/usr/bin/env bash
# The window's scaling on the usual screens (Xvfb at 1366 x 768 and 1920 x
# 1080), the window as large as the screen: whole, the largest whole scale,
# every pixel a pure square; fit, the largest 4:3 size, every screen pixel a
# whole pixel or more inside its game pixel that game pixel's (only the edges
# smoothed); black around. (Full screen needs a window manager, which
# Xvfb has not; a window of the screen's size is drawn alike.)
#
#   scaling_test.sh PROBE
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
probe=${1:?usage: scaling_test.sh PROBE}
need_tools "apt-get install xvfb xdotool x11-apps imagemagick" Xvfb xdotool xwd convert python3 timeout
stop_signal=TERM
begin_window_run

for screen in 1366x768 1920x1080; do
    start_xvfb "$work" "$screen"
    for scaling in whole fit; do
        out=$work/$screen-$scaling.out
        timeout -k 5 60 "$probe" --settings "scaling = $scaling" >"$out" 2>"$out.err" &
        game_pid=$!
        eventually grep -qx ready "$out" || fail "the probe never got ready: $(cat "$out.err")"
        wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quendrafel$' | head -n 1)
        [[ -n $wid ]] || fail "no window named Quendrafel"
        timeout 10 xdotool windowmove --sync "$wid" 0 0
        timeout 10 xdotool windowsize --sync "$wid" "${screen%x*}" "${screen#*x}"
        checked=
        for _ in $(seq 40); do
            eval "$(xdotool getwindowgeometry --shell "$wid")"
            if [[ ${WIDTH}x$HEIGHT == "$screen" ]] && capture &&
                python3 - "$work/capture.gray" "$WIDTH" "$HEIGHT" "$scaling" "$out" >"$work/check.log" 2>&1 <<'PY'; then
import sys
capture, width, height, scaling, described = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
seen = open(capture, "rb").read()
if len(seen) != width * height:
    sys.exit(f"the capture has {len(seen)} pixels, the window {width} x {height}")
bits = bytes.fromhex(next(line for line in open(described) if line.startswith("bits "))[5:].strip())
game = lambda x, y: 255 if bits[y * 80 + x // 8] >> (7 - x % 8) & 1 else 0
if scaling == "whole":
    scale = max(1, min(width // 640, height // 480))
    w, h = 640 * scale, 480 * scale
else:
    blocks = min(width // 4, height // 3)
    w, h = 4 * blocks, 3 * blocks
left, top = (width - w) // 2, (height - h) // 2
s = w / 640
def inside(at):
    part = (at + 0.5) / s
    return min(part - int(part), int(part) + 1 - part) * s >= 1
wrong = grey = outside = 0
for y in range(height):
    row = seen[y * width:(y + 1) * width]
    for x in range(width):
        value = row[x]
        if not (left <= x < left + w and top <= y < top + h):
            outside += value != 0
            continue
        grey += 16 < value < 239
        gx, gy = x - left, y - top
        if scaling == "whole" or (inside(gx) and inside(gy)):
            wrong += abs(value - game(int((gx + 0.5) / s), int((gy + 0.5) / s))) > (0 if scaling == "whole" else 16)
print(f"{w} x {h} at {left}, {top}: {wrong} pixels not their game pixel's, {grey} grey, {outside} lit outside")
sys.exit(1 if wrong or outside or (scaling == "whole" and grey) else 0)
PY
                checked=yes
                break
            fi
            sleep 0.25
        done
        [[ -n $checked ]] || fail "$scaling scaling at $screen: ${WIDTH}x$HEIGHT, $(tail -n 3 "$work/check.log")"
        echo "$scaling scaling at $screen: $(cat "$work/check.log")"
        kill -TERM "$game_pid"
        wait "$game_pid" || true
        game_pid=
    done
    kill "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null || true
done
echo "scaling test passed"
