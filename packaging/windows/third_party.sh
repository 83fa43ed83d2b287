#!/usr/bin/env bash
# Builds the libraries the Windows programs link statically: SDL2 and libpng
# from Debian 12's own source packages, GoogleTest from Debian's googletest
# sources in /usr/src/googletest, each with MinGW-w64 (posix threads). zlib
# comes ready-made from Debian's libz-mingw-w64-dev; CLI11's headers are
# copied from libcli11-dev.
#
#   third_party.sh           builds what is missing or out of date
#   third_party.sh --check   only says (by its status) whether all is up to date
#
# They land in ${XDG_CACHE_HOME:-$HOME/.cache}/quendrafel/mingw-w64-x86_64/NAME,
# outside any clone, so a machine builds them once. Each holds a stamp with
# the source version and the toolchain it was built with; a change of either
# builds that library again. `apt-get source` needs a deb-src entry (setup.sh
# adds one) only when something has to be built.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
toolchain_file=$(cd "$here/../../cmake" && pwd)/mingw-w64-x86_64.cmake
deps=${XDG_CACHE_HOME:-$HOME/.cache}
deps=$deps/quendrafel/mingw-w64-x86_64
jobs=$(nproc 2>/dev/null || echo 2)
jobs=$((jobs > 8 ? 8 : jobs))

# The upstream versions of Debian 12; any Debian revision of them will do, as
# security updates replace older revisions in the archive.
readonly sdl2_version=2.26.5
readonly libpng_version=1.6.39

fail() {
    echo "third_party.sh: $*" >&2
    exit 1
}

for tool in x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-g++-posix cmake dpkg-query; do
    command -v "$tool" >/dev/null || fail "$tool is missing (bash setup.sh windows installs it)"
done
[[ -f /usr/x86_64-w64-mingw32/lib/libz.a ]] || fail "MinGW's zlib is missing (apt-get install libz-mingw-w64-dev)"

# How this script builds them: raise it when a build's options change.
readonly recipe=2
toolchain_id="gcc $(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix), mingw-w64 $(dpkg-query -W -f='${Version}' mingw-w64-x86-64-dev), recipe $recipe"

# True when library $1 was built from version $2 with this toolchain.
up_to_date() {
    [[ -f $deps/$1/built-from ]] && [[ $(cat "$deps/$1/built-from") == "$2; $toolchain_id" ]]
}

mark_built() {
    printf '%s; %s\n' "$2" "$toolchain_id" >"$deps/$1/built-from"
}

# Unpacks Debian source package $1 of upstream version $2 into folder $3 and
# prints the Debian version it took: the newest revision the archive still
# serves.
fetch_source() {
    local package=$1 upstream=$2 into=$3 version
    command -v dpkg-source >/dev/null || fail "apt-get source needs dpkg-dev"
    mkdir -p "$into"
    local versions
    versions=$(apt-cache madison "$package" 2>/dev/null | awk -F'|' '$3 ~ /Sources/ { gsub(/ /, "", $2); print $2 }' |
        grep -E "^([0-9]+:)?${upstream//./\\.}([+~-]|$)" | sort -Vru) ||
        fail "no source package $package $upstream is known to apt (a deb-src entry is needed: bash setup.sh windows adds one)"
    for version in $versions; do
        if (cd "$into" && apt-get source -q "$package=$version" >"$into/apt.log" 2>&1); then
            echo "$version"
            return 0
        fi
    done
    fail "apt-get source $package could not fetch any of: $versions ($(tail -n 3 "$into/apt.log"))"
}

cross_build() {
    local source=$1 build=$2 prefix=$3
    shift 3
    cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain_file" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >"$build.configure.log" 2>&1 ||
        fail "configuring $(basename "$source") failed: see $build.configure.log"
    cmake --build "$build" -j "$jobs" >"$build.build.log" 2>&1 || fail "building $(basename "$source") failed: see $build.build.log"
    cmake --install "$build" >"$build.install.log" 2>&1 || fail "installing $(basename "$source") failed"
}

# Builds library $1 afresh: the function build_$1 does it in a scratch folder.
ensure() {
    local name=$1
    local scratch
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/quendrafel-$name.XXXXXX")
    local started=$SECONDS
    rm -rf "${deps:?}/$name"
    mkdir -p "$deps/$name"
    "build_$name" "$scratch"
    rm -rf "$scratch"
    echo "Built $name for Windows in $((SECONDS - started)) s: $(cat "$deps/$name/built-from")"
}

# The licence a library ships under, for the zip.
keep_licence() {
    mkdir -p "$deps/$1/share/licenses"
    cp "$2" "$deps/$1/share/licenses/$1.txt"
}

build_sdl2() {
    local scratch=$1 version source
    version=$(fetch_source libsdl2 "$sdl2_version" "$scratch")
    source=$(find "$scratch" -mindepth 1 -maxdepth 1 -type d -name 'libsdl2-*' | head -n 1)
    # No sound: the game makes none. Video, events, timers, and game
    # controllers for the window's gamepads; all of them on Windows' own DLLs.
    cross_build "$source" "$scratch/build" "$deps/sdl2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
        -DSDL2_DISABLE_SDL2MAIN=ON -DSDL_AUDIO=OFF
    keep_licence sdl2 "$source/LICENSE.txt"
    mark_built sdl2 "libsdl2 $version"
}

build_libpng() {
    local scratch=$1 version source
    version=$(fetch_source libpng1.6 "$libpng_version" "$scratch")
    source=$(find "$scratch" -mindepth 1 -maxdepth 1 -type d -name 'libpng1.6-*' | head -n 1)
    cross_build "$source" "$scratch/build" "$deps/libpng" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
        -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a \
        -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include
    keep_licence libpng "$source/LICENSE"
    mark_built libpng "libpng1.6 $version"
}

build_googletest() {
    local scratch=$1
    cp -r /usr/src/googletest "$scratch/googletest"
    cross_build "$scratch/googletest" "$scratch/build" "$deps/googletest" -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF
    mark_built googletest "googletest $(dpkg-query -W -f='${Version}' googletest)"
}

# CLI11 is headers only, the same for every system; a copy of its own keeps
# the cross-build from looking into the Linux system's include folder.
build_cli11() {
    mkdir -p "$deps/cli11/include" "$deps/cli11/share/cmake"
    cp -r /usr/include/CLI "$deps/cli11/include/"
    cp -r /usr/share/cmake/CLI11 "$deps/cli11/share/cmake/"
    mark_built cli11 "libcli11-dev $(dpkg-query -W -f='${Version}' libcli11-dev)"
}

# The checks need no network and no apt, so a warm cache costs nothing.
sdl2_ready() {
    local stamp
    stamp=$(sed -n 's/^libsdl2 \([^;]*\);.*/\1/p' "$deps/sdl2/built-from" 2>/dev/null || true)
    [[ $stamp == "$sdl2_version"* ]] && up_to_date sdl2 "libsdl2 $stamp"
}
libpng_ready() {
    local stamp
    stamp=$(sed -n 's/^libpng1.6 \([^;]*\);.*/\1/p' "$deps/libpng/built-from" 2>/dev/null || true)
    [[ $stamp == "$libpng_version"* ]] && up_to_date libpng "libpng1.6 $stamp"
}
googletest_ready() { up_to_date googletest "googletest $(dpkg-query -W -f='${Version}' googletest 2>/dev/null)"; }

cli11_ready() { up_to_date cli11 "libcli11-dev $(dpkg-query -W -f='${Version}' libcli11-dev 2>/dev/null)"; }

if [[ ${1:-} == --check ]]; then
    sdl2_ready && libpng_ready && googletest_ready && cli11_ready
    exit
fi
sdl2_ready || ensure sdl2
libpng_ready || ensure libpng
[[ -d /usr/src/googletest ]] || fail "GoogleTest's sources are missing (apt-get install googletest)"
googletest_ready || ensure googletest
[[ -f /usr/share/cmake/CLI11/CLI11Config.cmake ]] || fail "CLI11 is missing (apt-get install libcli11-dev)"
cli11_ready || ensure cli11
echo "Windows libraries ready in $deps"
