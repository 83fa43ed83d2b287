#!/usr/bin/env bash
# The code's layout, names and faults: clang-format's layout for every C++
# file, and .clang-tidy's naming rules and fault checks.
#   check_style.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=${1:?usage: check_style.sh SOURCE_DIR BUILD_DIR}
build_dir=${2:?usage: check_style.sh SOURCE_DIR BUILD_DIR}
cd "$source_dir"

for tool in clang-format-14 run-clang-tidy-14; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (apt-get install clang-format clang-tidy)" >&2; exit 1; }
done

mapfile -t files < <(find services storage state play flow net hosts launch tools server tests bench fuzz web main.cpp -name '*.cpp' -o -name '*.hpp' | sort)
# The page's JavaScript too, in the same style (not the libraries it ships).
mapfile -t scripts < <(find web -name '*.js' -not -path 'web/third_party/*' | sort)
clang-format-14 --dry-run --Werror "${files[@]}" "${scripts[@]}"

# Every include points down the layers. Each folder names the folders it may
# include; an include of any other of these folders points up or sideways.
# The services at the bottom, then storage, then the game (state, play, flow)
# and, beside it, the online rules and the hosts that supply the services
# (the net host among them plays by those rules);
# the launcher, the programs, the server, the page, the benchmarks, the fuzz
# targets and the tests on top. Only the hosts, their tests and the page's
# entry see SDL or Emscripten.
layers=(services storage state play flow hosts net launch tools server web bench fuzz tests)
declare -A may_include=(
    [services]="services"
    [storage]="services storage"
    [state]="services storage state"
    [play]="services storage state play"
    [flow]="services storage state play flow"
    [hosts]="services storage net hosts"
    [net]="services storage net"
    [launch]="services storage state play flow hosts net launch"
    [tools]="services storage state play flow hosts launch tools"
    [server]="services storage state play flow net tools server"
    [web]="services storage state play flow hosts net launch tools web"
    [bench]="services storage state play flow hosts net launch tools server web bench"
    [fuzz]="services storage state play flow hosts net launch tools server web fuzz"
    [tests]="services storage state play flow hosts net launch tools server web tests"
)
# Prints every include in files $2... of a folder that $1 may not include.
includes_beyond() {
    local allowed=" ${may_include[$1]} " layer
    local banned=()
    for layer in "${layers[@]}"; do
        [[ $allowed == *" $layer "* ]] || banned+=("$layer")
    done
    local pattern
    pattern=$(IFS='|'; echo "${banned[*]}")
    grep -HnE "^#include \"($pattern)/" "${@:2}" || true
}
layer_faults=$(
    for layer in "${layers[@]}"; do
        [[ -d $layer ]] || continue
        mapfile -t sources < <(find "$layer" -name '*.cpp' -o -name '*.hpp')
        ((${#sources[@]})) && includes_beyond "$layer" "${sources[@]}"
    done
    may_include[main]="services storage state play flow hosts net launch"
    includes_beyond main main.cpp
    present=()
    for layer in services storage state play flow net launch tools server bench fuzz; do
        [[ -d $layer ]] && present+=("$layer")
    done
    grep -HnE '^#include [<"](SDL|emscripten)' -r "${present[@]}" main.cpp --include='*.cpp' --include='*.hpp' || true
)
if [[ -n $layer_faults ]]; then
    echo "$layer_faults" >&2
    echo "FAIL: includes that point up the layers, or SDL and Emscripten above the hosts" >&2
    exit 1
fi

# clang 14 lacks the builtin behind libstdc++ 12's std::source_location;
# compat/ stands in. Only the files this build compiles are checked, with the
# headers they include.
run-clang-tidy-14 -p "$build_dir" -quiet -j "$(nproc 2>/dev/null || echo 2)" \
    -extra-arg=-Wno-unknown-warning-option -extra-arg=-isystem"$source_dir/compat" \
    "$source_dir/(services|storage|state|play|flow|net|hosts|launch|tools|server|tests|bench)/|$source_dir/main.cpp" >"$build_dir/clang-tidy.log" 2>&1 || {
    grep -E "warning:|error:" "$build_dir/clang-tidy.log" | sort -u >&2
    echo "FAIL: findings of .clang-tidy's checks (full log: $build_dir/clang-tidy.log)" >&2
    exit 1
}
echo "style: ${#files[@]} C++ files and ${#scripts[@]} scripts laid out as .clang-format says, names and faults as .clang-tidy says"
