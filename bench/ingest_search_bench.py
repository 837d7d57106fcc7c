#!/usr/bin/env python3
"""Benchmark of velmora-server: ingest throughput and search latency, each beside a baseline
measured in the same run on the same data.

  ingest: N generated text files imported through POST /api/files/import until every job is done,
          beside `sha256sum` plus `cp` of the same files;
  search: p50/p95 of GET /api/frameworks/search at the archive's size, beside a raw FTS5 MATCH
          on the server's own index file with the same queries.

Usage: python3 bench/ingest_search_bench.py [--files 10000] [--queries 300] [--server build/velmora-server]
It starts its own server on a free port with a temporary VELMORA_ROOT and HOME, and stops it.
"""
import argparse
import json
import os
import random
import shutil
import socket
import sqlite3
import statistics
import subprocess
import tempfile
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

        port = free_port()
        env = dict(os.environ, VELMORA_ROOT=os.path.join(work, "root"), HOME=os.path.join(work, "home"),
                   SERVER_PORT=str(port))
        os.makedirs(env["HOME"])
        log = open(os.path.join(work, "server.log"), "w")
        server = subprocess.Popen([args.server], env=env, stdout=log, stderr=log)
        base = f"http://127.0.0.1:{port}"
        try:
            for _ in range(200):
                try:
                    request(base, "GET", "/api/version")
                    break
                except OSError:
                    time.sleep(0.05)
            t0 = time.perf_counter()
            job_ids = []
            for i in range(0, len(paths), 1000):
                reply = request(base, "POST", "/api/files/import",
                                {"paths": paths[i:i + 1000], "context_hint": "", "folder_hint": ""})
                job_ids += [j["job_id"] for j in reply["jobs"]]
            pending = list(job_ids)
            failed = 0
            while pending:
                still = []
                for job_id in pending:
                    status = request(base, "GET", "/api/jobs/" + job_id)["status"]
                    if status == "failed":
                        failed += 1
                    elif status != "done":
                        still.append(job_id)
                pending = still
                if pending:
                    time.sleep(0.2)
            ingest_s = time.perf_counter() - t0
            indexed = request(base, "GET", "/api/status")["indexed"]

            queries = []
            for _ in range(args.queries):
                n = rng.choice((1, 1, 2, 3))
                queries.append(" ".join(rng.choice(words_list[:400]) for _ in range(n)))
            server_ms = []
            for q in queries:
                t = time.perf_counter()
                request(base, "GET", "/api/frameworks/search?q=" + urllib.parse.quote_plus(q))
                server_ms.append((time.perf_counter() - t) * 1000)

            index = sqlite3.connect(os.path.join(env["VELMORA_ROOT"], "search-index.sqlite"))
            raw_ms = []
            for q in queries:
                match = " ".join('"' + w + '"' for w in q.split())
                t = time.perf_counter()
                index.execute("SELECT rowid FROM search WHERE search MATCH ? "
                              "ORDER BY bm25(search, 10.0, 6.0, 4.0, 4.0, 4.0, 2.0, 2.0, 1.0) LIMIT 200",
                              (match,)).fetchall()
                raw_ms.append((time.perf_counter() - t) * 1000)
            index.close()
        finally:
            server.terminate()
            server.wait(timeout=30)
            log.close()

        print(f"files: {args.files} ({total_bytes / 1e6:.1f} MB), indexed: {indexed}, failed jobs: {failed}")
        print(f"ingest  velmora-server import : {args.files / ingest_s:9.1f} files/s ({ingest_s:.2f} s)")
        print(f"ingest  sha256sum + cp        : {args.files / baseline_s:9.1f} files/s ({baseline_s:.2f} s)")
        print(f"search  velmora-server (HTTP) : p50 {statistics.median(server_ms):7.2f} ms  p95 {percentile(server_ms, 95):7.2f} ms")
        print(f"search  raw FTS5 MATCH        : p50 {statistics.median(raw_ms):7.2f} ms  p95 {percentile(raw_ms, 95):7.2f} ms")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
