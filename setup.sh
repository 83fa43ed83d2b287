#!/usr/bin/env bash
# Sets up a Debian 12 machine for Quendrafel, then plays or tests it.
#   bash setup.sh play   installs what the game needs, builds it without tests in build/play, starts the game
#   bash setup.sh test   installs what the tests need too, builds, runs every test (the web page's in Chromium, the Windows build's under Wine)
#   bash setup.sh web    installs what the page needs (no npm), builds it in build/page, serves it on 127.0.0.1
#   bash setup.sh windows  installs the cross-compiler, makes build/windows/quendrafel-<version>-win64.zip
# QUENDRAFEL_JOBS=N builds and tests with N jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")"

# The game, the maker's tool and the relay server: a compiler, CMake, SDL2,
# libpng and CLI11; Boost's Beast and Asio and OpenSSL for online play's
# WebSocket and the server; SQLite, libpq and nlohmann-json for the server's
# gallery of levels, libunistring for its makers' names, and bubblewrap, the
# sandbox of its checker.
play_packages=(cmake g++ make pkg-config libsdl2-dev libpng-dev libcli11-dev libboost-dev libssl-dev
               libsqlite3-dev libpq-dev nlohmann-json3-dev libunistring-dev bubblewrap)
# The tests, benchmarks, manuals and the package's checks.
test_packages=(python3 fonts-spleen xfonts-terminus libgtest-dev libgmock-dev libbenchmark-dev
               xvfb xdotool x11-apps x11-utils x11-xkb-utils imagemagick valgrind clang-14 libclang-rt-14-dev clang-format clang-tidy
               scdoc dpkg-dev lintian desktop-file-utils appstream strace openssl nftables
               postgresql)
# The Windows build: MinGW-w64 (posix threads), its zlib, the sources of
# SDL2, libpng and GoogleTest, and Wine to run the tests.
windows_packages=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev dpkg-dev googletest
                  wine64 python3 xvfb xdotool x11-apps imagemagick)
# The web page: Debian's Emscripten, which brings Debian's nodejs to run its
# compiler's JavaScript parts. Its tests also need Chromium, and npm for
# playwright-core and fflate (from package-lock.json); the page itself needs
# no npm.
web_packages=(python3 emscripten nlohmann-json3-dev)
browser_test_packages=(chromium)
packages=("${play_packages[@]}")
jobs=${QUENDRAFEL_JOBS:-$(nproc 2>/dev/null || echo 2)}
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "setup.sh: QUENDRAFEL_JOBS must be a number of jobs, not '$jobs'" >&2; exit 2; }

# Debian's npm, unless an npm is there already: a Node.js from elsewhere
# brings its own, which Debian's would replace together with that node.
add_npm() {
    command -v npm >/dev/null 2>&1 || packages+=(npm)
}

# Node 18 (Debian 12's own) or later: what Emscripten and playwright-core ask.
require_node() {
    local version
    version=$(node --version 2>/dev/null) || { echo "setup.sh: node is missing (apt-get install nodejs)" >&2; exit 1; }
    version=${version#v}
    if ((${version%%.*} < 18)); then
        echo "setup.sh: node $version is too old: the web page's build and tests need node 18 or later" >&2
        exit 1
    fi
}

# Builds the page into build/web/site against the native build folder $1,
# whose game-data is the campaign the page carries; $2 ON or OFF for the wasm
# and browser tests; the rest are build targets.
build_web() {
    cmake --preset web -DQUENDRAFEL_WERROR=ON -DQUENDRAFEL_NATIVE_BUILD="$PWD/$1" -DQUENDRAFEL_TESTS="$2"
    cmake --build --preset web -j "$jobs" "${@:3}"
}

install_missing() {
    local missing=() p
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local line="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
    echo "Installing: ${missing[*]}"
    as_root "$line" "install packages"
}

# Runs command $1 as root, through sudo where needed; $2 says what for when
# neither is at hand.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        sh -c "$1"
    elif command -v sudo >/dev/null 2>&1; then
        sudo sh -c "$1"
    else
        echo "Cannot ${2:-do this} without root or sudo. As root, run:" >&2
        echo "  $1" >&2
        exit 1
    fi
}

# apt-get source needs deb-src entries for the suites the machine uses.
# They go in a file of their own, made from the machine's deb entries.
add_source_entries() {
    local made
    made=$(mktemp)
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        src_list=/etc/apt/sources.list.d/quendrafel-src.sources
        sed -n -e 's/^Types:.*/Types: deb-src/p' -e '/^Types:/!p' /etc/apt/sources.list.d/debian.sources >"$made"
    else
        src_list=/etc/apt/sources.list.d/quendrafel-src.list
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$made" 2>/dev/null || true
    fi
    if [ ! -e "$src_list" ]; then
        [ -s "$made" ] || { echo "setup.sh: no apt sources to make deb-src entries from" >&2; exit 1; }
        echo "setup.sh: adding deb-src entries in $src_list (for apt-get source of SDL2 and libpng), then apt-get update"
        { echo "# Added by Quendrafel's setup.sh: source packages for the Windows build."; cat "$made"; } >"$made.new"
        as_root "install -m 644 '$made.new' '$src_list' && apt-get update"
    elif [ -z "$(apt-cache showsrc libsdl2 2>/dev/null)" ]; then
        as_root "apt-get update"
    fi
    rm -f "$made" "$made.new"
}

# Builds the Windows programs and their tests; the third-party libraries come
# from the cache, or are built into it once.
build_windows() {
    if ! bash packaging/windows/third_party.sh --check; then
        add_source_entries
        bash packaging/windows/third_party.sh
    fi
    cmake --preset windows -DQUENDRAFEL_WERROR=ON
    cmake --build --preset windows -j "$jobs"
}

case "${1:-}" in
    play)
        # The game's own message, before a build that would end in it anyway.
        if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
            echo "no display: the game needs a desktop to open its window in (neither DISPLAY nor WAYLAND_DISPLAY is set); SDL_VIDEODRIVER picks a video driver by hand" >&2
            exit 1
        fi
        install_missing
        # A build folder of its own, without tests: the release folder's tests stay.
        cmake --preset play
        cmake --build --preset play -j "$jobs"
        cd build/play/game-data
        exec ../quendrafel
        ;;
    test)
        packages+=("${test_packages[@]}" "${web_packages[@]}" "${browser_test_packages[@]}")
        add_npm
        install_missing
        require_node
        cmake --preset debug -DQUENDRAFEL_WERROR=ON
        cmake --build --preset debug -j "$jobs"
        build_web build/debug ON
        ctest --preset debug -j "$jobs"
        # The game's tests as WebAssembly under node, then the page in Chromium.
        ctest --preset web -j "$jobs"
        # The Windows build, its unit tests, window and zip under Wine.
        packages+=("${windows_packages[@]}")
        install_missing
        started=$SECONDS
        build_windows
        ctest --preset windows
        echo "setup.sh: the Windows part took $((SECONDS - started)) s"
        ;;
    web)
        packages+=("${web_packages[@]}")
        install_missing
        require_node
        # The play build's campaign and icons, and the page in a folder of its
        # own (build/page): the web preset's folder keeps its tests. No npm:
        # the page's libraries are in the source.
        cmake --preset play
        cmake --build --preset play -j "$jobs" --target game_data icons
        cmake --preset page -DQUENDRAFEL_WERROR=ON
        cmake --build --preset page -j "$jobs" --target quendrafel_web quendrafel_editor web_page
        port=${QUENDRAFEL_WEB_PORT:-8000}
        echo "Quendrafel in the browser: http://127.0.0.1:$port/ (Ctrl+C stops the server)"
        exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build/page/site
        ;;
    windows)
        packages+=("${windows_packages[@]}")
        install_missing
        build_windows
        cmake --build --preset windows --target windows_zip
        ls -l build/windows/quendrafel-*-win64.zip
        ;;
    *)
        echo "usage: bash setup.sh play|test|web|windows" >&2
        exit 2
        ;;
esac
