#!/usr/bin/env python3
"""Load benchmark of velmora-server's connection handling with wrk (Debian package `wrk`).

On an archive of N generated text files (the generator of ingest_search_bench.py, imported through
POST /api/files/import), wrk runs with 16 and then with 64 kept-alive connections against

  list:   GET /api/frameworks?limit=200
  search: GET /api/frameworks/search?q=... (a rotation of 300 queries of one to three words)

and reports requests/s, p50/p90/p99/max latency, timeouts (answers slower than 10 s) and errors
of each run, the 16-connection runs being the baseline of the 64-connection ones. wrk leaves out
connections that are never answered, so a probe beside each run opens a new connection every
200 ms with the same request and reports how many were answered within 2 s, and the slowest. At the end it gives the server's
thread count and peak resident memory (VmHWM). Goal with 64 connections: list p99 <= 50 ms,
search p99 <= 100 ms, no timeouts.

Usage: python3 bench/http_load_bench.py [--files 10000] [--duration 10] [--threads 4]
       [--server build/velmora-server]
It starts its own server on a free port with a temporary VELMORA_ROOT and HOME, and stops it.
wrk is installed with apt-get when it is missing and the bench runs as root.
"""
import argparse
import http.client
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from continuity_bench import ingest  # noqa: E402
from ingest_search_bench import BenchServer, make_files, request, vocabulary  # noqa: E402

UNITS = {"us": 0.001, "ms": 1.0, "s": 1000.0, "m": 60000.0}


def ensure_wrk():
    if shutil.which("wrk"):
        return
    if os.geteuid() == 0:
        subprocess.run(["apt-get", "install", "-y", "wrk"], check=True, stdout=subprocess.DEVNULL)
    if not shutil.which("wrk"):
        sys.exit("wrk is needed: apt-get install wrk")


def to_ms(text):
    number, unit = re.fullmatch(r"([\d.]+)(us|ms|s|m)", text).groups()
    return float(number) * UNITS[unit]


def parse_wrk(out):
    """The figures of wrk's --latency report."""
    got = {"p" + p: to_ms(v) for p, v in re.findall(r"^\s+(50|90|99)%\s+(\S+)\s*$", out, re.M)}
    if len(got) != 3:
        raise KeyError("latency distribution")
    got["max"] = to_ms(re.search(r"^\s+Latency\s+\S+\s+\S+\s+(\S+)", out, re.M).group(1))
    got["rps"] = float(re.search(r"^Requests/sec:\s+([\d.]+)", out, re.M).group(1))
    got["requests"] = int(re.search(r"^\s+(\d+) requests in", out, re.M).group(1))
    errors = re.search(r"Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)", out)
    got["timeouts"] = int(errors.group(4)) if errors else 0
    got["errors"] = sum(int(errors.group(i)) for i in (1, 2, 3)) if errors else 0
    non_2xx = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    got["errors"] += int(non_2xx.group(1)) if non_2xx else 0
    return got


class Probe(threading.Thread):
    """While wrk runs: a new connection every 200 ms asks for `path`; counts the answers that come
    within 2 s. wrk itself cannot show a connection the server never answers."""

    def __init__(self, port, path):
        super().__init__(daemon=True)
        self.port, self.path = port, path
        self.stop, self.answered, self.asked, self.slowest_ms = threading.Event(), 0, 0, 0.0

    def run(self):
        while not self.stop.wait(0.2):
            self.asked += 1
            t = time.perf_counter()
            conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=2)
            try:
                conn.request("GET", self.path)
                reply = conn.getresponse()
                reply.read()
                if reply.status == 200:
                    self.answered += 1
            except OSError:
                pass
            finally:
                conn.close()
            self.slowest_ms = max(self.slowest_ms, (time.perf_counter() - t) * 1000)


def run_wrk(port, path_list, connections, args, work):
    script = os.path.join(work, "paths.lua")
    with open(script, "w") as f:
        f.write("local paths = {\n")
        f.writelines(f'  "{p}",\n' for p in path_list)
        f.write("}\nlocal i = 0\nrequest = function()\n  i = i % #paths + 1\n"
                "  return wrk.format(\"GET\", paths[i])\nend\n")
    command = ["wrk", "--latency", "--timeout", "10s", "-t", str(min(args.threads, connections)),
               "-c", str(connections), "-d", f"{args.duration}s", "-s", script, f"http://127.0.0.1:{port}"]
    probe = Probe(port, path_list[0])
    probe.start()
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    probe.stop.set()
    probe.join()
    try:
        got = parse_wrk(out)
    except (AttributeError, KeyError):
        sys.exit("cannot read wrk's report:\n" + out)
    got["probe"] = f"{probe.answered}/{probe.asked}"
    got["probe_ms"] = probe.slowest_ms
    return got


def proc_status(pid):
    fields = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            fields[key] = value.strip()
    return fields


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--files", type=int, default=10000)
    ap.add_argument("--duration", type=int, default=10, help="seconds of each wrk run")
    ap.add_argument("--threads", type=int, default=4, help="wrk threads")
    ap.add_argument("--server", default=os.path.join(here, "..", "build", "velmora-server"))
    args = ap.parse_args()
    ensure_wrk()
    rng = random.Random(27)
    work = tempfile.mkdtemp(prefix="velmora-http-load-bench-")
    try:
        src = os.path.join(work, "src")
        os.makedirs(src)
        words = vocabulary(rng)
        paths = make_files(src, args.files, rng, words)

        server = BenchServer(args.server, work)
        base, port = server.base, server.port
        try:
            t0 = time.perf_counter()
            ingest(base, paths)
            seed_s = time.perf_counter() - t0
            indexed = request(base, "GET", "/api/status")["indexed"]

            queries = [" ".join(rng.choice(words[:400]) for _ in range(rng.choice((1, 1, 2, 3))))
                       for _ in range(300)]
            targets = {
                "GET /api/frameworks?limit=200": ["/api/frameworks?limit=200"],
                "GET /api/frameworks/search?q=": ["/api/frameworks/search?q=" + urllib.parse.quote_plus(q)
                                                  for q in queries],
            }
            rows = []
            for name, path_list in targets.items():
                for connections in (16, 64):
                    rows.append((name, connections, run_wrk(port, path_list, connections, args, work)))
            status = proc_status(server.pid)
        finally:
            server.stop()

        print(f"items: {indexed} (seeded in {seed_s:.1f} s), wrk {args.duration} s a run, "
              f"{args.threads} threads, kept-alive connections")
        print(f"{'target':32s} {'conns':>5s} {'req/s':>9s} {'p50 ms':>9s} {'p90 ms':>9s} {'p99 ms':>9s} "
              f"{'max ms':>9s} {'timeouts':>8s} {'errors':>6s} {'probe':>7s} {'slowest':>9s}")
        for name, connections, r in rows:
            print(f"{name:32s} {connections:5d} {r['rps']:9.0f} {r['p50']:9.2f} {r['p90']:9.2f} "
                  f"{r['p99']:9.2f} {r['max']:9.2f} {r['timeouts']:8d} {r['errors']:6d} {r['probe']:>7s} "
                  f"{r['probe_ms']:9.2f}")
        print(f"server: {status.get('Threads')} threads, VmHWM {status.get('VmHWM')}, VmRSS {status.get('VmRSS')} "
              f"(anonymous {status.get('RssAnon')}, file {status.get('RssFile')})")
        print("goal with 64 connections: list p99 <= 50 ms, search p99 <= 100 ms, no timeouts")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
