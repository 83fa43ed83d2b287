#!/usr/bin/env bash
# The game's command line: --help, --version, the lines it refuses, and
# quendrafel FOLDER playing in FOLDER. Runs on SDL's dummy video driver: no
# display needed.
#
#   command_line_test.sh GAME VERSION
set -euo pipefail

game=$(realpath "${1:?usage: command_line_test.sh GAME VERSION}")
version=${2:?usage: command_line_test.sh GAME VERSION}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=dummy HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
mkdir -p "$HOME"

# Runs the game in $work/cwd with the given arguments; sets status, out, err.
run() {
    mkdir -p "$work/cwd"
    status=0
    (cd "$work/cwd" && exec timeout 20 "$game" "$@") >"$work/out" 2>"$work/err" </dev/null || status=$?
    out=$(cat "$work/out")
    err=$(cat "$work/err")
}

run --help
((status == 0)) || fail "--help ended with status $status: $err"
[[ -z $err ]] || fail "--help wrote to standard error: $err"
for part in "usage: quendrafel [FOLDER]" --campaign --version "Up arrow" "y or z" Escape F12 LEV.INI \
    "Obj.spr, Stein.spr, Fahne.spr, Point.spr, Land.spr" "quendrafel/campaign"; do
    grep -qF -- "$part" <<<"$out" || fail "--help does not mention '$part'"
done
echo "--help: passed"

run --version
((status == 0)) || fail "--version ended with status $status"
[[ $out == "quendrafel $version" ]] || fail "--version says '$out', not 'quendrafel $version'"
echo "--version: passed"

# Refused lines: status 2, one line naming the trouble, no window, nothing written.
while IFS='|' read -r args wanted; do
    read -ra words <<<"$args"
    run "${words[@]}"
    ((status == 2)) || fail "'$args' ended with status $status, expected 2: $err"
    [[ -z $out ]] || fail "'$args' wrote to standard output: $out"
    grep -qF -- "$wanted" <<<"$err" || fail "'$args' says '$err', expected '$wanted'"
    [[ -z $(ls -A "$work/cwd") && ! -e $XDG_DATA_HOME ]] || fail "'$args' wrote files"
done <<'CASES'
--full-screen|unknown option '--full-screen'
--scaling wide|scaling is whole or fit, not 'wide'
--setting fullscreen|--setting takes NAME=VALUE
-x|unknown option '-x'
--campaign=no|takes no value
one two|one folder only
--campaign levels|not both
no-such-folder|no such folder: 'no-such-folder'
CASES
# A settings file that a command line's setting cannot go with: refused
# before any window, the file left as it was.
mkdir -p "$XDG_CONFIG_HOME/quendrafel"
printf 'player2-keys = KeyW KeyS KeyA KeyD\n' >"$XDG_CONFIG_HOME/quendrafel/settings"
run --setting "player1-keys=KeyW KeyI KeyJ KeyL"
((status == 2)) && grep -qF "KeyW would be both players' key" <<<"$err" || fail "a clash with the file: status $status, '$err'"
[[ $(cat "$XDG_CONFIG_HOME/quendrafel/settings") == 'player2-keys = KeyW KeyS KeyA KeyD' ]] || fail "the settings file changed"
rm -r "$XDG_CONFIG_HOME"
touch "$work/plain-file"
run "$work/plain-file"
((status == 2)) && grep -qF "not a folder" <<<"$err" || fail "a file as FOLDER: status $status, '$err'"
echo "refused command lines: passed"

# --campaign from a program with no campaign beside it: says where it looked.
mkdir -p "$work/lone/bin"
cp "$game" "$work/lone/bin/quendrafel"
status=0
"$work/lone/bin/quendrafel" --campaign >"$work/out" 2>"$work/err" </dev/null || status=$?
((status == 1)) || fail "--campaign without a campaign ended with status $status"
grep -qF "not installed next to this program ($work/lone/share/quendrafel/campaign)" "$work/err" ||
    fail "--campaign without a campaign says: $(cat "$work/err")"
[[ ! -e $XDG_DATA_HOME ]] || fail "--campaign without a campaign made a copy"
echo "--campaign without a campaign: passed"

# quendrafel FOLDER plays in FOLDER: with no level list there, the sprite
# files it reads first are created in FOLDER (not in the current folder),
# then error 53, then one line on the way to the shipped levels.
mkdir "$work/levels"
run "$work/levels"
((status == 1)) || fail "an empty FOLDER ended with status $status: $err"
mapfile -t lines <<<"$err"
((${#lines[@]} == 2)) || fail "expected two lines on standard error, got: $err"
[[ ${lines[0]} =~ ^Error\ 53\ at\ pgm-ctr:\ [0-9]+$ ]] || fail "first line '${lines[0]}' is not error 53's"
[[ ${lines[1]} == *"quendrafel --campaign"* ]] || fail "no hint at the shipped levels: '${lines[1]}'"
[[ $(cd "$work/levels" && ls | sort | tr '\n' ' ') == "FAHNE.SPR LAND.SPR OBJ.SPR POINT.SPR STEIN.SPR " ]] ||
    fail "FOLDER holds $(ls "$work/levels"), not the five sprite files"
[[ -z $(ls -A "$work/cwd") ]] || fail "the game wrote into the folder it was started in"
# The same from inside the folder, without an argument, as the game always played.
rm -f "$work/levels"/*
(cd "$work/levels" && timeout 20 "$game") >"$work/out" 2>"$work/err" </dev/null && fail "no LEV.INI, yet status 0"
head -n 1 "$work/err" | grep -Eqx 'Error 53 at pgm-ctr: [0-9]+' || fail "no error 53 line: $(cat "$work/err")"
echo "quendrafel FOLDER: passed"
# A recording that cannot open its window (no display) leaves no demo behind.
status=0
(cd "$work/cwd" && SDL_VIDEODRIVER=no-such-driver exec timeout 20 "$game" --record "$work/nodisplay.qdm") \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
((status != 0)) || fail "--record without a display ended with status 0"
[[ -s $work/err ]] || fail "--record without a display said nothing"
[[ ! -e $work/nodisplay.qdm ]] || fail "--record without a display left its demo: $(cat "$work/nodisplay.qdm")"
echo "--record without a display: passed"
echo "command line test passed"
