#!/usr/bin/env bash
# Installs the node packages from the lock file into DEST/node_modules
# (playwright-core for the browser tests, which downloads no browser; fflate,
# which the editor's tests make zips with, and qrcode-generator, both of
# which the page keeps copies of); again only when the lock file changed.
#   npm_ci.sh SOURCE_DIR DEST
set -euo pipefail
source_dir=${1:?usage: npm_ci.sh SOURCE_DIR DEST}
dest=${2:?usage: npm_ci.sh SOURCE_DIR DEST}

for tool in node npm; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (apt-get install nodejs npm)" >&2; exit 1; }
done
mkdir -p "$dest"
if [[ -d $dest/node_modules/playwright-core && -d $dest/node_modules/fflate && -d $dest/node_modules/qrcode-generator ]] && cmp -s "$source_dir/package-lock.json" "$dest/package-lock.json"; then
    echo "node packages are up to date in $dest"
    exit 0
fi
cp "$source_dir/package.json" "$source_dir/package-lock.json" "$dest/"
cd "$dest"
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --ignore-scripts
