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
# The player's own settings file is not the test's.
export XDG_CONFIG_HOME=$work/config
trap 'rm -rf "$work"' EXIT

# An X display that no server holds, as when the game lost its Xvfb.
unreached=900
while [[ -e /tmp/.X11-unix/X$unreached || -e /tmp/.X$unreached-lock ]]; do ((++unreached)); done

# The game started with the environment $1 (an env argument list); its
# message must match the pattern $2.
no_display() {
    local status=0
    read -ra environment <<<"$1"
    (cd "$work" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "${environment[@]}" timeout -k 5 30 "$game") \
        >"$work/out" 2>"$work/err" </dev/null || status=$?
    ((status != 124 && status != 137)) || fail "$1: the game waited without a display"
    ((status == 1)) || fail "$1: the game ended with status $status, expected 1: $(cat "$work/err")"
    grep -q "^quendrafel: no display: .*$2" "$work/err" || fail "$1: no 'no display' message saying '$2': $(cat "$work/err")"
    [[ ! -s $work/out ]] || fail "$1: the game wrote to standard output: $(cat "$work/out")"
    # It stops before it reads or makes any file.
    [[ -z $(ls -A "$work" | grep -v '^out$\|^err$') ]] || fail "$1: the game touched its folder: $(ls -A "$work")"
}
no_display "-u DISPLAY" "(neither DISPLAY nor WAYLAND_DISPLAY is set; SDL: "
no_display "DISPLAY=:$unreached" "(DISPLAY=:$unreached is set, but SDL reached no display there; SDL: "
echo "no display: passed"
