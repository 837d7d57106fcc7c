#!/usr/bin/env python3
"""Benchmark of the Archivist chat beside the plain search, on the same archive in the same run.

  find:     p50/p95 of POST /api/archivist/chat with "Find <words>" (answered from the index, no
            model) beside GET /api/frameworks/search with the same words;
  question: p50/p95 of a question routed local_only to a fake local model on 127.0.0.1 that
            answers at once, beside the same search.

The archive is N generated text files imported through POST /api/files/import (the generator of
ingest_search_bench.py). Queries alternate between the two endpoints so both see the same state.

Usage: python3 bench/archivist_bench.py [--files 10000] [--queries 200] [--server build/velmora-server]
It starts its own server (and the fake model) on free ports with a temporary VELMORA_ROOT and HOME,
and stops them.
"""
import argparse
import http.server
import json
import os
import random
import shutil
import statistics
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ingest_search_bench import BenchServer, free_port, make_files, percentile, request, vocabulary  # noqa: E402


class FakeLocalModel(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", "0")))
        body = json.dumps({"message": {"role": "assistant", "content": "An answer from the fake model."},
                           "done": True}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def timed(fn):
    t = time.perf_counter()
    fn()
    return (time.perf_counter() - t) * 1000


def line(name, values):
    return f"{name:34s}: p50 {statistics.median(values):7.2f} ms  p95 {percentile(values, 95):7.2f} ms"


def compare(base, queries, chat_text):
    chat_ms, search_ms = [], []
    for q in queries:
        search_ms.append(timed(lambda: request(base, "GET", "/api/frameworks/search?q=" + urllib.parse.quote_plus(q))))
        chat_ms.append(timed(lambda: request(base, "POST", "/api/archivist/chat",
                                             {"message": chat_text(q), "history": []})))
    return chat_ms, search_ms


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--files", type=int, default=10000)
    ap.add_argument("--queries", type=int, default=200)
    ap.add_argument("--server", default=os.path.join(os.path.dirname(__file__), "..", "build", "velmora-server"))
    args = ap.parse_args()
    rng = random.Random(11)
    work = tempfile.mkdtemp(prefix="velmora-archivist-bench-")
    model = http.server.ThreadingHTTPServer(("127.0.0.1", 0), FakeLocalModel)
    threading.Thread(target=model.serve_forever, daemon=True).start()
    try:
        src = os.path.join(work, "src")
        os.makedirs(src)
        words_list = vocabulary(rng)
        paths = make_files(src, args.files, rng, words_list)

        server = BenchServer(args.server, work)
        base, port = server.base, server.port
        try:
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
            indexed = request(base, "GET", "/api/status")["indexed"]

            queries = []
            for _ in range(args.queries):
                n = rng.choice((1, 1, 2, 3))
                queries.append(" ".join(rng.choice(words_list[:400]) for _ in range(n)))
            # Nothing is asked of a model for a find; the default local address is pointed at a
            # closed port all the same, so no runtime of this machine takes part.
            settings = request(base, "GET", "/api/settings")
            ai = settings["ai"]
            ai["local_base_url"] = f"http://127.0.0.1:{free_port()}"
            request(base, "PUT", "/api/settings", {"ai": ai})
            find_chat, find_search = compare(base, queries, lambda q: "Find " + q)

            ai["local_base_url"] = f"http://127.0.0.1:{model.server_address[1]}"
            request(base, "PUT", "/api/settings", {"ai": ai})
            archivist = settings["archivist"]
            archivist["routing_mode"] = "local_only"
            request(base, "PUT", "/api/settings", {"archivist": archivist})
            first = request(base, "POST", "/api/archivist/chat", {"message": "What about " + queries[0] + "?"})
            assert first["provider"] == "ollama", first
            model_chat, model_search = compare(base, queries, lambda q: "What do my files say about " + q + "?")
        finally:
            server.stop()

        print(f"files: {args.files}, indexed: {indexed}, queries: {len(queries)}")
        print(line("chat \"Find <words>\" (no model)", find_chat))
        print(line("search, same words (baseline)", find_search))
        print(f"{'ratio of p95':34s}: {percentile(find_chat, 95) / percentile(find_search, 95):.2f}x (goal <= 1.5x)")
        print(line("chat question, fake local model", model_chat))
        print(line("search, same words (baseline)", model_search))
        print(f"{'ratio of p95':34s}: {percentile(model_chat, 95) / percentile(model_search, 95):.2f}x")
    finally:
        model.shutdown()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
