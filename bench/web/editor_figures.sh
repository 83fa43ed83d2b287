#!/usr/bin/env bash
# The level editor's figures: the bytes it adds to the site, raw and gzip
# (its page and script, the zip library, its WebAssembly module, and that
# module alone), and, in
# headless Chromium, the time to the grid, the frame in which a painted cell
# shows, the check of the campaign, the page's longest task while 50 walled
# levels are checked, and their check again after one edit.
#   bench/web/editor_figures.sh [NATIVE_BUILD]   (default build/release; build
#                                                 it and the web preset first)
set -euo pipefail
cd "$(dirname "$0")/../.."
native=${1:-build/release}
site=build/web/site
for file in "$site/editor.html" "$site/quendrafel-editor.wasm" "$native/game-data/LEV.INI"; do
    [[ -e $file ]] || { echo "missing $file: build $native and the web preset first" >&2; exit 1; }
done

echo "bytes the editor adds to the site"
source bench/web/site_bytes.sh
site_bytes "$site" editor.html editor.js editor_storage.js editor_files.js editor_worker.js fflate.js quendrafel-editor.js quendrafel-editor.wasm
echo "the editor's WebAssembly module (its script and its .wasm)"
site_bytes "$site" quendrafel-editor.js quendrafel-editor.wasm

modules=build/web/node
[[ -d $modules/node_modules/playwright-core ]] || modules=build/web/site-modules
echo "in headless Chromium"
node bench/web/editor_figures.mjs --site "$site" --modules "$modules" --campaign "$native/game-data"
