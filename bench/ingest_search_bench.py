#!/usr/bin/env python3
"""Benchmark of velmora-server: ingest throughput and search latency, each beside a baseline
measured in the same run on the same data.

  ingest: N generated text files imported through POST /api/files/import until every job is done,
          beside `sha256sum` plus `cp` of the same files, and beside hashing and copying each file
          with an fsync of each copy (the durable copy);
  search: p50/p95 of GET /api/frameworks/search at the archive's size, beside a raw FTS5 MATCH
          on the server's own index file with the same queries and ranking; with a breakdown of
          where the difference goes (HTTP round trip of an empty answer, the answer's bytes, the
          client's JSON parse, and the same MATCH fetching the stored records without HTTP).

Usage: python3 bench/ingest_search_bench.py [--files 10000] [--queries 300] [--server build/velmora-server]
It starts its own server on a free port with a temporary VELMORA_ROOT and HOME, and stops it.
"""
import argparse
import http.client
import json
import os
import hashlib
import random
import shutil
import socket
import sqlite3
import statistics
import subprocess
import tempfile
import threading
import time
import urllib.parse
import urllib.request

COMMON = ("archive lighthouse orchard ledger harbour meadow granite lantern compass mariner river heron "
         "quarry tax return invoice contract summons docket motion petition research paper report "
         "manual transcript dataset presentation kitchen garden budget minutes meeting project plan "
         "history letter journal notebook sketch design prototype review audit policy memo thesis").split()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def request(base, method, path, body=None):
    data = None if body is None else json.dumps(body).encode()
    req = urllib.request.Request(base + path, data=data, method=method,
                                 headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=120) as r:
        return json.loads(r.read())


class BenchServer:
    """velmora-server on a free port with its own VELMORA_ROOT (`work`/root) and HOME, its output in
    `work`/server.log; ready once /api/version answers."""

    def __init__(self, binary, work):
        self.port = free_port()
        self.base = f"http://127.0.0.1:{self.port}"
        env = dict(os.environ, VELMORA_ROOT=os.path.join(work, "root"), HOME=os.path.join(work, "home"),
                   SERVER_PORT=str(self.port))
        os.makedirs(env["HOME"], exist_ok=True)
        self.log = open(os.path.join(work, "server.log"), "w")
        self.process = subprocess.Popen([binary], env=env, stdout=self.log, stderr=self.log)
        self.pid = self.process.pid
        for _ in range(200):
            try:
                request(self.base, "GET", "/api/version")
                return
            except OSError:
                if self.process.poll() is not None:
                    break
                time.sleep(0.05)
        self.stop()
        raise SystemExit(f"{binary} did not start; see {self.log.name}")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait(timeout=30)
        self.log.close()


def percentile(values, p):
    values = sorted(values)
    k = max(0, min(len(values) - 1, round(p / 100 * (len(values) - 1))))
    return values[k]


def vocabulary(rng, size=4000):
    """The common words plus generated ones, so documents share some terms but not all."""
    letters = "abcdefghijklmnopqrstuvwxyz"
    made = {"".join(rng.choice(letters) for _ in range(rng.randint(4, 10))) for _ in range(size)}
    return list(COMMON) + sorted(made)


def pick(rng, words):
    # Zipf-like: the chance of the word of rank r falls as 1/r.
    return words[min(len(words) - 1, int(len(words) ** rng.random()) - 1)]


def make_files(folder, count, rng, words_list):
    paths = []
    for i in range(count):
        words = [pick(rng, words_list) for _ in range(rng.randint(150, 450))]
        title = " ".join(pick(rng, words_list) for _ in range(4)).capitalize()
        path = os.path.join(folder, f"doc-{i:05d}.txt")
        with open(path, "w") as f:
            f.write(f"{title}\n\nDocument {i}. " + " ".join(words) + "\n")
        paths.append(path)
    return paths


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--files", type=int, default=10000)
    ap.add_argument("--queries", type=int, default=300)
    ap.add_argument("--server", default=os.path.join(os.path.dirname(__file__), "..", "build", "velmora-server"))
    args = ap.parse_args()
    rng = random.Random(7)
    work = tempfile.mkdtemp(prefix="velmora-bench-")
    try:
        src = os.path.join(work, "src")
        os.makedirs(src)
        words_list = vocabulary(rng)
        paths = make_files(src, args.files, rng, words_list)
        total_bytes = sum(os.path.getsize(p) for p in paths)

        # Baseline: hash and copy the same files with the system tools.
        dest = os.path.join(work, "copies")
        os.makedirs(dest)
        t0 = time.perf_counter()
        for i in range(0, len(paths), 500):
            chunk = paths[i:i + 500]
            subprocess.run(["sha256sum", *chunk], check=True, stdout=subprocess.DEVNULL)
            subprocess.run(["cp", *chunk, dest], check=True)
        baseline_s = time.perf_counter() - t0

        durable = os.path.join(work, "durable")
        os.makedirs(durable)
        t0 = time.perf_counter()
        for p in paths:
            with open(p, "rb") as f:
                data = f.read()
            hashlib.sha256(data).hexdigest()
            fd = os.open(os.path.join(durable, os.path.basename(p)), os.O_WRONLY | os.O_CREAT, 0o644)
            os.write(fd, data)
            os.fsync(fd)
            os.close(fd)
        durable_s = time.perf_counter() - t0

        server = BenchServer(args.server, work)
        base, port = server.base, server.port
        try:
            # Each job stores its one item in the transaction that ends it, so the moment the
            # archive holds N items is the moment every job is done: a thread watches the count
            # (one small request every 20 ms) while the walk below checks every job.
            count_done = []
            walked = threading.Event()

            def watch_count():
                watcher = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
                while not walked.is_set():
                    watcher.request("GET", "/api/status")
                    if json.loads(watcher.getresponse().read())["indexed"] >= len(paths):
                        count_done.append(time.perf_counter())
                        break
                    time.sleep(0.02)
                watcher.close()

            t0 = time.perf_counter()
            counter = threading.Thread(target=watch_count, daemon=True)
            counter.start()
            job_ids = []
            for i in range(0, len(paths), 1000):
                reply = request(base, "POST", "/api/files/import",
                                {"paths": paths[i:i + 1000], "context_hint": "", "folder_hint": ""})
                job_ids += [j["job_id"] for j in reply["jobs"]]
            # Jobs finish roughly in the order they were queued: wait on the first one not yet
            # finished, over one kept-alive connection, so the polling costs the server little
            # and overlaps the ingest instead of following it.
            poll = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
            failed = 0
            for job_id in job_ids:
                while True:
                    poll.request("GET", "/api/jobs/" + job_id)
                    status = json.loads(poll.getresponse().read())["status"]
                    if status in ("done", "failed"):
                        break
                    time.sleep(0.005)
                if status == "failed":
                    failed += 1
            poll.close()
            ingest_s = time.perf_counter() - t0
            walked.set()
            counter.join()
            count_s = count_done[0] - t0 if count_done else float("nan")
            indexed = request(base, "GET", "/api/status")["indexed"]

            queries = []
            for _ in range(args.queries):
                n = rng.choice((1, 1, 2, 3))
                queries.append(" ".join(rng.choice(words_list[:400]) for _ in range(n)))
            # One kept-alive connection, as a browser would hold.
            conn = http.client.HTTPConnection("127.0.0.1", port, timeout=120)

            def get(path):
                conn.request("GET", path)
                return conn.getresponse().read()

            get("/api/version")
            floor_ms, server_ms, parse_ms, sizes = [], [], [], []
            for q in queries:
                t = time.perf_counter()
                get("/api/version")
                floor_ms.append((time.perf_counter() - t) * 1000)
                t = time.perf_counter()
                body = get("/api/frameworks/search?q=" + urllib.parse.quote_plus(q))
                server_ms.append((time.perf_counter() - t) * 1000)
                sizes.append(len(body))
                t = time.perf_counter()
                json.loads(body)
                parse_ms.append((time.perf_counter() - t) * 1000)
            # List, graph and duplicate scan, each beside the same question put to SQLite directly.
            db = sqlite3.connect(os.path.join(work, "root", "archive.sqlite"))
            scale_sql = {
                "list (500)": ("/api/frameworks?limit=500",
                               "SELECT record FROM items ORDER BY id DESC LIMIT 500"),
                "graph": ("/api/frameworks/graph", "SELECT record FROM items ORDER BY id DESC"),
                "duplicate scan": ("/api/duplicates/scan",
                                   "SELECT sha, id FROM items WHERE sha IN (SELECT sha FROM items "
                                   "GROUP BY sha HAVING count(*) > 1) ORDER BY sha, id DESC"),
            }
            scale = {}
            for name, (path, sql) in scale_sql.items():
                http_runs, sql_runs = [], []
                for _ in range(5):
                    t = time.perf_counter()
                    get(path)
                    http_runs.append((time.perf_counter() - t) * 1000)
                    t = time.perf_counter()
                    db.execute(sql).fetchall()
                    sql_runs.append((time.perf_counter() - t) * 1000)
                scale[name] = (statistics.median(http_runs), statistics.median(sql_runs))
            db.close()
            conn.close()
            with open(f"/proc/{server.pid}/status") as f:
                rss_mb = next(int(l.split()[1]) for l in f if l.startswith("VmRSS:")) / 1024

            index = sqlite3.connect(os.path.join(work, "root", "search-index.sqlite"))
            index.execute("ATTACH DATABASE ? AS main_db", (os.path.join(work, "root", "archive.sqlite"),))
            ranked = ("SELECT rowid FROM search WHERE search MATCH ? "
                      "ORDER BY bm25(search, 10.0, 6.0, 4.0, 4.0, 4.0, 2.0, 2.0, 1.0) LIMIT 200")
            raw_ms, records_ms = [], []
            for q in queries:
                match = " ".join('"' + w + '"' for w in q.split())
                t = time.perf_counter()
                index.execute(ranked, (match,)).fetchall()
                raw_ms.append((time.perf_counter() - t) * 1000)
                t = time.perf_counter()
                index.execute("SELECT i.record FROM (" + ranked + ") r JOIN main_db.items i ON i.rowid = r.rowid",
                              (match,)).fetchall()
                records_ms.append((time.perf_counter() - t) * 1000)
            index.close()
        finally:
            server.stop()

        print(f"files: {args.files} ({total_bytes / 1e6:.1f} MB), indexed: {indexed}, failed jobs: {failed}")
        print(f"server resident memory after the searches: {rss_mb:.0f} MiB")
        print(f"ingest  velmora-server import : {args.files / count_s:9.1f} files/s ({count_s:.2f} s)"
              " until the archive holds every item")
        print(f"ingest  the same, walked      : {args.files / ingest_s:9.1f} files/s ({ingest_s:.2f} s)"
              " until a walk over every job in order saw it done")
        print(f"ingest  sha256sum + cp        : {args.files / baseline_s:9.1f} files/s ({baseline_s:.2f} s)")
        print(f"ingest  hash + copy + fsync   : {args.files / durable_s:9.1f} files/s ({durable_s:.2f} s)")
        print(f"search  velmora-server (HTTP) : p50 {statistics.median(server_ms):7.2f} ms  p95 {percentile(server_ms, 95):7.2f} ms")
        print(f"search  raw FTS5 MATCH        : p50 {statistics.median(raw_ms):7.2f} ms  p95 {percentile(raw_ms, 95):7.2f} ms")
        for name, (http_ms, sql_ms) in scale.items():
            print(f"{name:15s} HTTP {http_ms:9.2f} ms   same SQL without HTTP {sql_ms:9.2f} ms")
        print("breakdown of the server's answer:")
        print(f"  HTTP round trip, empty answer : p50 {statistics.median(floor_ms):7.2f} ms  p95 {percentile(floor_ms, 95):7.2f} ms")
        print(f"  MATCH + stored records (SQL)  : p50 {statistics.median(records_ms):7.2f} ms  p95 {percentile(records_ms, 95):7.2f} ms")
        print(f"  answer size                   : p50 {statistics.median(sizes) / 1024:7.1f} KiB")
        print(f"  client JSON parse (not above) : p50 {statistics.median(parse_ms):7.2f} ms  p95 {percentile(parse_ms, 95):7.2f} ms")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
