# A network namespace of the script's own, and packet loss in it, sourced by
# the tests and figures that lose packets: nothing outside is touched.

# in_own_network SCRIPT ARGS...: runs SCRIPT again inside a new network
# namespace with loopback up (as root, else in a user namespace too), and
# exits with its status; returns at once inside it. Exits 77 where the
# machine makes none, or its kernel has no nftables.
in_own_network() {
    if [[ -n ${QUENDRAFEL_OWN_NETWORK:-} ]]; then
        ip link set lo up
        return
    fi
    command -v nft >/dev/null || { echo "FAIL: nft is missing: install nftables (bash setup.sh test)" >&2; exit 1; }
    local how
    for how in "unshare -n" "unshare -rn"; do
        if $how sh -c 'ip link set lo up && nft add table inet quendrafel_try' 2>/dev/null; then
            QUENDRAFEL_OWN_NETWORK=1 exec $how bash "$@"
        fi
    done
    echo "SKIPPED: no network namespace with nftables here: $(unshare -n true 2>&1 | head -1)" \
        "(making one needs CAP_SYS_ADMIN, or unprivileged user namespaces)"
    exit 77
}

# lose_packets PORT PER_MILLE: drops that share of the TCP packets to and
# from PORT, at random, each way (every loopback packet passes input once).
lose_packets() {
    local port=$1 per_mille=$2
    nft flush ruleset
    nft add table inet loss
    nft add chain inet loss input '{ type filter hook input priority 0; policy accept; }'
    if ((per_mille > 0)); then
        nft add rule inet loss input tcp dport "$port" numgen random mod 1000 "<" "$per_mille" counter drop
        nft add rule inet loss input tcp sport "$port" numgen random mod 1000 "<" "$per_mille" counter drop
    fi
}

# The packets dropped since lose_packets.
packets_dropped() {
    nft list table inet loss | sed -n 's/.*counter packets \([0-9]*\).*/\1/p' | awk '{n += $1} END {print n + 0}'
}

# The TCP segments this namespace has sent again so far.
tcp_retransmitted() {
    awk '/^Tcp:/ {if (!names) {for (i = 1; i <= NF; i++) col[$i] = i; names = 1} else print $col["RetransSegs"]}' /proc/net/snmp
}
