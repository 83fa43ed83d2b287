#!/usr/bin/env bash
# The Windows zip as a player gets it:
#   zip_test.sh ZIP OBJDUMP
# It unpacks to one folder holding both programs, the campaign's files
# beside them (LEV.INI and every level it names, the five sprites), the
# README and the licences, and nothing else; the programs need no DLL beyond
# Windows' own; and quendrafel-maker.exe, run there under Wine, passes the
# campaign with its check and changes nothing.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
zip=${1:?usage: zip_test.sh ZIP OBJDUMP}
objdump=${2:?usage: zip_test.sh ZIP OBJDUMP}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

[[ -f $zip ]] || fail "no zip at $zip"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$zip" "$work" <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for info in z.infolist():
        # A name leading out of the folder would be a broken zip.
        if info.filename.startswith("/") or ".." in info.filename.split("/"):
            sys.exit(f"unsafe name in the zip: {info.filename}")
    z.extractall(sys.argv[2])
EOF

name=$(basename "$zip" .zip)
folder=$work/$name
[[ $(ls "$work") == "$name" ]] || fail "the zip does not unpack to the one folder $name: $(ls "$work")"

# What must be there: the level names come from the list itself.
[[ -f $folder/LEV.INI ]] || fail "no LEV.INI beside the programs"
{
    printf '%s\n' quendrafel.exe quendrafel-maker.exe LEV.INI OBJ.SPR STEIN.SPR FAHNE.SPR POINT.SPR LAND.SPR \
        README.txt LICENSE.txt licences/SDL2.txt licences/libpng.txt licences/zlib.txt licences/font.txt \
        licences/mingw-w64-runtime.txt licences/gcc-runtime.txt
    tr -d '\r' <"$folder/LEV.INI" | sed '/^$/d'
} | LC_ALL=C sort >"$work/wanted"
(cd "$folder" && find . -type f -printf '%P\n' | LC_ALL=C sort) >"$work/found"
diff "$work/wanted" "$work/found" >&2 || fail "the zip's files are not the ones wanted (< missing, > extra)"
(($(wc -l <"$work/wanted") > 16)) || fail "LEV.INI names no levels"

for text in README.txt LICENSE.txt "$folder"/licences/*.txt; do
    text=${text#"$folder/"}
    [[ -s $folder/$text ]] || fail "$text is empty"
    ! tr -d '\r' <"$folder/$text" | cmp -s - "$folder/$text" || fail "$text does not have Windows line ends"
done
grep -q 'Windows' "$folder/README.txt" || fail "README.txt says nothing about Windows"
# The players' README, not the developers': how to start here, and nothing
# of building.
grep -q 'double-click quendrafel.exe' "$folder/README.txt" || fail "README.txt does not say how to start the game"
! grep -qE 'setup\.sh|cmake|@[A-Z_]+@' "$folder/README.txt" || fail "README.txt is not the players' README"
# F12's pictures go where the game puts them: the Pictures folder Windows names
# (hosts/screenshot_windows.cpp), which needs no HOME.
grep -q 'your Pictures folder' "$folder/README.txt" || fail "README.txt does not say F12 saves in the Pictures folder"
! grep -q 'HOME' "$folder/README.txt" || fail "README.txt still sends players to HOME: $(grep HOME "$folder/README.txt")"
grep -qF '%APPDATA%\Quendrafel\settings.txt' "$folder/README.txt" || fail "README.txt does not say where the settings are"
grep -q 'quendrafel --join CODE' "$folder/README.txt" && grep -q "Windows' own WebSocket" "$folder/README.txt" ||
    fail "README.txt does not say how the zip plays online"

# Only Windows' own DLLs: SDL2, libpng, zlib and the C++ runtime are inside;
# online play's WebSocket and TLS are Windows' own WinHTTP.
for program in quendrafel.exe quendrafel-maker.exe; do
    "$objdump" -p "$folder/$program" | sed -n 's/^\s*DLL Name: //p' | tr 'a-z' 'A-Z' | LC_ALL=C sort -u >"$work/dlls"
    extra=$(grep -vxE '(KERNEL32|USER32|GDI32|ADVAPI32|SHELL32|OLE32|OLEAUT32|IMM32|VERSION|WINMM|SETUPAPI|WINHTTP|MSVCRT|CFGMGR32|HID|DINPUT8|XINPUT1_4|WS2_32|SHLWAPI|UXTHEME|COMDLG32)\.DLL' "$work/dlls" || true)
    [[ -z $extra ]] || fail "$program needs DLLs that Windows does not have: $extra"
    grep -qx 'KERNEL32.DLL' "$work/dlls" || fail "cannot read $program's imports"
    [[ $program == quendrafel-maker.exe ]] || grep -qx 'WINHTTP.DLL' "$work/dlls" ||
        fail "$program has no WinHTTP: it was built without online play"
done
"$objdump" -p "$folder/quendrafel.exe" >"$work/headers"
grep -Eq '^Subsystem\s+0+2\s' "$work/headers" || fail "quendrafel.exe is not a GUI program"
# WinHTTP's WebSocket calls are looked up when a game goes online, not
# imported: a Windows without them (before 8) still starts the game.
! grep -q 'WinHttpWebSocket' "$work/headers" || fail "quendrafel.exe imports WinHTTP's WebSocket calls and starts on Windows 8 only"

# The maker's check of the campaign, in the unpacked folder, as a player
# runs it there.
snapshot() { (cd "$folder" && find . -type f -exec sha256sum {} + | LC_ALL=C sort -k2); }
snapshot >"$work/before"
status=0
(cd "$folder" && "$here/wine.sh" ./quendrafel-maker.exe check LEV.INI) >"$work/check.out" 2>&1 || status=$?
((status == 0)) || fail "quendrafel-maker.exe check LEV.INI failed with status $status: $(cat "$work/check.out")"
snapshot >"$work/after"
diff "$work/before" "$work/after" >&2 || fail "the check changed the unpacked folder"
# A name means what it means on Linux: "T.LEV " (a blank at the end) is not
# the T.LEV beside it, and the check says so as the Linux build does.
row=$work/trailing-blank
mkdir "$row"
cp "$folder"/*.SPR "$row"/
cp "$folder/$(tr -d '\r' <"$folder/LEV.INI" | head -n 1 | tr -d ' ')" "$row/T.LEV"
printf 'T.LEV \r\n' >"$row/LEV.INI"
status=0
(cd "$row" && "$here/wine.sh" ./../"$name"/quendrafel-maker.exe check LEV.INI) >"$work/row.out" 2>&1 || status=$?
((status == 1)) && grep -q 'problem  the file does not exist' "$work/row.out" ||
    fail "check of a LEV.INI naming \"T.LEV \" beside T.LEV (status $status): $(cat "$work/row.out")"
echo "$(grep -c . "$work/check.out") lines from the check:"
head -n 3 "$work/check.out"
echo "Windows zip test passed"
