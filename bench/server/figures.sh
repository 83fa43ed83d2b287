#!/usr/bin/env bash
# The game server's figures: one quendrafel-server process (one thread, so
# one core) holding ROOMS rooms of two headless bots on loopback, each player
# sending a frame's INPUT every 110 ms and a PING a second for SECONDS
# seconds; the server's CPU time and resident memory, per room.
#   bench/server/figures.sh BUILD_DIR [ROOMS] [SECONDS]   (a release build)
set -euo pipefail
build=${1:?usage: figures.sh BUILD_DIR [ROOMS] [SECONDS]}
rooms=${2:-1000}
seconds=${3:-30}
server=$build/server/quendrafel-server
bots=$build/bench/server_room_bots
[[ -x $server && -x $bots ]] || { echo "build $server and $bots first" >&2; exit 1; }
ulimit -n "$(ulimit -Hn)"

out=$(mktemp)
"$server" --address 127.0.0.1 --port 0 >"$out" &
pid=$!
trap 'kill $pid 2>/dev/null || true; rm -f "$out"' EXIT
for _ in $(seq 50); do grep -q ' port ' "$out" && break; sleep 0.1; done
port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$out")
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
"$bots" "$port" "$rooms" "$seconds" &
bots_pid=$!
# The first seconds fill the rooms; the rest is the steady load.
sleep 5
before=$(cpu)
start=$(date +%s.%N)
sleep $((seconds - 8))
after=$(cpu)
end=$(date +%s.%N)
rss_kib=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
wait $bots_pid
awk -v rooms="$rooms" -v b="$before" -v a="$after" -v t="$ticks" -v s="$start" -v e="$end" -v rss="$rss_kib" 'BEGIN {
    busy = (a - b) / t / (e - s);
    printf "server: %d rooms, %.1f %% of one core (%.3f %% a room), %.1f MiB resident (%.1f KiB a room)\n",
           rooms, 100 * busy, 100 * busy / rooms, rss / 1024, rss / rooms;
}'
