# Sourced by the scripts that drive the real window. start_xvfb WORK SIZE
# starts a virtual X server of SIZE (WxH) and points SDL at it; it sets
# xvfb_pid for the cleanup and calls fail on trouble.
xvfb_support_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
start_xvfb() {
    local work=$1 size=$2
    # Xvfb picks a free display itself and writes its number to the given fd,
    # so parallel runs and the developer's own display never collide.
    # -noreset: the server must not reset when one run's last client leaves
    # while the next run connects.
    # The last server's number goes first: the redirection below empties the
    # file only once the new server's shell has forked, and until then the
    # wait would read the old number.
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [[ -s $work/display ]] && break
        kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
        sleep 0.1
    done
    [[ -s $work/display ]] || fail "Xvfb gave no display number"
    export DISPLAY=":$(tr -d '\n' <"$work/display")"
    unset WAYLAND_DISPLAY
    export SDL_VIDEODRIVER=x11
    # Typed characters beyond ASCII need a UTF-8 locale in the X input method.
    export LC_ALL=C.UTF-8
    # In a sanitizer build: what the desktop's libraries keep is not a leak of
    # the game's.
    export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$xvfb_support_dir/lsan_suppressions.txt
}

# What the window scripts share besides the server. A script that wants its
# own fail (another prefix) defines it before sourcing this.
declare -F fail >/dev/null || fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# need_tools HINT TOOL...: fails on the first tool not on PATH, with HINT on
# how to install it.
need_tools() {
    local hint=$1 tool
    shift
    for tool in "$@"; do
        command -v "$tool" >/dev/null || fail "$tool is not installed${hint:+ ($hint)}"
    done
}

# begin_window_run makes the scratch folder $work, where XDG_CONFIG_HOME
# points (no settings file); on exit the program in $game_pid (sent
# $stop_signal, KILL unless set), the X server and $work go.
begin_window_run() {
    work=$(mktemp -d)
    xvfb_pid=
    game_pid=
    trap end_window_run EXIT
    # The player's own settings file (moved keys, fit scaling) is not the test's.
    export XDG_CONFIG_HOME=$work/config
}
end_window_run() {
    if [[ -n $game_pid ]]; then kill "-${stop_signal:-KILL}" "$game_pid" 2>/dev/null || true; fi
    if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    wait 2>/dev/null || true
    rm -rf "$work"
}

# Names, kinds, sizes, times and contents of everything under $1. Under Wine
# the times are not the game's doing: there snapshot_fields leaves them out.
snapshot() {
    (cd "$1" && find . -mindepth 1 -printf "${snapshot_fields:-%P %y %s %T@\n}" | LC_ALL=C sort &&
        find . -type f -exec sha256sum {} + | LC_ALL=C sort -k2)
}

game_running() { kill -0 "$game_pid" 2>/dev/null; }
game_ended() { ! game_running; }

# Runs the command until it succeeds, for $patience seconds at most (20
# unless set); fails at once if the game ends meanwhile, unless that is what
# it waits for. $err is the game's standard error.
eventually() {
    local deadline=$((SECONDS + ${patience:-20}))
    while ((SECONDS < deadline)); do
        "$@" && return 0
        if [[ $1 != game_ended ]] && ! game_running; then
            fail "the game ended while waiting for '$*': $(cat "$err")"
        fi
        sleep 0.2
    done
    "$@"
}

window_open() {
    wid=$(xdotool search --onlyvisible --name '^Quendrafel$' | head -n 1) || true
    [[ -n $wid ]]
}

# Finds the game's window, sets WIDTH and HEIGHT, checks them against $scale
# where the script knows it, and gives the window the keyboard.
find_window() {
    eventually window_open || fail "no window named Quendrafel: $(cat "$err")"
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    if [[ -n ${scale:-} ]]; then
        ((WIDTH == 640 * scale && HEIGHT == 480 * scale)) ||
            fail "window is ${WIDTH}x${HEIGHT}, expected $((640 * scale))x$((480 * scale))"
    fi
    timeout 10 xdotool windowfocus --sync "$wid" || fail "could not focus the window"
}

# The window's picture in $work/capture.gray, 8-bit grey.
capture() {
    xwd -id "$wid" -silent >"$work/capture.xwd" 2>/dev/null &&
        convert "xwd:$work/capture.xwd" -colorspace gray -depth 8 "gray:$work/capture.gray"
}

# Waits for the game to end and checks its exit status is $1 ("nonzero" for
# any failure), that it wrote nothing to standard output ($out) unless
# output_expected is set, and, unless it was to fail, reported no error.
expect_exit() {
    local want=$1 status=0
    eventually game_ended || fail "the game is still running"
    wait "$game_pid" || status=$?
    game_pid=
    if [[ $want == nonzero ]]; then
        ((status != 0)) || fail "the game ended with status 0, expected a failure"
    else
        ((status == want)) || fail "the game ended with status $status, expected $want: $(cat "$err")"
    fi
    [[ -n ${output_expected:-} || ! -s $out ]] || fail "the game wrote to standard output: $(cat "$out")"
    if [[ $want != nonzero ]] && grep -q '^Error ' "$err"; then
        fail "the game reported an error: $(cat "$err")"
    fi
}
