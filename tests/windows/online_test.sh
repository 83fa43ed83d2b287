#!/usr/bin/env bash
# Online play between the Windows build under Wine and the native Linux game,
# through the Linux quendrafel-server on loopback:
#   online_test.sh SERVER NATIVE_PROBE WINDOWS_PROBE.EXE MAKER GAME_FOLDER [QUENDRAFEL.EXE]
# The probes are the real game, launcher, net host and WebSocket without a
# window, with scripted keys (tests/net/online_game_probe.cpp); on Windows the
# WebSocket is WinHTTP's. First the words for a server not there or without
# TLS, and (with QUENDRAFEL.EXE) a gallery set the server lacks. Then the
# Windows side joins, hosts, and joins again with its connection dropped in
# play; then, given QUENDRAFEL.EXE, the game itself joins in its window on a
# virtual X display, its keys typed by xdotool, and downloads and plays a
# set of the server's gallery. Every game's two demos must be byte for byte
# the same and replay as recorded.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
usage="usage: online_test.sh SERVER NATIVE_PROBE WINDOWS_PROBE.EXE MAKER GAME_FOLDER [QUENDRAFEL.EXE]"
server_bin=${1:?$usage} native_probe=${2:?$usage} windows_probe=${3:?$usage} maker=${4:?$usage}
game_folder=${5:?$usage} windows_game=${6:-}
wine=$here/wine.sh

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
for program in "$server_bin" "$native_probe" "$maker"; do
    [[ -x $program ]] || fail "no $program: build the native build first (cmake --build --preset debug), or point QUENDRAFEL_NATIVE_BUILD at one"
done
[[ -f $windows_probe ]] || fail "no $windows_probe"
[[ -f $game_folder/LEV.INI ]] || fail "no game folder at $game_folder"

work=$(mktemp -d "${TMPDIR:-/tmp}/quendrafel-windows-online-XXXXXX")
server_pid=
xvfb_pid=
pids=()
cleanup() {
    for pid in "${pids[@]}" $server_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    [[ -n ${KEEP_WORK:-} ]] || rm -rf "$work"
}
trap cleanup EXIT

# Windows' name for a path here (Wine's Z: drive is the Linux root).
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
# A Windows program's lines end in CR LF.
lines_of() { tr -d '\r' <"$1"; }

"$server_bin" --address 127.0.0.1 --port 0 --database "$work/gallery.db" >"$work/server.out" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
    port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$work/server.out" | head -1)
    [[ -n $port ]] && break
    sleep 0.05
done
[[ -n $port ]] || fail "the server did not start: $(cat "$work/server.out")"
url=ws://127.0.0.1:$port/

# The keys each side's probe presses, in ms from the start of the game: the
# intermission's key, steering, a pause ended by the other side, and player
# 2's letters (the arrows become them on the guest's side).
host_keys=300:enter,800:up,1300:right,1900:left,2400:p,2700:down,3300:right,3900:up,4500:left,5100:down
guest_keys=450:x,1000:s,1600:c,2100:z,2650:left,3100:s,3700:x,4300:c,4900:right

# side NAME PROBE ARGUMENTS...: the probe in the background, its lines in
# $work/NAME.out, its pid in $last_pid.
side() {
    local name=$1 probe=$2
    shift 2
    if [[ $probe == *.exe ]]; then
        "$wine" "$probe" "$@" >"$work/$name.out" 2>&1 &
    else
        "$probe" "$@" >"$work/$name.out" 2>&1 &
    fi
    last_pid=$!
    pids+=("$last_pid")
}

# The room's code once the host has one; Windows' line ends stripped.
room_code() {
    local code_file=$1
    for _ in $(seq 600); do
        [[ -s $code_file ]] && break
        sleep 0.05
    done
    [[ -s $code_file ]] || fail "the host got no room: $(cat "$work"/*.out)"
    tr -d '\r\n' <"$code_file"
}

# Both demos of game NAME the same, ended by Escape, each replaying as
# recorded; the side TOLD (if given), which did not press Escape, was told so.
check() {
    local name=$1 told=${2:-}
    cmp "$work/$name.host.demo" "$work/$name.guest.demo" ||
        fail "$name: the two demos differ: $(diff "$work/$name.host.demo" "$work/$name.guest.demo" | head -5)"
    grep -q "^end escape " "$work/$name.host.demo" || fail "$name: the game did not end by Escape: $(grep ^end "$work/$name.host.demo")"
    for side in host guest; do
        "$maker" replay "$work/$name.$side.demo" --folder "$work/$name" >"$work/$name.$side.replay" ||
            fail "$name: quendrafel-maker replay of the $side's demo: $(cat "$work/$name.$side.replay")"
        grep -q "^replay: as recorded" "$work/$name.$side.replay" || fail "$name: $(cat "$work/$name.$side.replay")"
    done
    if [[ -n $told ]]; then
        lines_of "$work/$name.$told.out" | grep -qx "the other player ended the game" ||
            fail "$name: the $told was not told that the other player ended the game: $(cat "$work/$name.$told.out")"
    fi
    local reads
    reads=$(grep -c '^[0-9]' "$work/$name.host.demo")
    ((reads > 5)) || fail "$name: only $reads reads with keys: the keys did not reach the game"
    echo "$name: $reads reads with keys, both demos alike, replayed as recorded"
}

# --- No server on the port, and TLS asked of a server that speaks none: the
# Windows game fails, saying why.
while IFS='|' read -r address words; do
    status=0
    "$wine" "$windows_probe" --server "$address" --join ABCDEFG --record "$(windows_path "$work/none.demo")" \
        >"$work/unreachable.out" 2>&1 || status=$?
    ((status != 0)) || fail "$address: the game went on without a server"
    lines_of "$work/unreachable.out" | grep -qxF "$words" ||
        fail "$address: the game did not say '$words': $(cat "$work/unreachable.out")"
done <<END
ws://127.0.0.1:1/|cannot reach the server 127.0.0.1: the connection was refused
wss://127.0.0.1:$port/|no secure connection to the server 127.0.0.1: it did not answer in TLS
END
echo "no server, no TLS: the Windows game says why"

# --- The gallery over WinHTTP's GET (quendrafel.exe, when given): a set the
# server does not have, and one from no server at all, each refused with its
# words.
[[ -z $windows_game ]] || while IFS='|' read -r address words; do
    status=0
    "$wine" "$windows_game" --gallery 7 --server "$address" >"$work/gallery.out" 2>&1 || status=$?
    ((status != 0)) || fail "gallery at $address: the game went on without the set"
    lines_of "$work/gallery.out" | grep -qxF "$words" ||
        fail "gallery at $address: the game did not say '$words': $(cat "$work/gallery.out")"
done <<END
$url|quendrafel: the gallery at $url has no set 7 to play: there is none of that number, or it is being checked, was refused or withdrawn
ws://127.0.0.1:1/|quendrafel: cannot reach the server 127.0.0.1: the connection was refused, and set 7 of the gallery at ws://127.0.0.1:1/ was never downloaded here
END
[[ -z $windows_game ]] || echo "gallery: the Windows game asks the server and says why there is no set"

# --- The Windows game joins a room the native game hosts; the host ends it.
# The host's levels are the most a list may name, so that the start the
# Windows side receives is larger than one receive of its WebSocket takes.
mkdir "$work/joins" && cp "$game_folder"/*.SPR "$work/joins/"
levels=("$game_folder"/*.LEV)
for i in $(seq 110); do
    name=$(printf 'L%03d.LEV' "$i")
    cp "${levels[(i - 1) % ${#levels[@]}]}" "$work/joins/$name"
    printf '%s\r\n' "$name"
done >"$work/joins/LEV.INI"
side joins.host "$native_probe" --server "$url" --host "$work/joins" --record "$work/joins.host.demo" \
    --code-to "$work/joins.code" --keys "$host_keys,6000:esc"
host_pid=$last_pid
code=$(room_code "$work/joins.code")
side joins.guest "$windows_probe" --server "$url" --join "$code" --record "$(windows_path "$work/joins.guest.demo")" \
    --keys "$guest_keys"
wait "$last_pid" || fail "joins: the Windows guest failed: $(cat "$work/joins.guest.out")"
wait "$host_pid" || fail "joins: the native host failed: $(cat "$work/joins.host.out")"
check joins guest

# --- The Windows game hosts, sending its files; the native guest ends it.
mkdir "$work/hosts" && cp "$game_folder"/* "$work/hosts/"
side hosts.host "$windows_probe" --server "$url" --host "$(windows_path "$work/hosts")" \
    --record "$(windows_path "$work/hosts.host.demo")" --code-to "$(windows_path "$work/hosts.code")" --keys "$host_keys"
host_pid=$last_pid
code=$(room_code "$work/hosts.code")
side hosts.guest "$native_probe" --server "$url" --join "$code" --record "$work/hosts.guest.demo" \
    --keys "$guest_keys,6000:esc"
wait "$last_pid" || fail "hosts: the native guest failed: $(cat "$work/hosts.guest.out")"
wait "$host_pid" || fail "hosts: the Windows host failed: $(cat "$work/hosts.host.out")"
check hosts host

# --- The Windows guest's connection drops in play: it takes its seat up
# again over a new WinHTTP connection and catches up from the room's log.
mkdir "$work/drops" && cp "$game_folder"/* "$work/drops/"
side drops.host "$native_probe" --server "$url" --host "$work/drops" --record "$work/drops.host.demo" \
    --code-to "$work/drops.code" --keys "$host_keys,6000:esc"
host_pid=$last_pid
code=$(room_code "$work/drops.code")
side drops.guest "$windows_probe" --server "$url" --join "$code" --record "$(windows_path "$work/drops.guest.demo")" \
    --keys "$guest_keys" --drop-at 2500
wait "$last_pid" || fail "drops: the Windows guest failed: $(cat "$work/drops.guest.out")"
wait "$host_pid" || fail "drops: the native host failed: $(cat "$work/drops.host.out")"
lines_of "$work/drops.guest.out" | grep -qx "dropped the connection" || fail "drops: the connection never dropped"
check drops guest

[[ -n $windows_game ]] || {
    echo "Windows online test passed (without the window)"
    exit 0
}

# --- quendrafel.exe itself joins, in its window, finding the server through
# QUENDRAFEL_SERVER: keys from xdotool until the native host's Escape ends
# the game; the other side's words come in a message box, which a key closes.
source "$here/../support/xvfb.sh"
need_tools "apt-get install xvfb xdotool" Xvfb xdotool
start_xvfb "$work" 1280x1024
export QUENDRAFEL_WINE_DISPLAY=$DISPLAY
mkdir "$work/window" && cp "$game_folder"/* "$work/window/"
side window.host "$native_probe" --server "$url" --host "$work/window" --record "$work/window.host.demo" \
    --code-to "$work/window.code" --keys "$host_keys,9000:esc"
host_pid=$last_pid
code=$(room_code "$work/window.code")
mkdir "$work/window-guest"
# The server from QUENDRAFEL_SERVER, as a player sets it once.
(cd "$work/window-guest" && QUENDRAFEL_SERVER=$url exec "$wine" "$windows_game" --join "$code" --record guest.demo) \
    >"$work/window.guest.out" 2>&1 &
game_pid=$!
pids+=("$game_pid")
wid=
for _ in $(seq 300); do
    wid=$(xdotool search --onlyvisible --name '^Quendrafel' | head -n 1) || true
    [[ -n $wid ]] && break
    kill -0 "$game_pid" 2>/dev/null || fail "window: quendrafel.exe ended: $(cat "$work/window.guest.out")"
    sleep 0.1
done
[[ -n $wid ]] || fail "window: no window of quendrafel.exe: $(cat "$work/window.guest.out")"
# Player 2's keys, and the arrows that become them, until the game ends.
typed=0
for key in Return x s c Left z Up x c Right s; do
    kill -0 "$host_pid" 2>/dev/null || break
    timeout 10 xdotool windowfocus --sync "$wid" key "$key" 2>/dev/null && typed=$((typed + 1))
    sleep 0.6
done
wait "$host_pid" || fail "window: the native host failed: $(cat "$work/window.host.out")"
told=
for _ in $(seq 300); do
    lines_of "$work/window.guest.out" | grep -qx "quendrafel: the other player ended the game" && told=yes && break
    sleep 0.1
done
[[ -n $told ]] || fail "window: quendrafel.exe did not say that the other player ended the game: $(cat "$work/window.guest.out")"
for _ in $(seq 50); do
    kill -0 "$game_pid" 2>/dev/null || break
    box=$(xdotool search --onlyvisible --name '^Quendrafel$' | head -n 1) || true
    [[ -n $box ]] && timeout 10 xdotool windowfocus --sync "$box" key Return 2>/dev/null || true
    sleep 0.2
done
status=0
wait "$game_pid" || status=$?
((status == 0)) || fail "window: quendrafel.exe ended with status $status: $(cat "$work/window.guest.out")"
mv "$work/window-guest/guest.demo" "$work/window.guest.demo"
check window
# The host presses no letter: a letter in the demo came from the window.
grep -qE '^[0-9]+ [sxcyz]$' "$work/window.guest.demo" ||
    fail "window: none of the $typed keys typed into the window reached the game: $(grep '^[0-9]' "$work/window.guest.demo")"

# --- quendrafel.exe --gallery ID: the game folder, published on the server,
# comes down over WinHTTP's GET into %APPDATA%\Quendrafel\gallery\ID as
# exactly its files and plays there: the intermission's key, then Escape.
set_id=$(python3 - "$port" "$game_folder" <<'PY'
import io, json, os, sys, time, urllib.request, zipfile
port, folder = sys.argv[1:3]
files = io.BytesIO()
with zipfile.ZipFile(files, "w", zipfile.ZIP_DEFLATED) as archive:
    for name in sorted(os.listdir(folder)):
        archive.write(os.path.join(folder, name), name)
boundary = "----windows-online-test"
body = b"".join(f"--{boundary}\r\nContent-Disposition: form-data; name=\"{name}\"\r\n\r\n{value}\r\n".encode()
                for name, value in (("title", "Windows"), ("maker", "Tester")))
body += (f"--{boundary}\r\nContent-Disposition: form-data; name=\"zip\"; filename=\"set.zip\"\r\n"
         "Content-Type: application/zip\r\n\r\n").encode() + files.getvalue() + f"\r\n--{boundary}--\r\n".encode()
request = urllib.request.Request(f"http://127.0.0.1:{port}/api/sets", data=body, method="POST",
                                 headers={"Content-Type": f"multipart/form-data; boundary={boundary}"})
set_id = json.loads(urllib.request.urlopen(request, timeout=20).read())["id"]
until = time.monotonic() + 60
while True:
    status = json.loads(urllib.request.urlopen(f"http://127.0.0.1:{port}/api/sets/{set_id}", timeout=20).read())["status"]
    if status != "checking" or time.monotonic() > until:
        break
    time.sleep(0.1)
if status != "listed":
    sys.exit(f"the set is {status}, not listed")
print(set_id)
PY
) || fail "gallery: the set could not be published"
prefix=${QUENDRAFEL_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/quendrafel/wine-prefix}
appdata=$(find "$prefix/drive_c/users" -mindepth 3 -maxdepth 3 -path '*/AppData/Roaming' ! -path '*/Public/*' | head -n 1)
[[ -n $appdata ]] || fail "gallery: no AppData\\Roaming in the Wine prefix $prefix"
copy=$appdata/Quendrafel/gallery/$set_id
rm -rf "$copy"
(cd "$work" && exec "$wine" "$windows_game" --gallery "$set_id" --server "$url") >"$work/gallery.out" 2>&1 &
game_pid=$!
pids+=("$game_pid")
wid=
for _ in $(seq 300); do
    wid=$(xdotool search --onlyvisible --name '^Quendrafel$' | head -n 1) || true
    [[ -n $wid ]] && break
    kill -0 "$game_pid" 2>/dev/null || fail "gallery: quendrafel.exe ended: $(cat "$work/gallery.out")"
    sleep 0.1
done
[[ -n $wid ]] || fail "gallery: no window of quendrafel.exe: $(cat "$work/gallery.out")"
# A key that lands between a frame's key step and its next start is taken
# unread, so Escape may need more than one press.
for key in Return Escape Escape Escape Escape; do
    kill -0 "$game_pid" 2>/dev/null || break
    timeout 10 xdotool windowfocus --sync "$wid" key "$key" 2>/dev/null || true
    sleep 1
done
status=0
wait "$game_pid" || status=$?
((status == 0)) || fail "gallery: quendrafel.exe ended with status $status: $(cat "$work/gallery.out")"
(cd "$game_folder" && find . -type f -printf '%P\n'; echo .quendrafel-copy) | LC_ALL=C sort >"$work/wanted"
(cd "$copy" && find . -type f -printf '%P\n') | LC_ALL=C sort >"$work/copied"
diff "$work/wanted" "$work/copied" >&2 || fail "gallery: the copy in $copy holds other files than the set's"
for name in $(cd "$game_folder" && ls); do
    cmp -s "$game_folder/$name" "$copy/$name" || fail "gallery: $name came down changed"
done
rm -rf "$copy"
echo "gallery: set $set_id downloaded into AppData as exactly its files, and played"
echo "Windows online test passed"
