#!/usr/bin/env bash
# The editor's zip opening: time and memory for the hostile zips and for the
# largest folder its bounds let in, in headless Chromium (zip_figures.mjs).
#   bench/web/zip_figures.sh [NATIVE_BUILD]   (default build/release; build
#                                              it and the web preset first)
set -euo pipefail
cd "$(dirname "$0")/../.."
native=${1:-build/release}
site=build/web/site
for file in "$site/editor.html" "$site/quendrafel-editor.wasm" "$native/game-data/LEV.INI"; do
    [[ -e $file ]] || { echo "missing $file: build $native and the web preset first" >&2; exit 1; }
done
modules=build/web/node
[[ -d $modules/node_modules/playwright-core ]] || modules=build/web/site-modules
echo "the editor opening zips, in headless Chromium"
node bench/web/zip_figures.mjs --site "$site" --modules "$modules" --campaign "$native/game-data"
