#!/usr/bin/env python3
"""Benchmark of continuity, each figure beside a baseline measured in the same run on the same archive.

  write:  the time of POST /api/continuity/manifest/export ("Write manifest") beside the raw
          operation under it: every item row read from the server's SQLite file and as many bytes
          as the manifest has written with the same atomic replacement
          (build/velmora-manifest-baseline), the two alternating; goal <= 3x;
  status: p50 of GET /api/continuity beside p50 of GET /api/version on one kept-alive connection,
          alternating; goal <= 2x (the manifest counts are kept, not recounted).

The archive is N generated text files imported through POST /api/files/import (the generator of
ingest_search_bench.py).

Usage: python3 bench/continuity_bench.py [--files 10000] [--repeats 9] [--requests 1000]
       [--server build/velmora-server] [--baseline build/velmora-manifest-baseline]
It starts its own server on a free port with a temporary VELMORA_ROOT and HOME, and stops it.
"""
import argparse
import http.client
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ingest_search_bench import BenchServer, make_files, percentile, request, vocabulary  # noqa: E402


def ingest(base, paths):
    job_ids = []
    for i in range(0, len(paths), 1000):
        reply = request(base, "POST", "/api/files/import",
                        {"paths": paths[i:i + 1000], "context_hint": "", "folder_hint": ""})
        job_ids += [j["job_id"] for j in reply["jobs"]]
    pending = list(job_ids)
    while pending:
        pending = [j for j in pending if request(base, "GET", "/api/jobs/" + j)["status"] not in ("done", "failed")]
        if pending:
            time.sleep(0.2)


def timed_ms(fn):
    t = time.perf_counter()
    fn()
    return (time.perf_counter() - t) * 1000


def status_latencies(port, count):
    """p50 inputs for GET /api/continuity and GET /api/version, alternating on one connection."""
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    got = {"/api/continuity": [], "/api/version": []}

    def get(path):
        conn.request("GET", path)
        reply = conn.getresponse()
        body = reply.read()
        assert reply.status == 200, (path, reply.status, body[:200])

    for path in got:  # warm the connection and the caches
        get(path)
    for _ in range(count):
        for path in got:
            got[path].append(timed_ms(lambda: get(path)))
    conn.close()
    return got["/api/continuity"], got["/api/version"]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--files", type=int, default=10000)
    ap.add_argument("--repeats", type=int, default=9)
    ap.add_argument("--requests", type=int, default=1000)
    ap.add_argument("--server", default=os.path.join(here, "..", "build", "velmora-server"))
    ap.add_argument("--baseline", default=os.path.join(here, "..", "build", "velmora-manifest-baseline"))
    args = ap.parse_args()
    rng = random.Random(15)
    work = tempfile.mkdtemp(prefix="velmora-continuity-bench-")
    try:
        src = os.path.join(work, "src")
        os.makedirs(src)
        paths = make_files(src, args.files, rng, vocabulary(rng))

        root = os.path.join(work, "root")
        server = BenchServer(args.server, work)
        base, port = server.base, server.port
        try:
            ingest(base, paths)
            indexed = request(base, "GET", "/api/status")["indexed"]

            # One export first: it anchors the archive and gives the manifest's size.
            message = request(base, "POST", "/api/continuity/manifest/export")["message"]
            status = request(base, "GET", "/api/continuity")
            size = os.path.getsize(status["local_manifest_path"])
            raw_command = [args.baseline, os.path.join(root, "archive.sqlite"), str(size),
                           os.path.join(work, "baseline-manifest.json"), "1"]
            # Alternating, so both see the same state of the disk.
            export_ms, raw_ms = [], []
            rows = 0
            for _ in range(args.repeats):
                export_ms.append(timed_ms(lambda: request(base, "POST", "/api/continuity/manifest/export")))
                raw = json.loads(subprocess.run(raw_command, check=True, capture_output=True, text=True).stdout)
                raw_ms.append(raw["median_ms"])
                rows = raw["rows"]

            continuity_ms, version_ms = status_latencies(port, args.requests)
        finally:
            server.stop()

        write, baseline_write = statistics.median(export_ms), statistics.median(raw_ms)
        print(f"items: {indexed}, manifest: {size / 1e6:.2f} MB, {message}")
        print(f"{'Write manifest (POST export)':36s}: median {write:8.2f} ms over {args.repeats}")
        print(f"{'raw: item rows read + atomic write':36s}: median {baseline_write:8.2f} ms over {args.repeats}"
              f" ({rows} rows)")
        print(f"{'ratio':36s}: {write / baseline_write:.2f}x (goal <= 3x)")
        c50, v50 = statistics.median(continuity_ms), statistics.median(version_ms)
        print(f"{'GET /api/continuity':36s}: p50 {c50:7.3f} ms  p95 {percentile(continuity_ms, 95):7.3f} ms")
        print(f"{'GET /api/version (baseline)':36s}: p50 {v50:7.3f} ms  p95 {percentile(version_ms, 95):7.3f} ms")
        print(f"{'ratio of p50':36s}: {c50 / v50:.2f}x (goal <= 2x)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
