#!/usr/bin/env bash
# What Debian's hardening (QUENDRAFEL_HARDENING) costs the frame loop: the
# frame benchmark built with and without it, in one run, as instructions a
# frame under callgrind (exact, whatever else the machine does) and as
# frames a second (noisy on a busy machine). Prints figures; asserts nothing.
#
#   bench/hardening_cost.sh [REPETITIONS]
#
# Builds build/release (hardened, as the package is) and build/release-unhardened.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
repetitions=${1:-5}
jobs=${QUENDRAFEL_JOBS:-$(nproc 2>/dev/null || echo 2)}
command -v valgrind >/dev/null || { echo "hardening_cost.sh: valgrind is missing (apt-get install valgrind)" >&2; exit 1; }

declare -A folders=([hardened]=build/release [unhardened]=build/release-unhardened)
cmake --preset release >/dev/null
cmake -S . -B build/release-unhardened -DCMAKE_BUILD_TYPE=Release -DQUENDRAFEL_HARDENING=OFF -DQUENDRAFEL_TESTS=OFF \
    >/dev/null
for build in hardened unhardened; do
    cmake --build "${folders[$build]}" -j "$jobs" --target quendrafel_bench >/dev/null
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
frames=2000  # bench/bench_level.hpp's kBenchFrames, one iteration
declare -A counted
for build in hardened unhardened; do
    valgrind --tool=callgrind --callgrind-out-file="$work/$build.out" --toggle-collect='*GameRunLevelFrames*' \
        "${folders[$build]}/bench/quendrafel_bench" --benchmark_filter='^GameRunLevelFrames$' \
        --benchmark_min_time=0 >/dev/null 2>"$work/$build.log"
    counted[$build]=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/$build.log")
    printf '%-11s %8d instructions a frame\n' "$build" $((counted[$build] / frames))
done
awk -v h="${counted[hardened]}" -v u="${counted[unhardened]}" \
    'BEGIN { printf "hardening: %+.2f %% instructions a frame\n", 100 * (h - u) / u }'

# The same benchmark timed, the two builds taking turns.
for ((i = 1; i <= repetitions; ++i)); do
    for build in hardened unhardened; do
        "${folders[$build]}/bench/quendrafel_bench" --benchmark_filter='^GameRunLevelFrames$' --benchmark_format=json \
            2>/dev/null | python3 -c 'import json,sys; print(json.load(sys.stdin)["benchmarks"][0]["frames_per_s"])' \
            >>"$work/$build.rates"
    done
done
for build in hardened unhardened; do
    sort -g "$work/$build.rates" |
        awk -v b="$build" '{ r[NR] = $1 } END { printf "%-11s median %.3f M frames/s over %d runs\n", b, r[int((NR + 1) / 2)] / 1e6, NR }'
done
