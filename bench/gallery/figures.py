#!/usr/bin/env python3
"""The gallery's figures: one quendrafel-server on loopback, over SQLite or a
PostgreSQL started here in a scratch folder.

- the checker's CPU seconds per set (its `check-folder` run, as the server
  runs it, on a 1-level and the 14-level campaign set);
- the time from upload to listed (median and 95th percentile) for both;
- the bytes each set adds to the database;
- listings per second with the server pinned to one core (`taskset`), and
  PostgreSQL to another.

    bench/gallery/figures.py BUILD_DIR [--postgres] [--uploads N] [--core N]
"""
import argparse
import http.client
import io
import json
import os
import resource
import shutil
import sqlite3
import statistics
import subprocess
import tempfile
import threading
import time
import urllib.request
import zipfile

parser = argparse.ArgumentParser()
parser.add_argument("build")
parser.add_argument("--postgres", action="store_true")
parser.add_argument("--uploads", type=int, default=20)
parser.add_argument("--core", type=int, default=os.cpu_count() - 1,
                    help="the core the server is pinned to for the listings (PostgreSQL gets the one below)")
parser.add_argument("--clients", type=int, default=4)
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


def checker_cpu_seconds(files, runs=5):
    """The CPU seconds (user and system) of one check-folder run, median of `runs`."""
    folder = os.path.join(scratch, "check-%d" % len(files))
    os.makedirs(folder)
    for name, data in files.items():
        open(os.path.join(folder, name), "wb").write(data)
    seconds = []
    for _ in range(runs):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run([server, "check-folder", folder], check=True, stdout=subprocess.DEVNULL)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        seconds.append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
    return statistics.median(seconds)


def database_bytes():
    if args.postgres:
        answer = subprocess.run(as_postgres + [pg + "psql", "-h", scratch, "-U", "postgres", "-At", "-c",
                                               "SELECT pg_database_size('postgres')"],
                                check=True, capture_output=True, text=True)
        return int(answer.stdout.strip())
    # The pages in use, the WAL's included, whatever is checkpointed yet.
    with sqlite3.connect(database) as connection:
        pages = connection.execute("PRAGMA page_count").fetchone()[0]
        size = connection.execute("PRAGMA page_size").fetchone()[0]
        free = connection.execute("PRAGMA freelist_count").fetchone()[0]
    return (pages - free) * size


def start_server(pin=None):
    words = [server, "--address", "127.0.0.1", "--port", "0", "--database", database, "--uploads-per-minute", "100000"]
    if pin is not None:
        words = ["taskset", "-c", str(pin)] + words
    process = subprocess.Popen(words, stdout=subprocess.PIPE, text=True)
    port = int(process.stdout.readline().split(" port ")[1].split(",")[0])
    return process, port


def cpu_seconds_of(pid):
    """The CPU seconds the process `pid` (and its threads) used so far."""
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def listings_per_second(port, target, seconds=3.0):
    """Listings answered a second, and how busy the server's one core was."""
    counts = [0] * args.clients
    stop = time.perf_counter() + seconds

    def client(index):
        connection = http.client.HTTPConnection("127.0.0.1", port)
        while time.perf_counter() < stop:
            connection.request("GET", target)
            response = connection.getresponse()
            body = response.read()
            assert response.status == 200, body
            counts[index] += 1

    threads = [threading.Thread(target=client, args=(i,)) for i in range(args.clients)]
    start = time.perf_counter()
    cpu_before = cpu_seconds_of(server_pid)
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    elapsed = time.perf_counter() - start
    busy = (cpu_seconds_of(server_pid) - cpu_before) / elapsed
    return sum(counts) / elapsed, busy, len(json.loads(body_of(port, target))["sets"])


def body_of(port, target):
    return urllib.request.urlopen("http://127.0.0.1:%d%s" % (port, target)).read()


kind = "PostgreSQL" if args.postgres else "SQLite"
database = os.path.join(scratch, "gallery.db")
process = None
try:
    for levels in (1, 14):
        print("%2d-level set, the checker's CPU seconds: %.3f (median of 5 runs of check-folder)"
              % (levels, checker_cpu_seconds(campaign_files(levels))))
    if args.postgres:
        data = os.path.join(scratch, "data")
        subprocess.run(as_postgres + [pg + "initdb", "--no-sync", "-A", "trust", "-U", "postgres", "-D", data],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["taskset", "-c", str(args.core - 1)] + as_postgres +
                       [pg + "pg_ctl", "-w", "-D", data, "-l", os.path.join(scratch, "log"), "-o",
                        "-k " + scratch + " -c listen_addresses=", "start"], check=True, stdout=subprocess.DEVNULL)
        database = "postgresql:///postgres?host=%s&user=postgres" % scratch
    process, port = start_server()
    serial = 0
    for levels in (1, 14):
        files = campaign_files(levels)
        times = []
        bytes_before = database_bytes()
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
        stored = (database_bytes() - bytes_before) / args.uploads
        print("%2d-level set, upload to listed: median %.0f ms, 95th percentile %.0f ms (%d uploads)"
              % (levels, statistics.median(times) * 1000, percentile(times, 95) * 1000, len(times)))
        print("%2d-level set, bytes stored: %.0f a set on %s (the database's growth over %d sets)"
              % (levels, stored, kind, args.uploads))
    process.terminate()
    process.wait()
    # The listings with the server on one core (its checkers idle).
    process, port = start_server(args.core)
    server_pid = process.pid
    for target in ("/api/sets?sort=newest", "/api/sets?sort=rating&verdict=completable&q=set"):
        rate, busy, shown = listings_per_second(port, target)
        print("listings of %d sets (%s), %d clients, server on one core (%.0f%% busy): %.0f per second on %s"
              % (shown, target, args.clients, busy * 100, rate, kind))
finally:
    if process:
        process.terminate()
        process.wait()
    if args.postgres:
        subprocess.run(as_postgres + [pg + "pg_ctl", "-w", "-m", "fast", "-D", os.path.join(scratch, "data"), "stop"],
                       stdout=subprocess.DEVNULL)
    shutil.rmtree(scratch, ignore_errors=True)
