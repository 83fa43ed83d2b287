#!/usr/bin/env bash
# Online play's frames held for lost packets: for each loss (0, 0.5, 2 and
# 5 % of the packets to and from the server's port, each way, dropped by
# nftables), a network namespace of its own with a server and GAMES whole
# games of two probes (the real game, net host and WebSocket) played at once,
# SECONDS of steering each. A frame is held when its read finds the other
# machine's half of its keys not yet there at its deadline (the probe counts
# them). Prints one line per loss; both demos of every game must be alike.
#   bench/online/loss_figures.sh BUILD_DIR [SECONDS] [GAMES]
set -euo pipefail
PATH=$PATH:/usr/sbin:/sbin
here=$(cd "$(dirname "$0")" && pwd)
tests=$here/../../tests/net
source "$tests/net_namespace.sh"

if [[ ${1:-} == --one-loss ]]; then
    in_own_network "$0" "$@"
    per_mille=$2 build=$3 seconds=$4 games=$5
    server_bin=$build/server/quendrafel-server probe=$build/tests/online_game_probe
    game=$build/quendrafel maker=$build/tools/quendrafel-maker game_folder=$here/../../tests/demos/game
    work=$(mktemp -d "${TMPDIR:-/tmp}/quendrafel-loss-figures-XXXXXX")
    trap 'stop_server; rm -rf "$work"' EXIT
    fail() { echo "FAIL: $*" >&2; exit 1; }
    source "$tests/online_game_lib.sh"
    start_server
    lose_packets "$port" "$per_mille"
    until_ms=$((seconds * 1000))
    for g in $(seq "$games"); do
        (
            seed=$((per_mille * 100 + g * 2))
            play "g$g" "$(keys "$seed" enter "$until_ms" "up down left right" "$((until_ms + 500)):esc")" \
                "$(keys $((seed + 1)) x "$until_ms" "up down left right s x c z")"
            cmp -s "$work/g$g.host.demo" "$work/g$g.guest.demo" || fail "game $g: the two demos differ"
        ) &
    done
    failed=0
    for job in $(jobs -p); do
        [[ $job == "$server_pid" ]] && continue
        wait "$job" || failed=1
    done
    ((failed == 0)) || exit 1
    # Per side: seconds of play, frames, frames held, ms held.
    cat "$work"/g*.out | awk -v per_mille="$per_mille" -v dropped="$(packets_dropped)" '
        /^figures: .* s of play/ { seconds += $2; sides++ }
        /^figures: .* frames,/ { frames += $2; held += $4; held_ms += $9 }
        END {
            minutes = seconds / 60
            printf "%.1f %% lost: %d sides, %.1f min of play, %d frames, %d held (%.2f %%): %.1f frames held a minute, %.0f ms each on average; %d packets dropped\n",
                   per_mille / 10, sides, minutes, frames, held, 100 * held / frames, held / minutes,
                   held ? held_ms / held : 0, dropped
        }'
    exit 0
fi

build=$(cd "${1:?usage: loss_figures.sh BUILD_DIR [SECONDS] [GAMES]}" && pwd)
seconds=${2:-60}
games=${3:-5}
[[ -x $build/tests/online_game_probe && -x $build/server/quendrafel-server ]] ||
    { echo "build $build first (the probe and the server)" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
pids=()
for per_mille in 0 5 20 50; do
    bash "$0" --one-loss "$per_mille" "$build" "$seconds" "$games" >"$out/$per_mille" 2>&1 &
    pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
for per_mille in 0 5 20 50; do cat "$out/$per_mille"; done
exit $status
