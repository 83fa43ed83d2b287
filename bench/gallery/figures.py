#!/usr/bin/env python3
"""The gallery's figures: one quendrafel-server on loopback, over SQLite or a
PostgreSQL started here in a scratch folder; the time from upload to listed
(median and 95th percentile) for a 1-level and a 14-level set, the bytes each
set adds to the database, and listings per second from one client.

    bench/gallery/figures.py BUILD_DIR [--postgres] [--uploads N]
"""
import argparse
import http.client
import io
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request
import zipfile
import json

parser = argparse.ArgumentParser()
parser.add_argument("build")
parser.add_argument("--postgres", action="store_true")
parser.add_argument("--uploads", type=int, default=20)
args = parser.parse_args()
server = os.path.join(args.build, "server", "quendrafel-server")
game_data = os.path.join(args.build, "game-data")
scratch = tempfile.mkdtemp(prefix="quendrafel-gallery-figures-")
os.chmod(scratch, 0o777)
pg = "/usr/lib/postgresql/15/bin/"
as_postgres = ["runuser", "-u", "postgres", "--"] if os.geteuid() == 0 else []


def campaign_files(levels):
    names = sorted(os.listdir(game_data))
    files = {n: open(os.path.join(game_data, n), "rb").read() for n in names if n.endswith(".SPR")}
    chosen = ["LEVEL%02d.LEV" % i for i in range(1, levels + 1)]
    for name in chosen:
        files[name] = open(os.path.join(game_data, name), "rb").read()
    files["LEV.INI"] = "".join(n + "\r\n" for n in chosen).encode()
    return files


def zipped(files, serial):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in files.items():
            if name == "OBJ.SPR":  # new content for every upload
                data = bytes([serial & 0xFF, (serial >> 8) & 0xFF]) + data[2:]
            z.writestr(name, data)
    return out.getvalue()


def post(port, zip_bytes, title):
    boundary = "figures-boundary"
    body = b""
    for name, value in (("title", title.encode()), ("maker", b"Figures")):
        body += b"--" + boundary.encode() + b'\r\nContent-Disposition: form-data; name="' + name.encode() + b'"\r\n\r\n' + value + b"\r\n"
    body += (b"--" + boundary.encode() + b'\r\nContent-Disposition: form-data; name="zip"; filename="s.zip"\r\n\r\n'
             + zip_bytes + b"\r\n--" + boundary.encode() + b"--\r\n")
    request = urllib.request.Request("http://127.0.0.1:%d/api/sets" % port, body,
                                     {"Content-Type": "multipart/form-data; boundary=" + boundary})
    return json.load(urllib.request.urlopen(request))


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100 * (len(values) - 1))))]


database = os.path.join(scratch, "gallery.db")
if args.postgres:
    data = os.path.join(scratch, "data")
    subprocess.run(as_postgres + [pg + "initdb", "--no-sync", "-A", "trust", "-U", "postgres", "-D", data],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(as_postgres + [pg + "pg_ctl", "-w", "-D", data, "-l", os.path.join(scratch, "log"), "-o",
                                  "-k " + scratch + " -c listen_addresses=", "start"], check=True,
                   stdout=subprocess.DEVNULL)
    database = "postgresql:///postgres?host=%s&user=postgres" % scratch
process = subprocess.Popen([server, "--address", "127.0.0.1", "--port", "0", "--database", database],
                           stdout=subprocess.PIPE, text=True)
try:
    port = int(process.stdout.readline().split(" port ")[1].split(",")[0])
    serial = 0
    for levels in (1, 14):
        files = campaign_files(levels)
        times = []
        for _ in range(args.uploads):
            serial += 1
            start = time.perf_counter()
            answer = post(port, zipped(files, serial), "Set %d" % serial)
            while True:
                state = json.load(urllib.request.urlopen("http://127.0.0.1:%d/api/sets/%d" % (port, answer["id"])))
                if state["status"] != "checking":
                    break
                time.sleep(0.005)
            assert state["status"] == "listed", state
            times.append(time.perf_counter() - start)
        print("%2d-level set, upload to listed: median %.0f ms, 95th percentile %.0f ms (%d uploads)"
              % (levels, statistics.median(times) * 1000, percentile(times, 95) * 1000, len(times)))
    if not args.postgres:
        print("database: %d bytes for %d sets" % (os.path.getsize(database) + os.path.getsize(database + "-wal")
                                                  if os.path.exists(database + "-wal") else os.path.getsize(database),
                                                  serial))
    connection = http.client.HTTPConnection("127.0.0.1", port)
    count = 0
    start = time.perf_counter()
    while time.perf_counter() - start < 3:
        connection.request("GET", "/api/sets?sort=newest")
        response = connection.getresponse()
        response.read()
        count += 1
    elapsed = time.perf_counter() - start
    print("listings (50 sets each) from one client: %.0f per second on %s"
          % (count / elapsed, "PostgreSQL" if args.postgres else "SQLite"))
finally:
    process.terminate()
    process.wait()
    if args.postgres:
        subprocess.run(as_postgres + [pg + "pg_ctl", "-w", "-m", "fast", "-D", os.path.join(scratch, "data"), "stop"],
                       stdout=subprocess.DEVNULL)
    shutil.rmtree(scratch, ignore_errors=True)
