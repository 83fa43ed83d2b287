# The whole-game tests' and figures' helpers, sourced: a server, a player's
# scripted keys, one game of two probes, and its check. The caller sets
# server_bin, probe, game, maker, game_folder and work, and defines fail.

server_pid=
start_server() {
    [[ -n $server_pid ]] && { kill "$server_pid"; wait "$server_pid" 2>/dev/null || true; }
    "$server_bin" --address 127.0.0.1 --port 0 "$@" >"$work/server.out" 2>&1 &
    server_pid=$!
    for _ in $(seq 100); do
        port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$work/server.out" | head -1)
        [[ -n $port ]] && return
        sleep 0.05
    done
    fail "the server did not start: $(cat "$work/server.out")"
}

stop_server() {
    if [[ -n $server_pid ]]; then
        { kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null; } || true
        server_pid=
    fi
    return 0
}

# A player's keys: steering every 60 to 500 ms, now and then a pause, from
# the given first key on; a seeded list, so a failure can be run again.
#   keys SEED FIRST_KEY UNTIL_MS "CHOICES" [MS:KEY...]
keys() {
    python3 - "$@" <<'PY'
import random, sys
seed, first, until, choice = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), sys.argv[4].split()
r = random.Random(seed)
t, out = 300 + seed % 200, []
out.append(f"{t}:{first}")
while t < until:
    t += r.randint(60, 500)
    out.append(f"{t}:{r.choice(choice)}")
print(",".join(out + sys.argv[5:]))
PY
}

# play NAME HOST_KEYS GUEST_KEYS [PROBE OPTIONS FOR THE HOST...]: one game;
# leaves NAME.host.demo, NAME.guest.demo and each side's lines in NAME.*.out.
# With watch=SECONDS set, a watcher comes that long after the guest and
# leaves NAME.watcher.demo; guest_options go to the guest's probe. (The room
# may take seconds to open where packets are lost: each lost SYN costs one.)
# With ends_in_error set, a game's error status is what the caller expects.
play() {
    local name=$1 host_keys=$2 guest_keys=$3
    shift 3
    rm -rf "${work:?}/$name" && mkdir "$work/$name"
    cp "$game_folder"/* "$work/$name/"
    local code_file="$work/$name.code"
    "$probe" --server "ws://127.0.0.1:$port/" --host "$work/$name" --record "$work/$name.host.demo" \
        --code-to "$code_file" --keys "$host_keys" "$@" >"$work/$name.host.out" 2>&1 &
    local host_pid=$!
    for _ in $(seq 600); do
        [[ -f $code_file ]] && break
        sleep 0.05
    done
    [[ -f $code_file ]] || fail "$name: the host got no room: $(cat "$work/$name.host.out")"
    timeout 120 ${guest_wrapper:-} "$probe" --server "ws://127.0.0.1:$port/" --join "$(cat "$code_file")" \
        --record "$work/$name.guest.demo" --keys "$guest_keys" ${guest_options:-} >"$work/$name.guest.out" 2>&1 &
    local guest_pid=$!
    if [[ -n ${watch:-} ]]; then
        sleep "$watch"
        timeout 120 "$probe" --server "ws://127.0.0.1:$port/" --watch "$(cat "$code_file")" \
            --record "$work/$name.watcher.demo" >"$work/$name.watcher.out" 2>&1 ||
            fail "$name: the watcher failed: $(cat "$work/$name.watcher.out")"
    fi
    wait "$guest_pid" || [[ -n ${ends_in_error:-} ]] || fail "$name: the guest failed: $(cat "$work/$name.guest.out")"
    wait "$host_pid" || [[ -n ${ends_in_error:-} ]] || fail "$name: the host failed: $(cat "$work/$name.host.out")"
}

# Both demos the same, each replaying as recorded in both replayers, the end
# as expected, and the words each side was told.
check() {
    local name=$1 end=$2 host_words=$3 guest_words=$4
    cmp "$work/$name.host.demo" "$work/$name.guest.demo" ||
        fail "$name: the two demos differ: $(diff "$work/$name.host.demo" "$work/$name.guest.demo" | head -5)"
    grep -q "^end $end " "$work/$name.host.demo" || fail "$name: the game did not end $end: $(grep ^end "$work/$name.host.demo")"
    for side in host guest; do
        "$maker" replay "$work/$name.$side.demo" --folder "$work/$name" >"$work/$name.$side.replay" ||
            fail "$name: quendrafel-maker replay of the $side's demo: $(cat "$work/$name.$side.replay")"
        grep -q "^replay: as recorded" "$work/$name.$side.replay" || fail "$name: $(cat "$work/$name.$side.replay")"
    done
    (cd "$work/$name" && SDL_VIDEODRIVER=dummy timeout 120 "$game" --replay "$work/$name.guest.demo" --fast) \
        >"$work/$name.window.replay" 2>&1 || fail "$name: quendrafel --replay: $(cat "$work/$name.window.replay")"
    grep -q ": as recorded" "$work/$name.window.replay" || fail "$name: $(cat "$work/$name.window.replay")"
    for side in host guest; do
        local words=$host_words
        [[ $side == guest ]] && words=$guest_words
        if [[ -n $words ]]; then
            grep -qx "$words" "$work/$name.$side.out" || fail "$name: the $side was not told '$words': $(cat "$work/$name.$side.out")"
        fi
    done
    echo "$name: $(grep -c '^[0-9]' "$work/$name.host.demo") reads with keys, both demos alike, replayed as recorded"
    grep -h "^figures:" "$work/$name.host.out" "$work/$name.guest.out" || true
}
