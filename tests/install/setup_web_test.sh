#!/usr/bin/env bash
# bash setup.sh web as a plain Debian 12 meets it, where nodejs has no npm: on
# a PATH without npm or npx, in a copy of the source tree, it builds the page
# in build/page over build/play (never the release or web folders, whose tests
# stay) and serves it; the page and its zip library come back from the server.
#
#   setup_web_test.sh SOURCE_DIR WORK
set -euo pipefail
source=$(realpath "${1:?usage: setup_web_test.sh SOURCE_DIR WORK}")
work=${2:?}
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
rm -rf "$work"
mkdir -p "$work/tree" "$work/bin"
work=$(realpath "$work")

# The tree as git has it (changes not yet committed included), no build folders.
git -C "$source" ls-files -z --cached --others --exclude-standard |
    tar -C "$source" --null --no-recursion --ignore-failed-read -T - -cf - 2>/dev/null | tar -xf - -C "$work/tree"

# Every folder of PATH as it is, but those holding npm or npx, which are
# replaced by a folder of links to everything else in them.
path=
IFS=: read -ra folders <<<"$PATH"
for folder in "${folders[@]}"; do
    [[ -d $folder ]] || continue
    if [[ -e $folder/npm || -e $folder/npx ]]; then
        shadow=$work/bin/$(echo "$folder" | tr / _)
        mkdir -p "$shadow"
        for entry in "$folder"/*; do
            case ${entry##*/} in npm | npx) ;; *) ln -sf "$entry" "$shadow/" ;; esac
        done
        folder=$shadow
    fi
    path=${path:+$path:}$folder
done
! PATH=$path command -v npm >/dev/null || fail "npm is still on the PATH: $(PATH=$path command -v npm)"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
(cd "$work/tree" && exec env PATH="$path" QUENDRAFEL_JOBS=4 QUENDRAFEL_WEB_PORT="$port" setsid bash setup.sh web) \
    >"$work/setup.log" 2>&1 &
setup_pid=$!
trap 'kill -- -$setup_pid 2>/dev/null || true' EXIT

fetch() { python3 -c 'import sys, urllib.request; sys.stdout.buffer.write(urllib.request.urlopen(sys.argv[1], timeout=5).read())' "$1"; }
for _ in $(seq 1200); do
    fetch "http://127.0.0.1:$port/" >"$work/index.html" 2>/dev/null && break
    kill -0 "$setup_pid" 2>/dev/null || fail "setup.sh web ended before serving: $(tail -n 30 "$work/setup.log")"
    sleep 1
done
grep -q '<canvas' "$work/index.html" || fail "the server gave no page: $(tail -n 30 "$work/setup.log")"
fetch "http://127.0.0.1:$port/fflate.js" >"$work/fflate.js" || fail "no fflate.js served"
cmp -s "$work/fflate.js" "$source/web/third_party/fflate.js" || fail "the served fflate.js is not the page's copy"
for file in quendrafel.js quendrafel.wasm editor.html quendrafel-editor.wasm service_worker.js; do
    fetch "http://127.0.0.1:$port/$file" >/dev/null || fail "no $file served"
done
grep -q 'Asyncify' "$work/setup.log" && fail "the build warned: $(grep Asyncify "$work/setup.log")"
for folder in build/release build/web build/debug; do
    [[ ! -e $work/tree/$folder ]] || fail "setup.sh web made $folder"
done
[[ -f $work/tree/build/play/game-data/LEV.INI && -f $work/tree/build/page/site/index.html ]] ||
    fail "the page is not in build/page over build/play"
echo "setup.sh web without npm: passed"
