#!/usr/bin/env bash
# The gallery page's figures: the bytes it loads, raw and gzip (its page and
# scripts), and, in headless Chromium against a quendrafel-server on loopback
# with a scratch database of 15 sets (the campaign's 14 levels each alone,
# and the campaign), what a first visit transfers and the time from
# navigation to the first set's picture shown.
#   bench/web/gallery_figures.sh [NATIVE_BUILD]   (default build/release; build
#                                                  it and the web preset first)
set -euo pipefail
cd "$(dirname "$0")/../.."
native=${1:-build/release}
site=build/web/site
for file in "$site/gallery.html" "$native/server/quendrafel-server" "$native/game-data/LEV.INI"; do
    [[ -e $file ]] || { echo "missing $file: build $native and the web preset first" >&2; exit 1; }
done

echo "bytes of the gallery page"
source bench/web/site_bytes.sh
site_bytes "$site" gallery.html gallery.js gallery_api.js

modules=build/web/node
[[ -d $modules/node_modules/playwright-core ]] || modules=build/web/site-modules
echo "in headless Chromium"
node bench/web/gallery_figures.mjs --site "$site" --modules "$modules" --server "$native/server/quendrafel-server" \
    --campaign "$native/game-data"
