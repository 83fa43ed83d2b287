#!/usr/bin/env bash
# Desyncs across the impairment table: GAMES short whole games (two probes,
# the real game, net host and WebSocket, through the real server), spread over
# one-way delays of 0, 25, 75 and 150 ms, jitter of 0 and 30 ms (the server's
# seeded test option) and 0 and 2 % of the packets lost each way (nftables),
# each of the 16 cells in a network namespace of its own, PARALLEL games at
# once in each. Both players steer, pause and resume from seeded random keys;
# the host ends each game with Escape (twice: the first may end a pause
# instead). A game desyncs when either side says
# the two games differ, the two demos differ, or either demo does not replay
# as recorded (quendrafel-maker replay). First one game with one key twisted
# on the guest's side (the probe's --twist-read) must be caught as a desync.
#   bench/online/desync_figures.sh BUILD_DIR [GAMES] [PARALLEL] [SECONDS]
set -euo pipefail
PATH=$PATH:/usr/sbin:/sbin
here=$(cd "$(dirname "$0")" && pwd)
tests=$here/../../tests/net
source "$tests/net_namespace.sh"

host_choice="up down left right up down left right p q"
guest_choice="up down left right s x c z"

# verdict NAME: "alike", or "desync: why".
verdict() {
    local name=$1 side
    for side in host guest; do
        if grep -q "^the two games differ" "$work/$name.$side.out"; then
            echo "desync: the $side says $(grep -m1 "^the two games differ" "$work/$name.$side.out")"
            return
        fi
    done
    cmp -s "$work/$name.host.demo" "$work/$name.guest.demo" || { echo "desync: the two demos differ"; return; }
    for side in host guest; do
        "$maker" replay "$work/$name.$side.demo" --folder "$work/$name" 2>&1 | grep -q "^replay: as recorded" ||
            { echo "desync: the $side's demo does not replay as recorded"; return; }
    done
    echo alike
}

setup_cell() {
    build=$1
    server_bin=$build/server/quendrafel-server probe=$build/tests/online_game_probe
    game=$build/quendrafel maker=$build/tools/quendrafel-maker game_folder=$here/../../tests/demos/game
    work=$(mktemp -d "${TMPDIR:-/tmp}/quendrafel-desync-figures-XXXXXX")
    trap 'stop_server; [[ -n ${KEEP_WORK:-} ]] || rm -rf "$work"' EXIT
    fail() { echo "FAIL: $*" >&2; exit 1; }
    source "$tests/online_game_lib.sh"
}

# One key more on the guest's side at read 40, as a bug would: the check
# must call it a desync.
if [[ ${1:-} == --twisted ]]; then
    in_own_network "$0" "$@"
    setup_cell "$2"
    start_server
    guest_options="--twist-read 40" play twisted "$(keys 13 enter 6000 "$host_choice" 6500:esc)" \
        "$(keys 14 x 6000 "$guest_choice")"
    found=$(verdict twisted)
    echo "the twisted game: $found"
    [[ $found == desync* ]]
    exit
fi

if [[ ${1:-} == --cell ]]; then
    in_own_network "$0" "$@"
    cell=$2 delay_ms=$3 jitter_ms=$4 per_mille=$5 games=$6 parallel=$7 seconds=$8
    setup_cell "$9"
    start_server --test-delay-ms "$delay_ms" --test-jitter-ms "$jitter_ms" --test-seed "$((cell + 1))"
    lose_packets "$port" "$per_mille"
    until_ms=$((seconds * 1000))
    one_game() {
        local g=$1 seed=$((cell * 10000 + $1 * 2))
        if (play "g$g" "$(keys "$seed" enter "$until_ms" "$host_choice" "$((until_ms + 500)):esc" "$((until_ms + 750)):esc")" \
            "$(keys $((seed + 1)) x "$until_ms" "$guest_choice")") >"$work/g$g.play" 2>&1; then
            verdict "g$g" >"$work/g$g.verdict"
        else
            echo "failed: $(tail -1 "$work/g$g.play")" >"$work/g$g.verdict"
        fi
        rm -rf "${work:?}/g$g" "$work"/g"$g".*.demo
    }
    for g in $(seq "$games"); do
        while (($(jobs -rp | wc -l) > parallel)); do sleep 0.2; done  # the server is one of the jobs
        one_game "$g" &
    done
    while (($(jobs -rp | wc -l) > 1)); do sleep 0.2; done
    alike=$(cat "$work"/*.verdict | grep -c '^alike$' || true)
    desyncs=$(cat "$work"/*.verdict | grep -c '^desync' || true)
    failed=$(cat "$work"/*.verdict | grep -c '^failed' || true)
    held=$(cat "$work"/g*.host.out | awk '/^figures: .* frames,/ { f += $2; h += $4 } END { printf "%d of %d frames held", h, f }')
    printf "delay %3d ms, jitter %2d ms, loss %.0f %%: %3d games, %3d alike, %d desyncs, %d failed; %s\n" \
        "$delay_ms" "$jitter_ms" "$((per_mille / 10))" "$games" "$alike" "$desyncs" "$failed" "$held"
    grep -h -v '^alike$' "$work"/*.verdict | sed 's/^/    /' || true
    exit 0
fi

build=$(cd "${1:?usage: desync_figures.sh BUILD_DIR [GAMES] [PARALLEL] [SECONDS]}" && pwd)
total=${2:-1000}
parallel=${3:-2}
seconds=${4:-4}
[[ -x $build/tests/online_game_probe && -x $build/server/quendrafel-server ]] ||
    { echo "build $build first (the probe and the server)" >&2; exit 1; }
began=$(date +%s)

bash "$0" --twisted "$build" || { echo "the check missed the twisted game's desync" >&2; exit 1; }

cells=()
for delay_ms in 0 25 75 150; do
    for jitter_ms in 0 30; do
        for per_mille in 0 20; do
            cells+=("$delay_ms $jitter_ms $per_mille")
        done
    done
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
pids=()
for c in "${!cells[@]}"; do
    # The games spread evenly, the first cells taking one more where they do not divide.
    games=$((total / ${#cells[@]} + (c < total % ${#cells[@]} ? 1 : 0)))
    read -r delay_ms jitter_ms per_mille <<<"${cells[$c]}"
    bash "$0" --cell "$c" "$delay_ms" "$jitter_ms" "$per_mille" "$games" "$parallel" "$seconds" "$build" \
        >"$out/$c" 2>&1 &
    pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
for c in "${!cells[@]}"; do cat "$out/$c"; done
cat "$out"/* | awk '/ games, / { games += $10; alike += $12; desyncs += $14; failed += $16 }
    END { printf "in all: %d games, %d alike, %d desyncs, %d failed\n", games, alike, desyncs, failed }'
echo "took $(($(date +%s) - began)) s"
exit $status
