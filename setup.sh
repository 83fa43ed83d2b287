#!/usr/bin/env bash
# Sets up a Debian 12 machine for Quendrafel, then plays or tests it.
#   bash setup.sh play   installs what the game needs, builds a release without tests, starts the game
#   bash setup.sh test   installs what the tests need too, builds, runs every test
#   bash setup.sh web    installs what the page needs, builds it, serves it on 127.0.0.1
set -euo pipefail
cd "$(dirname "$0")"

# The game and the maker's tool: a compiler, CMake, SDL2, libpng and CLI11.
play_packages=(cmake g++ make pkg-config libsdl2-dev libpng-dev libcli11-dev)
# The tests, benchmarks, manuals and the package's checks.
test_packages=(python3 fonts-spleen xfonts-terminus libgtest-dev libgmock-dev libbenchmark-dev
               xvfb xdotool x11-apps x11-utils x11-xkb-utils imagemagick valgrind clang-14 libclang-rt-14-dev clang-format clang-tidy
               scdoc dpkg-dev lintian desktop-file-utils appstream)
# The web page and its tests: Debian's Emscripten and Chromium. Node 20 with
# npm comes from nodesource, never from here (Emscripten needs node, so it is
# only installed once node is there).
web_packages=(python3 emscripten chromium)
packages=("${play_packages[@]}")
jobs=$(nproc 2>/dev/null || echo 2)

require_node() {
    for tool in node npm; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "The web page needs Node.js 20 with npm (from https://deb.nodesource.com); $tool is missing." >&2
            exit 1
        fi
    done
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
    if [ "$(id -u)" -eq 0 ]; then
        sh -c "$line"
    elif command -v sudo >/dev/null 2>&1; then
        sudo sh -c "$line"
    else
        echo "Cannot install packages without root or sudo. As root, run:" >&2
        echo "  $line" >&2
        exit 1
    fi
}

case "${1:-}" in
    play)
        # The game's own message, before a build that would end in it anyway.
        if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
            echo "no display: the game needs a desktop to open its window in (neither DISPLAY nor WAYLAND_DISPLAY is set); SDL_VIDEODRIVER picks a video driver by hand" >&2
            exit 1
        fi
        install_missing
        cmake --preset release -DQUENDRAFEL_TESTS=OFF -DQUENDRAFEL_BENCHMARKS=OFF
        cmake --build --preset release -j "$jobs"
        cd build/release/game-data
        exec ../quendrafel
        ;;
    test)
        packages+=("${test_packages[@]}")
        install_missing
        require_node
        packages+=("${web_packages[@]}")
        install_missing
        cmake --preset debug -DQUENDRAFEL_WERROR=ON
        cmake --build --preset debug -j "$jobs"
        build_web build/debug ON
        ctest --preset debug -j "$jobs"
        # The game's tests as WebAssembly under node, then the page in Chromium.
        ctest --preset web -j "$jobs"
        ;;
    web)
        require_node
        packages+=("${web_packages[@]}")
        install_missing
        cmake --preset release -DQUENDRAFEL_TESTS=OFF -DQUENDRAFEL_BENCHMARKS=OFF
        cmake --build --preset release -j "$jobs" --target game_data
        build_web build/release OFF --target quendrafel_web web_page
        port=${QUENDRAFEL_WEB_PORT:-8000}
        echo "Quendrafel in the browser: http://127.0.0.1:$port/ (Ctrl+C stops the server)"
        exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web/site
        ;;
    *)
        echo "usage: bash setup.sh play|test|web" >&2
        exit 2
        ;;
esac
