#!/usr/bin/env bash
# The web page's figures, printed: runLevel's frames per second as WebAssembly
# under node against the same program built natively (five pairs, taken in
# turn, and their median ratio), the bytes the page loads, raw and
# gzip-compressed, and (with the browser tests' tools) the time from
# navigation to the first intermission on the canvas and the tab's CPU.
#   bench/web/figures.sh [NATIVE_BUILD]   (default build/release; build it and
#                                          the web preset first)
set -euo pipefail
cd "$(dirname "$0")/../.."
native=${1:-build/release}
web=build/web
native_program=$native/bench/quendrafel_frame_rate
wasm_program=$web/bench/wasm_frame_rate.js
for file in "$native_program" "$wasm_program" "$web/site/quendrafel.wasm"; do
    [[ -e $file ]] || { echo "missing $file: build $native and the web preset first" >&2; exit 1; }
done

# Both programs of a pair run on the same core, one after the other: a core's
# clock, which another tenant of a shared machine moves, then cancels out
# of their ratio (unpinned pairs ranged from 0.2 to 1.0 in one run).
pin=()
if command -v taskset >/dev/null; then
    core=$(taskset -cp $$ | awk -F'[:,-]' '{gsub(/ /, "", $2); print $2}')
    pin=(taskset -c "$core")
fi
echo "runLevel frames per second, 2 s each${pin:+, both on core $core}"
ratios=()
for run in 1 2 3 4 5; do
    native_fps=$("${pin[@]}" "$native_program" 2 | awk '{print $2}')
    wasm_fps=$("${pin[@]}" node --no-experimental-fetch "$wasm_program" 2 | awk '{print $2}')
    ratio=$(awk -v w="$wasm_fps" -v n="$native_fps" 'BEGIN { printf "%.3f", w / n }')
    ratios+=("$ratio")
    printf "  run %d: native %9d   wasm (node) %9d   ratio %s\n" "$run" "$native_fps" "$wasm_fps" "$ratio"
done
printf "  median ratio %s\n" "$(printf '%s\n' "${ratios[@]}" | sort -n | sed -n 3p)"

echo "bytes of the page"
source bench/web/site_bytes.sh
site_bytes "$web/site" index.html page.js picked_files.js qrcode.js gallery_api.js gallery_play.js quendrafel.js \
    quendrafel.wasm manifest.webmanifest \
    service_worker.js icons/180x180.png icons/192x192.png icons/512x512.png icons/maskable-512x512.png

pictures=$native/tests/browser/web_pictures
if [[ -x $pictures && -d $web/node/node_modules/playwright-core ]]; then
    echo "in headless Chromium"
    node tests/browser/browser_test.mjs idle --site "$web/site" --modules "$web/node" --pictures "$pictures" \
        --campaign "$native/game-data" --work "$(mktemp -d)" | sed 's/^ok: /  /'
else
    echo "(for the browser figures: the native tests in $native and the web tests' node packages)"
fi
