#!/usr/bin/env python3
"""Benchmark of the Files page's recursive scan, beside `du -s` of the same tree in the same run.

  du:       `du -s` of a generated tree of ~50,000 small files in ~500 folders (median of 3);
  uncached: GET /api/files/browse?scan=true of the tree's parent on a fresh server, whose scan
            cache is empty (median of 3 fresh servers);
  cached:   the same request again on the last server, its cache filled (median of 3).

It checks that the tree's entry weighs the sum of its files' sizes and is not `truncated`, and
reports each figure beside `du -s` with the goals: uncached <= 1.5x, cached <= 0.1x.

Usage: python3 bench/files_scan_bench.py [--folders 500] [--files-per-folder 100] [--server build/velmora-server]
It starts its servers on free ports with temporary VELMORA_ROOT and HOME folders, and stops them.
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ingest_search_bench import free_port, request  # noqa: E402

RUNS = 3


def make_tree(root, folders, files_per_folder, rng):
    """Folders two levels deep (about 20 per branch); every folder holds its own small files."""
    total = 0
    count = 0
    branches = max(1, folders // 20)
    for index in range(folders):
        folder = os.path.join(root, f"branch-{index % branches:03d}", f"folder-{index:04d}")
        os.makedirs(folder, exist_ok=True)
        for number in range(files_per_folder):
            size = rng.randint(16, 4096)
            with open(os.path.join(folder, f"note-{number:03d}.txt"), "wb") as out:
                out.write(os.urandom(size))
            total += size
            count += 1
    return total, count


def timed(fn):
    started = time.perf_counter()
    result = fn()
    return time.perf_counter() - started, result


class Server:
    def __init__(self, binary, scratch):
        self.home = tempfile.mkdtemp(dir=scratch, prefix="home-")
        self.root = tempfile.mkdtemp(dir=scratch, prefix="root-")
        port = free_port()
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home,
               "VELMORA_ROOT": self.root, "SERVER_PORT": str(port)}
        self.log = open(os.path.join(scratch, f"server-{port}.log"), "wb")
        self.process = subprocess.Popen([binary], env=env, stdout=self.log, stderr=self.log)
        self.base = f"http://127.0.0.1:{port}"
        for _ in range(400):
            try:
                request(self.base, "GET", "/api/version")
                return
            except OSError:
                time.sleep(0.05)
        self.stop()
        raise RuntimeError("the server did not answer")

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folders", type=int, default=500)
    parser.add_argument("--files-per-folder", type=int, default=100)
    parser.add_argument("--server", default=os.path.join("build", "velmora-server"))
    args = parser.parse_args()

    scratch = tempfile.mkdtemp(prefix="velmora-files-bench-")
    try:
        parent = os.path.join(scratch, "sources")
        tree = os.path.join(parent, "tree")
        expected, files = make_tree(tree, args.folders, args.files_per_folder, random.Random(20))
        print(f"tree: {files} files in {args.folders} folders, {expected} bytes")

        du = [timed(lambda: subprocess.run(["du", "-s", tree], check=True, capture_output=True))[0]
              for _ in range(RUNS)]
        query = "/api/files/browse?" + urllib.parse.urlencode({"path": parent, "scan": "true"})

        uncached = []
        server = None
        for _ in range(RUNS):
            if server:
                server.stop()
            server = Server(args.server, scratch)
            uncached.append(timed(lambda: request(server.base, "GET", query))[0])
        cached = [timed(lambda: request(server.base, "GET", query))[0] for _ in range(RUNS)]
        last = request(server.base, "GET", query)
        server.stop()

        entry = next(e for e in last["entries"] if e["path"] == tree)
        ok = entry["size"] == expected and entry["truncated"] is False and entry["file_count"] == files
        print(f"tree entry: size {entry['size']} (files sum {expected}), file_count {entry['file_count']}, "
              f"truncated {entry['truncated']}, cached {entry['cached']} -> {'OK' if ok else 'MISMATCH'}")

        base = statistics.median(du)
        rows = [("du -s (baseline)", base, None),
                ("scan, empty cache", statistics.median(uncached), 1.5),
                ("scan, cache filled", statistics.median(cached), 0.1)]
        print(f"{'':22} {'median ms':>10} {'x du -s':>8} {'goal':>6}")
        for name, value, goal in rows:
            ratio = value / base
            verdict = "" if goal is None else ("met" if ratio <= goal else "MISSED")
            goal_text = "" if goal is None else f"<={goal}"
            print(f"{name:22} {value * 1000:10.1f} {ratio:8.2f} {goal_text:>6} {verdict}")
        if not ok:
            sys.exit(1)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
