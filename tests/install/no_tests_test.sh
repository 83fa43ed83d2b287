#!/usr/bin/env bash
# A test preset that finds no tests fails rather than passing on nothing (a
# build folder configured without tests, a filter that matches none): every
# test preset says so, and ctest --preset debug over a project without tests
# exits non-zero.
#
#   no_tests_test.sh SOURCE_DIR WORK CMAKE CTEST
set -euo pipefail
source=${1:?usage: no_tests_test.sh SOURCE_DIR WORK CMAKE CTEST}
work=${2:?}
cmake=${3:?}
ctest=${4:?}
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
python3 - "$source/CMakePresets.json" <<'PY' || fail "a test preset passes when it finds no tests"
import json, sys
presets = json.load(open(sys.argv[1]))["testPresets"]
lax = [p["name"] for p in presets if p.get("execution", {}).get("noTestsAction") != "error"]
if lax or not presets:
    sys.exit(f"without noTestsAction error: {lax}")
PY

rm -rf "$work"
mkdir -p "$work"
cp "$source/CMakePresets.json" "$work/"
printf 'cmake_minimum_required(VERSION 3.25)\nproject(empty NONE)\nenable_testing()\n' >"$work/CMakeLists.txt"
(cd "$work" && "$cmake" --preset debug >configure.log 2>&1) || fail "configure: $(cat "$work/configure.log")"
if (cd "$work" && "$ctest" --preset debug >ctest.log 2>&1); then
    fail "ctest --preset debug passed on a build without tests: $(cat "$work/ctest.log")"
fi
grep -q 'No tests were found' "$work/ctest.log" || fail "ctest failed otherwise: $(cat "$work/ctest.log")"
echo "no tests found fails: passed"
