#!/usr/bin/env python3
"""Benchmark of the server's classifier on real files: the share of good titles and summaries, right
categories and forms, folders that hold still, tags, source dates and learning from corrections,
for the server under test beside a baseline server in the same run on the same files.

The evaluation set (bench/classify_corpus.py) is picked from this machine's own files and a few
hand-made personal documents, into a temporary folder; nothing of it is committed.

Usage: python3 bench/classify_bench.py [--server build/velmora-server]
                                        [--baseline BIN | --baseline-rev REV] [--show N] [--keep DIR]
                                        [--dump FILE]
--baseline-rev builds the server of that commit (default: the classifier before this work) in
build/classify-baseline; --baseline uses a server already built. Needs `man` and ImageMagick's
`convert` (Debian packages man-db and imagemagick).
"""
import argparse
import re
import shutil
import subprocess
import sys
import tempfile
import time
from collections import Counter, defaultdict
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import classify_corpus  # noqa: E402
from ingest_search_bench import BenchServer, request  # noqa: E402

REPO = Path(__file__).resolve().parent.parent
BASELINE_REV = "fb5f29f"

CODE_START = re.compile(
    r"^\s*(<[?!a-zA-Z/]|#!|/\*|//|\*|#\s|#include|#define|#if|import\s|from\s+\S+\s+import|"
    r"['\"]use strict|package\s|using\s|def\s|class\s|function\b|var\s|const\s|let\s|\{|\[|--|;|%)")
BOILERPLATE = re.compile(
    r"(Format:\s*https?://|copyright-format|SPDX-License|Permission is hereby granted|GNU (Lesser |Library )?"
    r"General Public License|WITHOUT ANY WARRANTY|This program is free software|Copyright \(C\)|"
    r"^Copyright\b|All rights reserved|Licensed under the)", re.I)
MANUAL_HEADER = re.compile(r"^[A-Za-z0-9_.+-]+\(\d[a-z]*\)")
BADGE = re.compile(r"!\[|\]\(|shields\.io|travis-ci|Build Status|badge", re.I)
NAVIGATION = re.compile(r"\b(Prev(ious)?|Next|Up|Home|Contents|Table of Contents|Index)\b.*\b(Prev(ious)?|Next|Up|Home)\b")
GENERIC_HEADINGS = {"installation", "install", "introduction", "overview", "contents", "table of contents",
                    "readme", "description", "usage", "about", "news", "changes", "changelog", "license",
                    "copyright", "index", "documentation", "summary", "synopsis", "name"}
DANGLING = {"the", "a", "an", "of", "and", "or", "to", "in", "for", "with", "on", "by", "is", "are", "that"}
CODE_WORDS = {"const", "int", "void", "return", "static", "struct", "include", "define", "endif", "ifdef",
              "ifndef", "def", "self", "import", "var", "function", "null", "true", "false", "char",
              "unsigned", "typedef", "extern", "elif", "else", "none", "args", "kwargs", "param", "http",
              "https", "www", "html", "href", "div", "span", "class", "nbsp", "urgency", "medium", "low",
              "high", "bool", "uint", "size_t", "len", "str", "dict", "list", "lambda", "yield", "async",
              "await", "this", "new", "undefined", "object", "string", "number"}


# --- servers ------------------------------------------------------------------------------------

class Server(BenchServer):
    """A server of its own for one run, in a fresh folder under `scratch`."""

    def __init__(self, binary: Path, scratch: Path):
        self.scratch = Path(tempfile.mkdtemp(dir=scratch))
        super().__init__(str(binary), str(self.scratch))

    def import_paths(self, paths):
        answer = request(self.base, "POST", "/api/files/import",
                         {"paths": [str(p) for p in paths], "context_hint": "", "folder_hint": "",
                          "allow_duplicate": True})
        pending = [job["job_id"] for job in answer.get("jobs", [])]
        for error in answer.get("errors", []):
            print(f"  import refused {error.get('path')}: {error.get('error')}", file=sys.stderr)
        deadline = time.time() + 600
        while pending and time.time() < deadline:
            pending = [j for j in pending if request(self.base, "GET", f"/api/jobs/{j}")["status"] not in
                       {"done", "failed"}]
            if pending:
                time.sleep(0.2)
        return self.items()

    def items(self):
        return {item["file_name"]: item for item in
                request(self.base, "GET", "/api/frameworks?limit=1000")["items"]}


def build_baseline(rev: str) -> Path:
    out = REPO / "build" / "classify-baseline"
    binary = out / "build" / "velmora-server"
    stamp = out / "rev"
    if binary.exists() and stamp.exists() and stamp.read_text() == rev:
        return binary
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    subprocess.run(f"git -C {REPO} archive {rev} | tar -x -C {out}", shell=True, check=True)
    (out / "dist").mkdir(exist_ok=True)
    subprocess.run(["cmake", "-S", str(out), "-B", str(out / "build"), "-DCMAKE_BUILD_TYPE=RelWithDebInfo"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(out / "build"), "-j8", "--target", "velmora-server"], check=True,
                   stdout=subprocess.DEVNULL)
    stamp.write_text(rev)
    return binary


# --- judging ------------------------------------------------------------------------------------

def words(text):
    return re.findall(r"[a-z0-9]+", (text or "").lower())


def title_fault(case, item):
    title = (item.get("title") or "").strip()
    if not title:
        return "empty"
    if CODE_START.search(title):
        return "markup or code"
    if BOILERPLATE.search(title):
        return "licence or packaging line"
    if MANUAL_HEADER.search(title):
        return "manual header"
    if BADGE.search(title):
        return "badge"
    if title.lower().strip(" :#") in GENERIC_HEADINGS:
        return "a section heading"
    if len(title) > 140:
        return "too long"
    last = words(title)[-1:] or [""]
    if last[0] in DANGLING or title.endswith((",", "-", ":")):
        return "a wrapped line"
    if case.named_title:
        named = set(words(case.named_title))
        if named and len(named & set(words(title))) < max(1, len(named) // 2):
            return f"not its own name ({case.named_title!r})"
        return None
    if case.kind == "manual" and case.extra["command"].lower() not in title.lower():
        return "manual without its command"
    if case.extra.get("title_words") and not any(w in title.lower() for w in case.extra["title_words"]):
        return "the file name though the text names it"
    return None


def summary_fault(case, item):
    summary = (item.get("summary") or "").strip()
    title = (item.get("title") or "").strip()
    if case.kind in {"photo", "dataset"}:
        return None
    if not summary:
        return "empty" if case.kind not in {"personal-scan"} else None
    if re.match(r"^[.,:;!?)\]}\-–—|*#=]", summary):
        return "starts with punctuation"
    if CODE_START.search(summary) or re.search(r"[{};]\s*$|=>|\b(def|return|#include)\b|</?[a-z]+[ >]", summary):
        return "code or markup"
    if case.kind != "licence" and BOILERPLATE.search(summary):
        return "licence boilerplate"
    if BADGE.search(summary):
        return "badge"
    if NAVIGATION.search(summary):
        return "navigation"
    if re.search(r"^\s*[=\-~^]{3,}", summary, re.M) or re.search(r"[=\-~]{4,}", summary):
        return "underline"
    # The title again as a line or sentence of its own ("Title. Body", "Title: body", the title alone).
    if title and len(title) > 8 and re.match(re.escape(title.lower()) + r"\s*([.:;,!?\-–—]|$)", summary.lower()):
        return "repeats the title"
    return None


def score(cases, items):
    out = {}
    faults = defaultdict(list)

    def share(name, judged):
        judged = list(judged)
        right = sum(1 for ok in judged if ok)
        out[name] = (right, len(judged))

    found = [(c, items.get(c.path.name)) for c in cases]
    missing = [c.path.name for c, item in found if item is None]
    if missing:
        print(f"  {len(missing)} files not in the archive: {missing[:5]}", file=sys.stderr)
    found = [(c, i) for c, i in found if i is not None]

    titles = []
    for c, i in found:
        fault = title_fault(c, i)
        titles.append(fault is None)
        if fault:
            faults["title"].append((c, i.get("title"), fault))
    share("good titles", titles)
    summaries = []
    for c, i in found:
        fault = summary_fault(c, i)
        summaries.append(fault is None)
        if fault:
            faults["summary"].append((c, (i.get("summary") or "")[:100], fault))
    share("good summaries", summaries)
    for kinds, name in (({"source", "configuration"}, "source and configuration technical"),
                        ({"manual", "licence"}, "manuals and licences right"),
                        ({"dataset"}, "datasets right"), ({"personal", "personal-scan", "photo"}, "personal right")):
        judged = []
        for c, i in found:
            if c.kind not in kinds:
                continue
            ok = (c.category is None or i.get("category") in c.category) and \
                 (c.form is None or i.get("document_form") in c.form)
            judged.append(ok)
            if not ok:
                faults["category"].append((c, f"{i.get('category')} / {i.get('document_form')}", name))
        share(name, judged)
    forms = [(c, i) for c, i in found if c.form]
    share("forms right (all with one)", (i.get("document_form") in c.form for c, i in forms))

    for group in ("copyright", "manual", "html", "changelog"):
        folders = Counter(i.get("storage_folder") for c, i in found if c.group == group)
        out[f"folders of {group} files"] = (len(folders), sum(folders.values()))
    pairs = defaultdict(list)
    for c, i in found:
        if "near_pair" in c.extra:
            pairs[c.extra["near_pair"]].append(i.get("storage_folder"))
    share("near-copies beside their original", (len(set(v)) == 1 for v in pairs.values() if len(v) == 2))

    tags = [t.lower() for _, i in found for t in i.get("tags") or []]
    holders = Counter(t for _, i in found for t in {x.lower() for x in i.get("tags") or []})
    common = {t for t, n in holders.items() if n > len(found) / 3}
    filler = [t for t in tags if t in CODE_WORDS or t in common or len(t) < 3 or
              not re.search(r"[aeiouy]", t) or re.search(r"\d", t) and re.search(r"[a-z]", t)]
    out["tags that are no filler"] = (len(tags) - len(filler), len(tags))
    top = Counter(filler).most_common(8)
    faults["tags"] = [(None, t, f"{n} times") for t, n in top]

    dated = [(c, i) for c, i in found if c.created]
    share("source dates from metadata", ((i.get("original_created_at") or "")[:10] == c.created for c, i in dated))
    for c, i in dated:
        if (i.get("original_created_at") or "")[:10] != c.created:
            faults["dates"].append((c, i.get("original_created_at"), f"expected {c.created}"))
    kept = [(c, i) for c, i in found if c.modified]
    share("copy-in keeps the source's time", ((i.get("original_modified_at") or "")[:10] == c.modified
                                              for c, i in kept))
    return out, faults


def corrections(server, scratch, cases, items):
    """New files following 6 corrections, and the evaluation set's files that the review after
    them moved to another category or form (none should: they are nothing like the patterns)."""
    files = classify_corpus.pattern_files(scratch)
    first = server.import_paths(files[:6])
    for path in files[:6]:
        item = first[path.name]
        request(server.base, "PATCH", "/api/frameworks/metadata",
                {"path": item["path"], "category": "creative", "document_form": "pattern",
                 "storage_context": item.get("storage_context", ""), "tags": item.get("tags", []),
                 "meaning": item.get("meaning", {})})
    later = server.import_paths(files[6:])
    followed = [later[p.name] for p in files[6:] if p.name in later and
                later[p.name].get("category") == "creative" and later[p.name].get("document_form") == "pattern"]
    request(server.base, "POST", "/api/ontology/review", {"reason": "benchmark"})
    reviewed = server.items()
    kept = [c for c in cases if c.path.name in items and c.path.name in reviewed and
            all(items[c.path.name].get(k) == reviewed[c.path.name].get(k) for k in ("category", "document_form"))]
    return (len(followed), 6), (len(kept), len([c for c in cases if c.path.name in items]))


def dump(cases, items, path):
    """What the server made of each file, one line each, for reading by eye."""
    with open(path, "w") as out:
        for case in cases:
            item = items.get(case.path.name, {})
            fields = [case.kind, case.path.name, item.get("title", ""), item.get("category", ""),
                      item.get("document_form", ""), item.get("storage_folder", ""),
                      ", ".join(item.get("tags") or []), item.get("summary", "")]
            out.write("\t".join(str(f).replace("\t", " ").replace("\n", " ") for f in fields) + "\n")


def run(binary, cases, scratch, dump_to=None):
    server = Server(binary, scratch)
    try:
        started = time.time()
        # Near-copies come after their originals are stored, as a copy made later would.
        server.import_paths([c.path for c in cases if "near_of" not in c.extra])
        items = server.import_paths([c.path for c in cases if "near_of" in c.extra])
        took = time.time() - started
        if dump_to:
            dump(cases, items, dump_to)
        figures, faults = score(cases, items)
        followed, kept = corrections(server, scratch, cases, items)
        figures["new files following 6 corrections"] = followed
        figures["others kept by the review after them"] = kept
        return figures, faults, took
    finally:
        server.stop()


def show(name, value):
    right, total = value
    if name.startswith("folders of"):
        return f"{right} for {total}"
    return f"{right}/{total} ({100 * right / total:.0f} %)" if total else "-"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--server", default=str(REPO / "build" / "velmora-server"))
    parser.add_argument("--baseline")
    parser.add_argument("--baseline-rev", default=BASELINE_REV)
    parser.add_argument("--show", type=int, default=5, help="faults listed per field for the server under test")
    parser.add_argument("--keep", help="keep the evaluation set in this folder")
    parser.add_argument("--dump", help="write what the server under test made of each file to this TSV file")
    args = parser.parse_args()
    for tool in ("man", "convert"):
        if not shutil.which(tool):
            raise SystemExit(f"{tool} is needed (Debian packages man-db and imagemagick)")

    scratch = Path(tempfile.mkdtemp(prefix="velmora-classify-"))
    try:
        folder = Path(args.keep) if args.keep else scratch / "corpus"
        cases = classify_corpus.build(folder, scratch / "made")
        print(f"Evaluation set: {len(cases)} files ({', '.join(f'{k} {n}' for k, n in Counter(c.kind for c in cases).items())})")
        baseline = Path(args.baseline) if args.baseline else build_baseline(args.baseline_rev)
        results = {}
        for label, binary in (("baseline", baseline), ("this build", Path(args.server))):
            results[label] = run(binary, cases, scratch, args.dump if label == "this build" else None)
            print(f"  {label}: {binary} took the set in {results[label][2]:.1f} s")
        print()
        print(f"{'field':44} {'baseline':>18} {'this build':>18}")
        for name in results["this build"][0]:
            print(f"{name:44} {show(name, results['baseline'][0][name]):>18} {show(name, results['this build'][0][name]):>18}")
        print()
        for field_name, listed in results["this build"][1].items():
            if not listed:
                continue
            print(f"Faults of this build, {field_name} ({len(listed)}):")
            for case, value, why in listed[: args.show]:
                where = f"{case.kind} {case.path.name}: " if case else ""
                print(f"  {where}{value!r} — {why}")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
