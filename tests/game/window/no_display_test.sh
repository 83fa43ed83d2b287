#!/usr/bin/env bash
# The game started where there is no display: it must say so and stop at
# once with status 1, not wait for ever in a window that no one can see.
#
#   no_display_test.sh GAME
set -euo pipefail
game=${1:?usage: no_display_test.sh GAME}
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
[[ -x $game ]] || fail "no game program at $game"
game=$(realpath "$game")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
(cd "$work" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout -k 5 30 "$game") \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
((status != 124 && status != 137)) || fail "the game waited without a display"
((status == 1)) || fail "the game ended with status $status, expected 1: $(cat "$work/err")"
grep -q '^quendrafel: no display: ' "$work/err" || fail "no 'no display' message: $(cat "$work/err")"
[[ ! -s $work/out ]] || fail "the game wrote to standard output: $(cat "$work/out")"
# It stops before it reads or makes any file.
[[ -z $(ls -A "$work" | grep -v '^out$\|^err$') ]] || fail "the game touched its folder: $(ls -A "$work")"
echo "no display: passed"
