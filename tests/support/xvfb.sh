# Sourced by the scripts that drive the real window. start_xvfb WORK SIZE
# starts a virtual X server of SIZE (WxH) and points SDL at it; it sets
# xvfb_pid for the caller's cleanup and calls the caller's fail on trouble.
xvfb_support_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
start_xvfb() {
    local work=$1 size=$2
    # Xvfb picks a free display itself and writes its number to the given fd,
    # so parallel runs and the developer's own display never collide.
    # -noreset: the server must not reset when one run's last client leaves
    # while the next run connects.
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
