#!/usr/bin/env bash
# The installed and the packaged game, as a player and a packager meet them:
#   1. cmake --install into a scratch DESTDIR: every file in its place, the
#      desktop entry and the AppStream metadata valid;
#   2. cpack -G DEB: quendrafel_<version>_<arch>.deb with the libraries'
#      packages as dependencies, no lintian error, and none of lintian's
#      hardening tags that the build's HARDENING (full, unfortified: all but
#      _FORTIFY_SOURCE, none) rules out;
#   3. the package unpacked with dpkg-deb -x into a scratch folder and its
#      quendrafel --campaign played in a real window under Xvfb, with HOME and
#      XDG_DATA_HOME in scratch folders: the campaign is copied into the
#      player's folder and nothing is written into the unpacked tree; F12
#      saves the window's picture and the game does not see it; a second
#      start plays the copy and keeps a change made to it.
#
#   package_test.sh BUILD_DIR VERSION CMAKE CPACK HARDENING
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"

build=$(realpath "${1:?usage: package_test.sh BUILD_DIR VERSION CMAKE CPACK HARDENING}")
version=${2:?}
cmake=${3:?}
cpack=${4:?}
hardening=${5:?}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly app_id=org.quendrafel.Quendrafel
readonly screen_w=1280 screen_h=1024
need_tools "bash setup.sh test installs it" dpkg-deb dpkg-shlibdeps lintian desktop-file-validate appstreamcli \
    Xvfb xdotool xwd xprop convert identify python3 timeout

begin_window_run

# --- 1. Install into a scratch DESTDIR.
dest=$work/dest
DESTDIR=$dest "$cmake" --install "$build" --prefix /usr >"$work/install.log" || fail "install: $(cat "$work/install.log")"
campaign_files="LEV.INI $(for n in $(seq -w 1 14); do printf 'LEVEL%s.LEV ' "$n"; done)OBJ.SPR STEIN.SPR FAHNE.SPR POINT.SPR LAND.SPR"
wanted=(usr/games/quendrafel usr/bin/quendrafel-maker usr/bin/quendrafel-server
    usr/share/applications/$app_id.desktop usr/share/metainfo/$app_id.metainfo.xml
    usr/share/man/man6/quendrafel.6.gz usr/share/man/man1/quendrafel-maker.1.gz usr/share/man/man1/quendrafel-server.1.gz
    usr/share/doc/quendrafel/LICENSE usr/share/doc/quendrafel/FONT-LICENSE usr/share/doc/quendrafel/copyright
    usr/share/doc/quendrafel/changelog.gz usr/share/doc/quendrafel/README)
for name in $campaign_files; do wanted+=("usr/share/quendrafel/campaign/$name"); done
for size in 16 32 48 64 128 256; do wanted+=("usr/share/icons/hicolor/${size}x$size/apps/$app_id.png"); done
for file in "${wanted[@]}"; do
    [[ -f $dest/$file ]] || fail "not installed: /$file"
done
found=$(cd "$dest" && find . -type f | wc -l)
((found == ${#wanted[@]})) || fail "installed $found files, expected ${#wanted[@]}: $(cd "$dest" && find . -type f)"
[[ -x $dest/usr/games/quendrafel && -x $dest/usr/bin/quendrafel-maker && -x $dest/usr/bin/quendrafel-server ]] ||
    fail "the programs are not executable"
for size in 16 32 48 64 128 256; do
    got=$(identify -format '%wx%h' "$dest/usr/share/icons/hicolor/${size}x$size/apps/$app_id.png")
    [[ $got == "${size}x$size" ]] || fail "the ${size}x$size icon is $got"
done
desktop=$dest/usr/share/applications/$app_id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate found errors"
grep -qx 'Exec=/usr/games/quendrafel --campaign' "$desktop" || fail "the menu entry does not start /usr/games/quendrafel --campaign"
grep -qx 'Categories=Game;ActionGame;' "$desktop" || fail "the menu entry is not in Game and ActionGame"
appstreamcli validate --no-net "$dest/usr/share/metainfo/$app_id.metainfo.xml" >"$work/appstream.log" 2>&1 ||
    fail "appstreamcli: $(cat "$work/appstream.log")"
! grep -n 'example\.' "$dest/usr/share/metainfo/$app_id.metainfo.xml" ||
    fail "the metadata names a made-up address, which a software centre shows as nothing"
for manual in man6/quendrafel.6.gz man1/quendrafel-maker.1.gz man1/quendrafel-server.1.gz; do
    zcat "$dest/usr/share/man/$manual" | grep -q '^\.TH' || fail "$manual is not a troff manual"
done
readme=$dest/usr/share/doc/quendrafel/README
for part in "quendrafel --campaign" "Up arrow" Gamepads "/usr/share/quendrafel/campaign" "--record" F12 \
    "~/.config/quendrafel/settings" "player2-keys" \
    "/usr/share/doc/quendrafel/copyright"; do
    grep -qF -- "$part" "$readme" || fail "the players' README does not mention '$part'"
done
! grep -q '@' "$readme" || fail "the players' README keeps a placeholder: $(grep '@' "$readme")"
echo "install into DESTDIR: passed (${#wanted[@]} files)"

# --- 2. The Debian package.
arch=$(dpkg --print-architecture)
(cd "$build" && "$cpack" -G DEB -B "$work/package") >"$work/cpack.log" 2>&1 || fail "cpack: $(cat "$work/cpack.log")"
deb=$work/package/quendrafel_${version}_$arch.deb
[[ -f $deb ]] || fail "no $(basename "$deb"): $(ls "$work/package")"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libsdl2-2.0-0 libpng16-16 libc6 libstdc++6; do
    grep -q "\b$library\b" <<<"$depends" || fail "Depends lacks $library: $depends"
done
[[ $(dpkg-deb -f "$deb" Section) == games ]] || fail "the package is not in section games"
# Errors fail; warnings are shown. The one left is package-section-games-but-
# has-usr-bin: quendrafel-maker is a maker's tool and quendrafel-server a
# server, both in /usr/bin.
lintian -I --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || {
    cat "$work/lintian.log" >&2
    fail "lintian found errors"
}
sed -n 's/^/  lintian: /p' "$work/lintian.log" | grep -v 'root privileges' || true
case $hardening in
    full) allowed='^$' ;;
    unfortified) allowed='^hardening-no-fortify-functions$' ;;
    none) allowed='.' ;;
    *) fail "HARDENING is full, unfortified or none, not '$hardening'" ;;
esac
unhardened=$(grep -o 'hardening-[a-z-]*' "$work/lintian.log" | sort -u | grep -v "$allowed" || true)
[[ -z $unhardened ]] || fail "the programs lack hardening: $unhardened"
# Reproducible: a second run gives the same bytes, its file times and the
# manuals' dates those of the tree's last commit.
sleep 1.1
(cd "$build" && "$cpack" -G DEB -B "$work/package-again") >"$work/cpack-again.log" 2>&1 ||
    fail "cpack again: $(cat "$work/cpack-again.log")"
cmp "$deb" "$work/package-again/$(basename "$deb")" || fail "two cpack runs over one tree made different packages"
epoch=$("$here/../../packaging/source_date_epoch.sh" "$here/../.." 0)
newest=$(dpkg-deb --fsys-tarfile "$deb" | tar -t --full-time -v | awk '{ print $4 " " $5 }' | sort -u)
[[ $newest == "$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')" ]] || fail "the package's file times are $newest, not the last commit's"
manual_date=$(zcat "$dest/usr/share/man/man6/quendrafel.6.gz" | sed -n 's/^\.TH "quendrafel" "6" "\(.*\)".*/\1/p')
[[ $manual_date == "$(date -u -d "@$epoch" +%F)" ]] || fail "the manual is dated $manual_date, not by the last commit"
echo "Debian package $(basename "$deb"): passed (reproducible)"

# --- 3. The unpacked package in a real window.
unpacked=$work/unpacked
dpkg-deb -x "$deb" "$unpacked"
game=$unpacked/usr/games/quendrafel
snapshot "$unpacked" >"$work/unpacked.before"

export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
unset XDG_PICTURES_DIR
mkdir -p "$HOME" "$work/cwd"
copy=$XDG_DATA_HOME/quendrafel/campaign
shots=$HOME/Pictures/Quendrafel

start_xvfb "$work" "${screen_w}x${screen_h}"
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

start_game() {
    out=$work/$1.out
    err=$work/$1.err
    (cd "$work/cwd" && exec env --default-signal=INT "$game" --campaign) >"$out" 2>"$err" &
    game_pid=$!
}

# True when text row $1 of the window reads $2 (a shell pattern).
row_reads() {
    capture || return 1
    shown=$(python3 "$here/screen_rows.py" "$work/capture.gray" "$WIDTH" "$HEIGHT" "$1" 2>&1) || return 1
    # shellcheck disable=SC2053
    [[ $shown == $2 ]]
}

wait_row() {
    eventually row_reads "$1" "$2" || fail "row $1 reads '$shown', not '$2'"
}

readonly title="Travunelkossbrand Quendrafel for two players"

# First start: the copy is made, the intermission of level 1 shows.
start_game first
find_window
wait_row 1 "$title"
wait_row 3 "LEVEL01.LEV"
[[ -d $copy ]] || fail "no copy of the campaign in $copy"
grep -q "copied the campaign to $copy" "$err" || fail "the first start did not say where the copy went: $(cat "$err")"

# The window's icon is the desktop's 64-pixel icon, pixel for pixel.
xprop -id "$wid" -notype 32c _NET_WM_ICON >"$work/icon.prop" || fail "no _NET_WM_ICON on the window"
convert "$unpacked/usr/share/icons/hicolor/64x64/apps/$app_id.png" -colorspace gray -depth 8 "gray:$work/icon.gray"
python3 - "$work/icon.prop" "$work/icon.gray" <<'PY' || fail "the window's icon is not the desktop's"
import sys
values = [int(v) for v in open(sys.argv[1]).read().split("=", 1)[1].replace(",", " ").split()]
grey = open(sys.argv[2], "rb").read()
width, height, argb = values[0], values[1], values[2:2 + values[0] * values[1]]
if (width, height) != (64, 64) or len(argb) != len(grey):
    sys.exit(f"icon is {width} x {height}")
wrong = sum(1 for a, g in zip(argb, grey) if (a & 0xFFFFFF) != (0xFFFFFF if g == 255 else 0) or a >> 24 != 255)
if wrong:
    sys.exit(f"{wrong} icon pixels differ")
PY
echo "window icon: passed"

# F12: a PNG of exactly what the window shows, and the intermission goes on
# (any key that reached the game would start the level).
timeout 10 xdotool key F12
eventually compgen -G "$shots/quendrafel-*.png" >/dev/null || fail "F12 saved no picture in $shots: $(cat "$err")"
shot=$(compgen -G "$shots/quendrafel-*.png" | head -n 1)
sleep 1
capture || fail "no capture of the window"
convert "$shot" -colorspace gray -depth 8 "gray:$work/shot.gray"
[[ $(identify -format '%wx%h' "$shot") == "${WIDTH}x$HEIGHT" ]] ||
    fail "the picture is $(identify -format '%wx%h' "$shot"), the window ${WIDTH}x$HEIGHT"
cmp -s "$work/shot.gray" "$work/capture.gray" || fail "the picture's pixels are not the window's"
row_reads 1 "$title" || fail "F12 reached the game: row 1 reads '$shown'"
(($(compgen -G "$shots/*" | wc -l) == 1)) || fail "one F12, more than one picture: $(ls "$shots")"
echo "F12 picture: passed"

# A key starts level 1; Escape ends the game with status 0. A key that comes
# between a frame's key step and its next start is dropped, so Escape may
# need a second press.
timeout 10 xdotool key Return
wait_row 1 "Pelmarokvendist Quendrafel*"
for _ in 1 2 3; do
    game_running || break
    timeout 10 xdotool key Escape
    sleep 1
done
expect_exit 0
for name in $campaign_files; do
    cmp -s "$copy/$name" "$unpacked/usr/share/quendrafel/campaign/$name" || fail "$name in the copy is not the shipped one"
done
snapshot "$unpacked" >"$work/unpacked.after"
diff "$work/unpacked.before" "$work/unpacked.after" >&2 || fail "the game wrote into the unpacked package"
[[ -z $(ls -A "$work/cwd") ]] || fail "the game wrote into the folder it was started in"
echo "first start of the unpacked package: passed"

# Second start: the copy is played as the player left it.
printf 'LEVEL14.LEV\r\nLEVEL01.LEV\r\n' >"$copy/LEV.INI"
start_game second
find_window
wait_row 1 "$title"
wait_row 3 "LEVEL14.LEV"
! grep -q "copied" "$err" || fail "the second start copied the campaign again"
kill -TERM "$game_pid"
expect_exit 0
[[ $(cat "$copy/LEV.INI") == $'LEVEL14.LEV\r\nLEVEL01.LEV\r' ]] || fail "the change to the copy was lost"
snapshot "$unpacked" >"$work/unpacked.after"
diff "$work/unpacked.before" "$work/unpacked.after" >&2 || fail "the game wrote into the unpacked package"
echo "second start keeps the player's copy: passed"
echo "package test passed"
