#!/usr/bin/env bash
# The checker's figures: of random levels (four kinds, LEVELS of each) and
# CAMPAIGNS random lists of two to four levels, how many of each verdict,
# the longest and mean check of a level and the most memory held; then the
# same files through the `check` of this build and, when given, of another
# quendrafel-maker (an older build, to set the shares side by side).
#   bash bench/checker/figures.sh [LEVELS [CAMPAIGNS [OTHER_MAKER]]]
set -euo pipefail
cd "$(dirname "$0")/../.."

levels=${1:-25}
campaigns=${2:-25}
other=${3:-}

cmake --preset release >/dev/null
cmake --build --preset release -j 6 --target quendrafel_check_figures quendrafel-maker >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== check_figures $levels $campaigns (this build, in one process)"
/usr/bin/time -f "whole run: %e s, %M KB at most" \
    build/release/bench/quendrafel_check_figures "$levels" "$campaigns" --write "$work"

# Counts the verdict lines that `check` prints for every level file and for
# every campaign's list, and times the whole.
verdicts() {
    local maker=$1
    echo "== $maker check"
    local start end
    start=$(date +%s.%N)
    { "$maker" check "$work"/levels/*.LEV || true; } | sed -n 's/^  => //p' |
        sed 's/at the cost of [0-9]* li[a-z]*/at a cost/' | sort | uniq -c | sort -rn | sed 's/^/  levels: /'
    for list in "$work"/campaign*/LEV.INI; do
        "$maker" check "$list" || true
    done >"$work/lists.txt"
    sed -n 's/^  => //p' "$work/lists.txt" | sed 's/at the cost of [0-9]* li[a-z]*/at a cost/' | sort | uniq -c |
        sort -rn | sed 's/^/  levels of the campaigns: /'
    echo "  campaigns won by the tours: $(grep -c 'player 1 alone can win the campaign' "$work/lists.txt" || true)," \
        "proved lost: $(grep -c 'player 1 alone cannot win the campaign' "$work/lists.txt" || true)," \
        "not decided: $(grep -c 'whether player 1 alone can win it is not decided' "$work/lists.txt" || true)"
    end=$(date +%s.%N)
    echo "  $(echo "$end - $start" | bc) s in all"
}

verdicts build/release/tools/quendrafel-maker
if [ -n "$other" ]; then
    verdicts "$other"
fi
