#!/usr/bin/env bash
# Whole online games with packets lost: in a network namespace of its own
# (loopback only), nftables drops a share of the packets to and from the
# server's port, both ways; the server and both games run inside it. TCP
# sends the lost ones again, so frames wait but never differ: both demos
# must be byte for byte the same and each must replay as recorded.
#   online_loss_test.sh SERVER PROBE GAME MAKER GAME_FOLDER
# Exits 77 (skipped) where the machine makes no network namespace.
set -euo pipefail
PATH=$PATH:/usr/sbin:/sbin
here=$(cd "$(dirname "$0")" && pwd)
source "$here/net_namespace.sh"
in_own_network "$0" "$@"

server_bin=$1 probe=$2 game=$3 maker=$4 game_folder=$5
work=$(mktemp -d "${TMPDIR:-/tmp}/quendrafel-loss-test-XXXXXX")
cleanup() {
    stop_server
    [[ -n ${KEEP_WORK:-} ]] || rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$here/online_game_lib.sh"

host_choice="up down left right up down left right p q"
guest_choice="up down left right s x c z"

start_server
for percent in 2 5; do
    lose_packets "$port" "$((percent * 10))"
    retransmitted_before=$(tcp_retransmitted)
    name=lost_$percent
    play "$name" "$(keys $((20 + percent)) enter 8000 "$host_choice" 8500:esc)" \
        "$(keys $((30 + percent)) x 8000 "$guest_choice")"
    check "$name" escape "" "the other player ended the game"
    dropped=$(packets_dropped)
    ((dropped > 0)) || fail "$name: nftables dropped no packet: $(nft list ruleset)"
    echo "$name: $percent % lost: $dropped packets dropped, $(($(tcp_retransmitted) - retransmitted_before)) segments sent again"
done
echo "online games with lost packets: passed"
