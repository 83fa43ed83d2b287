#!/usr/bin/env bash
# Sets up a Debian 12 machine for Quendrafel, then plays or tests it.
#   bash setup.sh play   installs what the game needs, builds a release without tests, starts the game
#   bash setup.sh test   installs what the tests need too, builds, runs every test
set -euo pipefail
cd "$(dirname "$0")"

# The game alone: a compiler, CMake, SDL2 and libpng.
play_packages=(cmake g++ make pkg-config libsdl2-dev libpng-dev)
# The tests, benchmarks, manuals and the package's checks.
test_packages=(python3 fonts-spleen libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool x11-apps imagemagick
               valgrind clang-14 libclang-rt-14-dev clang-format clang-tidy
               scdoc dpkg-dev lintian desktop-file-utils appstream)
packages=("${play_packages[@]}")
jobs=$(nproc 2>/dev/null || echo 2)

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
        install_missing
        cmake --preset release -DQUENDRAFEL_TESTS=OFF -DQUENDRAFEL_BENCHMARKS=OFF
        cmake --build --preset release -j "$jobs"
        cd build/release/game-data
        exec ../quendrafel
        ;;
    test)
        packages+=("${test_packages[@]}")
        install_missing
        cmake --preset debug -DQUENDRAFEL_WERROR=ON
        cmake --build --preset debug -j "$jobs"
        ctest --preset debug -j "$jobs"
        ;;
    *)
        echo "usage: bash setup.sh play|test" >&2
        exit 2
        ;;
esac
