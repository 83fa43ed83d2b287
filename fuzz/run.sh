#!/usr/bin/env bash
# Builds the fuzz targets with clang++-14 (libFuzzer under AddressSanitizer
# and UndefinedBehaviorSanitizer) into build/fuzz, then runs each target for a
# bounded time from its seed corpus fuzz/corpus/<target>.
#   bash fuzz/run.sh [seconds per target, default 60] [target ...]
# Exits non-zero when a target finds anything: a crash, a sanitizer report, a
# leak, a hang or a broken check. The input is kept in
# build/fuzz/findings/<target>/; `build/fuzz/fuzz_<target> FILE` replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=${1:-60}
if [ $# -gt 0 ]; then
    shift
fi
case $seconds in
    '' | *[!0-9]*)
        echo "usage: bash fuzz/run.sh [seconds per target] [target ...]" >&2
        exit 2
        ;;
esac

cmake -S fuzz -B build/fuzz -DCMAKE_CXX_COMPILER="${QUENDRAFEL_FUZZ_CXX:-clang++-14}" >/dev/null
cmake --build build/fuzz -j "$(nproc 2>/dev/null || echo 2)"

if [ $# -gt 0 ]; then
    targets=("$@")
else
    mapfile -t targets <build/fuzz/targets.txt
fi

# Each target works in a scratch folder of its own, which a finding leaves
# behind: keep those in the build folder.
export TMPDIR=$root/build/fuzz/tmp
mkdir -p "$TMPDIR"

# Runs target $1 and prints one verdict; its status says whether it found
# anything.
run_target() {
    local target=$1
    # New inputs go to build/fuzz/corpus, so that later runs start from them;
    # the seeds in the repository stay as they are.
    # Paths relative to the repository: the targets work in a scratch folder
    # but take their arguments from where they were started.
    local work=build/fuzz/corpus/$target
    local findings=build/fuzz/findings/$target
    local log=build/fuzz/$target.log
    mkdir -p "$work" "$findings"
    local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1
                   -artifact_prefix="$findings/")
    if [ -f "fuzz/dict/$target.dict" ]; then
        options+=(-dict="fuzz/dict/$target.dict")
    fi
    if build/fuzz/fuzz_"$target" "${options[@]}" "$work" "fuzz/corpus/$target" >"$log" 2>&1; then
        local runs
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
        echo "fuzz $target: ${runs:-?} executions in ${seconds} s, nothing found"
    else
        # A broken check says FINDING; a sanitizer, a leak or a hang says
        # ERROR with its stack.
        {
            echo "fuzz $target: FOUND something (log $log, input in $findings/):"
            grep -E -m 1 -A 25 'FINDING|ERROR: |runtime error' "$log" |
                grep -v -E '^ +#[0-9]+ 0x.* in (fuzzer::|__sanitizer|abort|raise|__pthread|main|_start|__libc)' ||
                tail -n 40 "$log"
            grep -E 'Test unit written' "$log" || true
        } >"$log.verdict"
        cat "$log.verdict"
        return 1
    fi
}

# One target a core at a time (QUENDRAFEL_JOBS sets how many): each is one
# process of its own, so the whole run takes the seconds times the targets
# over the cores, not the seconds times the targets.
jobs=${QUENDRAFEL_JOBS:-$(nproc 2>/dev/null || echo 2)}
found=0
running=0
for target in "${targets[@]}"; do
    if ((running >= jobs)); then
        wait -n || found=1
        running=$((running - 1))
    fi
    run_target "$target" &
    running=$((running + 1))
done
while ((running > 0)); do
    wait -n || found=1
    running=$((running - 1))
done
exit "$found"
