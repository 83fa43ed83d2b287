#!/usr/bin/env bash
# The code's layout and names: clang-format's layout for every C++ file, and
# the naming rules of .clang-tidy.
#   check_style.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=${1:?usage: check_style.sh SOURCE_DIR BUILD_DIR}
build_dir=${2:?usage: check_style.sh SOURCE_DIR BUILD_DIR}
cd "$source_dir"

for tool in clang-format-14 run-clang-tidy-14; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (apt-get install clang-format clang-tidy)" >&2; exit 1; }
done

mapfile -t files < <(find services storage state play flow hosts launch tools tests bench fuzz main.cpp -name '*.cpp' -o -name '*.hpp' | sort)
clang-format-14 --dry-run --Werror "${files[@]}"

# clang 14 lacks the builtin behind libstdc++ 12's std::source_location; the
# fuzz build's stand-in serves here too. Only the files this build compiles
# are checked, with the headers they include.
run-clang-tidy-14 -p "$build_dir" -quiet -j "$(nproc 2>/dev/null || echo 2)" \
    -extra-arg=-Wno-unknown-warning-option -extra-arg=-include"$source_dir/fuzz/support/source_location.hpp" \
    "$source_dir/(services|storage|state|play|flow|hosts|launch|tools|tests|bench)/|$source_dir/main.cpp" >"$build_dir/clang-tidy.log" 2>&1 || {
    grep -E "warning:|error:" "$build_dir/clang-tidy.log" | sort -u >&2
    echo "FAIL: names that break .clang-tidy's rules (full log: $build_dir/clang-tidy.log)" >&2
    exit 1
}
echo "style: ${#files[@]} files laid out as .clang-format says, names as .clang-tidy says"
