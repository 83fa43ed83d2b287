#!/usr/bin/env python3
"""quendrafel --gallery ID against a real quendrafel-server on loopback (a
scratch SQLite file): the campaign published, downloaded into the player's
data folder as exactly its files, and played there (the corpus's tour of the
campaign replays as recorded, which it does only over these very files); a
second start without the server plays that copy; a new version renews it;
a stand-in over HTTPS hands out the same set. Then every answer the game
must refuse, from the real server and from a stand-in that answers what no
gallery should, each with its words and nothing written (strace sees every
write).

    gallery_game_test.py SERVER GAME GAME_DATA TOUR_DEMO
"""
import io
import json
import os
import re
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
import zipfile

server_bin, game, game_data, tour = sys.argv[1:5]
work = tempfile.mkdtemp(prefix="quendrafel-gallery-game-")
failures = []


def fail(message):
    failures.append(message)
    print(f"FAIL: {message}", file=sys.stderr)


def start_server():
    out = open(os.path.join(work, "server.out"), "w+")
    process = subprocess.Popen([server_bin, "--address", "127.0.0.1", "--port", "0", "--database",
                                os.path.join(work, "gallery.db"), "--uploads-per-minute", "1000"],
                               stdout=out, stderr=subprocess.STDOUT)
    for _ in range(200):
        out.seek(0)
        for line in out.read().splitlines():
            if " port " in line:
                return process, int(line.rsplit(" port ", 1)[1].split()[0])
        time.sleep(0.05)
    process.kill()
    sys.exit(f"FAIL: the server did not start: {open(out.name).read()}")


def zip_of(files):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in files.items():
            archive.writestr(name, data)
    return out.getvalue()


def publish(port, zip_bytes, title, route="/api/sets", fields=None):
    boundary = "----gallery-game-test"
    fields = dict(fields or {"title": title, "maker": "Tester"})
    body = b""
    for name, value in fields.items():
        body += (f"--{boundary}\r\nContent-Disposition: form-data; name=\"{name}\"\r\n\r\n{value}\r\n").encode()
    body += (f"--{boundary}\r\nContent-Disposition: form-data; name=\"zip\"; filename=\"set.zip\"\r\n"
             "Content-Type: application/zip\r\n\r\n").encode() + zip_bytes + f"\r\n--{boundary}--\r\n".encode()
    request = urllib.request.Request(f"http://127.0.0.1:{port}{route}", data=body, method="POST",
                                     headers={"Content-Type": f"multipart/form-data; boundary={boundary}"})
    with urllib.request.urlopen(request, timeout=20) as answer:
        return json.loads(answer.read())


def checked(port, set_id):
    until = time.monotonic() + 60
    while time.monotonic() < until:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/api/sets/{set_id}", timeout=20) as answer:
            state = json.loads(answer.read())
        if state["status"] != "checking":
            return state
        time.sleep(0.05)
    return state


def files_zip(port, set_id):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/api/sets/{set_id}/files.zip", timeout=20) as answer:
        with zipfile.ZipFile(io.BytesIO(answer.read())) as archive:
            return {name: archive.read(name) for name in archive.namelist()}


def data_home(name):
    folder = os.path.join(work, name)
    os.makedirs(folder, exist_ok=True)
    return folder


TRACED = "open,openat,creat,mkdir,mkdirat,rename,renameat,renameat2,unlink,unlinkat,rmdir,symlink,symlinkat,link"


def run_game(data, args, stop_after=None, trace=None, authorities=None):
    """The game without a window; `stop_after` seconds end it as Ctrl+C
    does; with `trace`, strace writes there what it did to files;
    `authorities` are the certificates HTTPS trusts instead of the system's."""
    # (A sanitizer build's leak check cannot run under strace.)
    env = dict(os.environ, XDG_DATA_HOME=data, HOME=data, SDL_VIDEODRIVER="dummy",
               ASAN_OPTIONS=":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"])))
    env.pop("QUENDRAFEL_SERVER", None)
    if authorities:
        env.update(SSL_CERT_FILE=authorities, SSL_CERT_DIR=os.path.join(work, "no-such-folder"))
    wrapper = ["strace", "-f", "-qq", "-o", trace, "-e", "trace=" + TRACED] if trace else []
    process = subprocess.Popen(wrapper + [game] + args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True, cwd=work)
    if stop_after is not None:
        time.sleep(stop_after)
        process.send_signal(signal.SIGINT)
    out, err = process.communicate(timeout=120)
    return process.returncode, out, err


def writes_outside(trace, allowed):
    """The calls in `trace` that changed a file or folder outside `allowed`
    (nothing at all when it is None), the terminal's devices aside."""
    call = re.compile(r'\b(' + TRACED.replace(",", "|") + r')\((?:AT_FDCWD, |\d+, )?"([^"]*)"(.*)')
    outside = []
    for line in open(trace, encoding="utf-8", errors="replace"):
        found = call.search(line)
        if not found or "= -1" in line:
            continue
        name, path, rest = found.groups()
        path = os.path.normpath(os.path.join(work, path))
        writes = name not in ("open", "openat") or re.search(r"O_WRONLY|O_RDWR|O_CREAT|O_TRUNC", rest)
        inside = allowed is not None and (path == allowed or path.startswith(allowed + "/"))
        if writes and not inside and not path.startswith("/dev/"):
            outside.append(line.strip())
    return outside


def folder_files(folder):
    found = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            found[os.path.relpath(path, folder)] = open(path, "rb").read()
    return found


def http_answer(body):
    return b"HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: %d\r\n\r\n" % len(body) + body


def encrypted_zip(files):
    """A zip whose entries say they are encrypted (bit 0 of their flags)."""
    plain = bytearray(zip_of(files))
    for signature, flags_at in ((b"PK\x03\x04", 6), (b"PK\x01\x02", 8)):
        at = plain.find(signature)
        while at != -1:
            plain[at + flags_at] |= 1
            at = plain.find(signature, at + 4)
    return bytes(plain)


def unused_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class StandIn:
    """A server on loopback that answers each path with the bytes given,
    whatever they are; /endless/... streams zeros until the game hangs up.
    With `tls`, over TLS."""

    def __init__(self, tls=None):
        self.tls = tls
        self.answers = {}
        self.endless_bytes = 0
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            connection, _ = self.listener.accept()
            threading.Thread(target=self.answer, args=(connection,), daemon=True).start()

    def answer(self, connection):
        if self.tls:
            try:
                connection = self.tls.wrap_socket(connection, server_side=True)
            except (OSError, ssl.SSLError):
                connection.close()
                return  # the game did not trust the certificate
        with connection:
            request = b""
            while b"\r\n\r\n" not in request:
                chunk = connection.recv(4096)
                if not chunk:
                    return
                request += chunk
            path = request.split(b" ")[1].decode()
            try:
                if path.startswith("/endless/"):
                    connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\n\r\n")
                    while self.endless_bytes < 64 << 20:
                        connection.sendall(bytes(65536))
                        self.endless_bytes += 65536
                else:
                    connection.sendall(self.answers.get(path, b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"))
            except OSError:
                pass  # the game hung up, as it should


# --- the campaign from the real server --------------------------------------

campaign = {name: open(os.path.join(game_data, name), "rb").read() for name in sorted(os.listdir(game_data))}
server, port = start_server()
try:
    published = publish(port, zip_of(campaign), "The campaign")
    set_id, maker_key = published["id"], published["maker_key"]
    state = checked(port, set_id)
    if state["status"] != "listed":
        sys.exit(f"FAIL: the campaign was not listed: {state}")
    served = files_zip(port, set_id)
    if served != campaign:
        fail("the server's files.zip is not the campaign")

    data = data_home("player")
    copy = os.path.join(data, "quendrafel", "gallery", str(set_id))
    # The address as online play has it: ws:// asks over HTTP.
    trace = os.path.join(work, "first.strace")
    status, out, err = run_game(data, ["--gallery", str(set_id), "--server", f"ws://127.0.0.1:{port}/",
                                       "--replay", tour, "--fast"], trace=trace)
    # Written only beside and in the copy, in its folder of gallery sets.
    if outside := writes_outside(trace, os.path.join(data, "quendrafel")):
        fail("the first start wrote outside the data folder's quendrafel/:\n" + "\n".join(outside[:10]))
    if status != 0 or ": as recorded" not in out:
        fail(f"the first start did not play the tour as recorded: {status} {out} {err}")
    if f"quendrafel: copied gallery set {set_id} to {copy}" not in err:
        fail(f"the first start did not say where it copied the set: {err}")
    written = folder_files(copy)
    record = written.pop(".quendrafel-copy", None)
    if written != served:
        fail(f"the copy is not exactly the set's files: {sorted(written)}")
    if record is None or sorted(line.split(b" ", 1)[1] for line in record.splitlines()) != \
            sorted(name.encode() for name in served):
        fail(f"the copy's record does not name the set's files: {record}")
    if sorted(os.listdir(os.path.dirname(copy))) != sorted([str(set_id), f".{set_id}-lock"]):
        fail(f"more beside the copy than its lock: {os.listdir(os.path.dirname(copy))}")

    # A second start with the server gone plays the copy, and says so.
    server.send_signal(signal.SIGTERM)
    server.wait(timeout=30)
    status, out, err = run_game(data, ["--gallery", str(set_id), "--server", f"http://127.0.0.1:{port}/",
                                       "--replay", tour, "--fast"])
    if status != 0 or ": as recorded" not in out:
        fail(f"the start without the server did not play the copy: {status} {out} {err}")
    if f"; playing set {set_id} of the gallery at http://127.0.0.1:{port}/ as downloaded before, from {copy}" \
            not in err:
        fail(f"the start without the server did not say it plays the copy: {err}")

    # A new version of the set renews the unchanged copy (the same files,
    # the last level's first cell changed); the game is ended as Ctrl+C does.
    server, port = start_server()
    renewed = dict(campaign)
    renewed["LEVEL14.LEV"] = bytes([campaign["LEVEL14.LEV"][0] ^ 1]) + campaign["LEVEL14.LEV"][1:]
    answer = publish(port, zip_of(renewed), "", f"/api/sets/{set_id}/versions", {"maker_key": maker_key})
    if checked(port, set_id).get("version") != 2:
        sys.exit(f"FAIL: the second version was not listed: {answer} {checked(port, set_id)}")
    status, out, err = run_game(data, ["--gallery", str(set_id), "--server", f"http://127.0.0.1:{port}"],
                                stop_after=1.5)
    if status != 0 or f"quendrafel: updated your copy of gallery set {set_id} in {copy}" not in err:
        fail(f"the new version did not renew the copy: {status} {err}")
    written = folder_files(copy)
    written.pop(".quendrafel-copy", None)
    if written != files_zip(port, set_id) or written["LEVEL14.LEV"] != renewed["LEVEL14.LEV"]:
        fail("the renewed copy is not exactly the new version's files")

    # --- what the game refuses, each with its words and nothing written --------

    refused_id = publish(port, zip_of({"LEV.INI": b"A.LEV\r\n", "A.LEV": bytes(540)}), "Nothing to take")["id"]
    if checked(port, refused_id)["status"] != "refused":
        fail("a level without a start or a flag was not refused")
    stand_in = StandIn()
    # HTTPS: a certificate of 127.0.0.1's own, which only the game told of it trusts.
    certificate, key = os.path.join(work, "cert.pem"), os.path.join(work, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", certificate,
                    "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                   check=True, capture_output=True)
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(certificate, key)
    secure = StandIn(tls)
    secure.answers["/api/sets/3/files.zip"] = http_answer(zip_of(campaign))
    data = data_home("secure")
    status, out, err = run_game(data, ["--gallery", "3", "--server", f"https://127.0.0.1:{secure.port}/",
                                       "--replay", tour, "--fast"], authorities=certificate)
    if status != 0 or ": as recorded" not in out:
        fail(f"the set over HTTPS did not play: {status} {out} {err}")
    written = folder_files(os.path.join(data, "quendrafel", "gallery", "3"))
    written.pop(".quendrafel-copy", None)
    if written != campaign:
        fail("the set over HTTPS is not the campaign")
    closed_port = unused_port()
    real = f"http://127.0.0.1:{port}/"
    fake = f"http://127.0.0.1:{stand_in.port}/"
    long_list = b"".join(b"L%d.LEV\r\n" % i for i in range(3))
    cases = [
        ("a set of no such number", real, "999", "the gallery at " + real + " has no set 999 to play"),
        ("a refused set", real, str(refused_id), f"has no set {refused_id} to play"),
        ("no server and no copy", f"http://127.0.0.1:{closed_port}/", "1",
         "Connection refused, and set 1 of the gallery at"),
        ("another status", fake, "500", "answered set 500 with HTTP status 500"),
        ("a certificate the game does not trust", f"https://127.0.0.1:{secure.port}/", "3",
         "no secure connection to 127.0.0.1: certificate verify failed"),
        ("an answer that is no zip", fake + "words/", "1", "is refused: it is not a zip file that can be read"),
        ("an answer that is no HTTP", fake + "garbage/", "1", "is refused: its answer is no HTTP"),
        ("an answer larger than 256 KiB", fake + "large/", "1", "is larger than the 256 KiB a set can be"),
        ("an endless answer of no stated length", fake + "endless/", "1", "is larger than the 256 KiB a set can be"),
        ("a name climbing out", fake + "zip/climbs/", "1", "would lie outside the folder"),
        ("names that differ in case", fake + "zip/cases/", "1", "\"LEV.INI\" and \"lev.ini\" differ only in case"),
        ("a file in a folder", fake + "zip/folder/", "1", "is a folder, and a set's files lie in one folder here"),
        ("a hidden file", fake + "zip/hidden/", "1", "\".quendrafel-copy\" is a hidden file"),
        ("a name that would act on the terminal", fake + "zip/escape/", "1",
         "a file's name holds control characters"),
        ("no level list", fake + "zip/no-list/", "1", "it holds no level list LEV.INI"),
        ("an encrypted entry", fake + "zip/encrypted/", "1", "is encrypted"),
        ("more than 300 files", fake + "zip/many/", "1", "it holds more than 300 files"),
        ("an address of another kind", "ftp://127.0.0.1/", "1", "'ftp://127.0.0.1/' is no game server's address"),
    ]
    stand_in.answers.update({
        "/api/sets/500/files.zip": b"HTTP/1.1 500 Oops\r\nContent-Length: 0\r\n\r\n",
        "/words/api/sets/1/files.zip": http_answer(b"just some words"),
        "/garbage/api/sets/1/files.zip": b"SMTP ready\r\n\r\n",
        "/large/api/sets/1/files.zip": http_answer(zip_of(campaign) + bytes(256 * 1024)),
        "/zip/climbs/api/sets/1/files.zip": http_answer(zip_of({"LEV.INI": long_list, "../L0.LEV": bytes(540)})),
        "/zip/cases/api/sets/1/files.zip": http_answer(zip_of({"LEV.INI": long_list, "lev.ini": long_list})),
        "/zip/folder/api/sets/1/files.zip": http_answer(zip_of({"LEV.INI": long_list, "MAPS/L0.LEV": bytes(540),
                                                                 "L1.LEV": bytes(540)})),
        "/zip/hidden/api/sets/1/files.zip": http_answer(zip_of({"LEV.INI": long_list, ".quendrafel-copy": b"x"})),
        "/zip/escape/api/sets/1/files.zip": http_answer(zip_of({"LEV.INI": long_list, "L\x1b[2J/L0.LEV": b"x"})),
        "/zip/no-list/api/sets/1/files.zip": http_answer(zip_of({"L0.LEV": bytes(540)})),
        "/zip/encrypted/api/sets/1/files.zip": http_answer(encrypted_zip({"LEV.INI": long_list})),
        "/zip/many/api/sets/1/files.zip": http_answer(zip_of({f"F{i}": b"x" for i in range(301)})),
    })
    for what, address, number, words in cases:
        data = data_home("refused")
        trace = os.path.join(work, "refused.strace")
        status, out, err = run_game(data, ["--gallery", number, "--server", address], trace=trace)
        if status != 1 or words not in err:
            fail(f"{what}: exit status {status}, told {err!r}, not {words!r}")
        if outside := writes_outside(trace, None):
            fail(f"{what}: something was written:\n" + "\n".join(outside[:10]))
    if stand_in.endless_bytes > 8 << 20:
        fail(f"the endless answer was read on for {stand_in.endless_bytes} bytes")
finally:
    server.send_signal(signal.SIGTERM)
    server.wait(timeout=30)

if failures:
    sys.exit(1)
shutil.rmtree(work)
print(f"gallery game: set {set_id} played from its copy, with the server and without; {len(cases)} refusals")
