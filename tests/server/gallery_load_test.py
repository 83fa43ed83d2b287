#!/usr/bin/env python3
"""Many clients at once against one quendrafel-server over a real SQLite
file on loopback: 200 listings and 20 uploads, all started together. Every
request is answered without an error (each listing whole and holding the
sets listed before), every upload is listed in the end, and the database
shows each checked exactly once: one job a version, claimed once, one row a
level.

    gallery_load_test.py SERVER GAME_DATA
"""
import io
import json
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request
import zipfile

LISTINGS = 200
UPLOADS = 20
LISTED_BEFORE = 5

server_bin, game_data = sys.argv[1:3]
work = tempfile.mkdtemp(prefix="quendrafel-gallery-load-")
database = os.path.join(work, "gallery.db")


def start_server():
    out = open(os.path.join(work, "server.out"), "w+")
    process = subprocess.Popen([server_bin, "--address", "127.0.0.1", "--port", "0", "--database", database,
                                "--uploads-per-minute", "1000"], stdout=out, stderr=subprocess.STDOUT)
    for _ in range(200):
        out.seek(0)
        for line in out.read().splitlines():
            if " port " in line:
                return process, int(line.rsplit(" port ", 1)[1].split()[0])
        time.sleep(0.05)
    process.kill()
    sys.exit(f"FAIL: the server did not start: {open(out.name).read()}")


def one_level_set(number):
    """The campaign's first level and its sprites, the craft's last pixel
    set from `number`, so that each set is new content."""
    files = {"LEV.INI": b"LEVEL01.LEV\r\n", "LEVEL01.LEV": open(os.path.join(game_data, "LEVEL01.LEV"), "rb").read()}
    for sprite in ("OBJ.SPR", "STEIN.SPR", "FAHNE.SPR", "POINT.SPR", "LAND.SPR"):
        files[sprite] = open(os.path.join(game_data, sprite), "rb").read()
    files["OBJ.SPR"] = files["OBJ.SPR"][:-1] + bytes([number + 1])
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in files.items():
            archive.writestr(name, data)
    return out.getvalue()


def request(port, path, body=None, boundary=None):
    """(status, parsed JSON answer); the status of an HTTP error too."""
    headers = {"Content-Type": f"multipart/form-data; boundary={boundary}"} if body else {}
    message = urllib.request.Request(f"http://127.0.0.1:{port}{path}", data=body, headers=headers,
                                     method="POST" if body else "GET")
    try:
        with urllib.request.urlopen(message, timeout=60) as answer:
            return answer.status, json.loads(answer.read())
    except urllib.error.HTTPError as error:
        return error.code, error.read().decode(errors="replace")
    except OSError as error:  # refused, reset, out of time: no answer
        return 0, str(error)


def publish(port, title, zip_bytes):
    boundary = "----gallery-load-test"
    body = b""
    for name, value in (("title", title), ("maker", "Loader")):
        body += f"--{boundary}\r\nContent-Disposition: form-data; name=\"{name}\"\r\n\r\n{value}\r\n".encode()
    body += (f"--{boundary}\r\nContent-Disposition: form-data; name=\"zip\"; filename=\"set.zip\"\r\n"
             "Content-Type: application/zip\r\n\r\n").encode() + zip_bytes + f"\r\n--{boundary}--\r\n".encode()
    return request(port, "/api/sets", body, boundary)


def wait_checked(port, set_id):
    until = time.monotonic() + 120
    while time.monotonic() < until:
        status, state = request(port, f"/api/sets/{set_id}")
        if status == 200 and state["status"] != "checking":
            return state
        time.sleep(0.05)
    return {"status": "still checking"}


failures = []
server, port = start_server()
try:
    before = []
    for i in range(LISTED_BEFORE):
        status, answer = publish(port, f"Before {i}", one_level_set(100 + i))
        if status != 202 or wait_checked(port, answer["id"])["status"] != "listed":
            sys.exit(f"FAIL: a set before the load was not listed: {status} {answer}")
        before.append(f"Before {i}")

    zips = [one_level_set(i) for i in range(UPLOADS)]
    start = threading.Barrier(LISTINGS + UPLOADS)
    results = {"listings": [], "uploads": []}
    lock = threading.Lock()

    def listing():
        start.wait()
        status, answer = request(port, "/api/sets")
        titles = [s["title"] for s in answer["sets"]] if status == 200 else []
        with lock:
            results["listings"].append((status, titles))

    def upload(i):
        start.wait()
        status, answer = publish(port, f"Load {i}", zips[i])
        with lock:
            results["uploads"].append((i, status, answer))

    threads = [threading.Thread(target=listing) for _ in range(LISTINGS)]
    threads += [threading.Thread(target=upload, args=(i,)) for i in range(UPLOADS)]
    began = time.monotonic()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=180)
    answered_s = time.monotonic() - began

    if len(results["listings"]) != LISTINGS or len(results["uploads"]) != UPLOADS:
        failures.append(f"answers missing: {len(results['listings'])} listings, {len(results['uploads'])} uploads")
    for status, titles in results["listings"]:
        if status != 200 or not set(before) <= set(titles):
            failures.append(f"a listing: {status}, {titles}")
            break
    ids = []
    for i, status, answer in sorted(results["uploads"], key=lambda upload: upload[0]):
        if status != 202 or answer.get("status") != "checking":
            failures.append(f"upload {i}: {status} {answer}")
        else:
            ids.append(answer["id"])
    states = {set_id: wait_checked(port, set_id)["status"] for set_id in ids}
    if any(state != "listed" for state in states.values()):
        failures.append(f"uploads not listed: {states}")
    listed_s = time.monotonic() - began

    # Each upload checked once: one job a version, done after one claim, and
    # one row for its one level.
    with sqlite3.connect(f"file:{database}?mode=ro", uri=True) as db:
        jobs = db.execute("SELECT v.set_id, j.state, j.attempts FROM jobs j JOIN versions v ON v.id = j.version_id "
                          "ORDER BY v.set_id").fetchall()
        levels = dict(db.execute("SELECT v.set_id, COUNT(*) FROM levels l JOIN versions v ON v.id = l.version_id "
                                 "GROUP BY v.set_id").fetchall())
    loaded = [job for job in jobs if job[0] in ids]
    if len(loaded) != UPLOADS or any(job[1:] != ("done", 1) for job in loaded):
        failures.append(f"the uploads' jobs are not each claimed and done once: {loaded}")
    if len(jobs) != UPLOADS + LISTED_BEFORE:
        failures.append(f"{len(jobs)} jobs for {UPLOADS + LISTED_BEFORE} uploads")
    if any(levels.get(set_id) != 1 for set_id in ids):
        failures.append(f"level rows a set: {levels}")
finally:
    server.send_signal(signal.SIGTERM)
    code = server.wait(timeout=60)

log = [line for line in open(os.path.join(work, "server.out")).read().splitlines() if "listening on" not in line]
if code != 0 or log:
    failures.append(f"the server ended with {code}, saying: {log[:10]}")
for failure in failures:
    print(f"FAIL: {failure}", file=sys.stderr)
if failures:
    sys.exit(1)
shutil.rmtree(work)
print(f"gallery load: {LISTINGS} listings and {UPLOADS} uploads answered in {answered_s:.1f} s, "
      f"all listed after {listed_s:.1f} s, each checked once")
