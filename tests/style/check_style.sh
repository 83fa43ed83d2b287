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

mapfile -t files < <(find services storage state play flow net hosts launch tools tests bench fuzz main.cpp -name '*.cpp' -o -name '*.hpp' | sort)
# The page's JavaScript too, in the same style.
mapfile -t scripts < <(find web -name '*.js' | sort)
clang-format-14 --dry-run --Werror "${files[@]}" "${scripts[@]}"

# Every include points down the layers: services, storage, state, play, flow
# from the bottom up (the hosts supply the services, the launcher, the
# programs and the tests sit on top), and only the hosts, their tests and
# the page's entry see SDL or Emscripten.
layer_faults=$(
    check_layer() { grep -HnE "^#include \"($2)/" -r "$1" --include='*.cpp' --include='*.hpp' || true; }
    above="hosts|launch|tools|tests|bench|fuzz|web"
    check_layer services "storage|state|play|flow|$above"
    check_layer storage "state|play|flow|$above"
    check_layer state "play|flow|$above"
    check_layer play "flow|$above"
    check_layer flow "$above"
    # Online play's rules stand on the services' key codes alone.
    check_layer net "storage|state|play|flow|$above"
    grep -HnE '^#include [<"](SDL|emscripten|boost)' -r services storage state play flow net launch tools bench fuzz main.cpp \
        --include='*.cpp' --include='*.hpp' || true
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
    "$source_dir/(services|storage|state|play|flow|net|hosts|launch|tools|tests|bench)/|$source_dir/main.cpp" >"$build_dir/clang-tidy.log" 2>&1 || {
    grep -E "warning:|error:" "$build_dir/clang-tidy.log" | sort -u >&2
    echo "FAIL: findings of .clang-tidy's checks (full log: $build_dir/clang-tidy.log)" >&2
    exit 1
}
echo "style: ${#files[@]} C++ files and ${#scripts[@]} scripts laid out as .clang-format says, names and faults as .clang-tidy says"
