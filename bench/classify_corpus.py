"""The labelled evaluation set of the classification benchmark.

Files come from what every Debian machine with the project's set-up has (documentation, manual
pages, headers, Python modules, configuration files), picked by fixed rules and copied into a
temporary folder; a few personal documents are made here. Nothing of it is committed.

Each case carries its kind, the expected category and form (None: not scored) and, where the file
names itself, the title it names (the HTML <title>, the Markdown heading, the manual's NAME line).
"""
import gzip
import html
import os
import random
import re
import struct
import subprocess
import zipfile
import zlib
from dataclasses import dataclass, field
from pathlib import Path

TECHNICAL = {"technical"}
REFERENCE = {"reference"}


@dataclass
class Case:
    kind: str
    path: Path  # the copy in the corpus folder
    source: str  # where it came from
    category: set | None = None
    form: set | None = None
    named_title: str | None = None  # the title the document gives itself
    group: str | None = None  # cases of one group should share a folder
    created: str | None = None  # a date the file's own metadata gives (YYYY-MM-DD)
    modified: str | None = None  # the source file's modification date (YYYY-MM-DD)
    extra: dict = field(default_factory=dict)


_PACKAGED: set[str] | None = None


def packaged(path: Path) -> bool:
    """Whether a Debian package installed the file, so every machine with the set-up has it."""
    global _PACKAGED
    if _PACKAGED is None:
        _PACKAGED = set()
        for listing in Path("/var/lib/dpkg/info").glob("*.list"):
            _PACKAGED.update(listing.read_text(errors="replace").splitlines())
    return str(path) in _PACKAGED


def _pick(paths, count, seed):
    paths = sorted(p for p in set(paths) if packaged(p))
    random.Random(seed).shuffle(paths)
    return paths[:count]


def _read_text(path: Path) -> str | None:
    try:
        data = gzip.decompress(path.read_bytes()) if path.suffix == ".gz" else path.read_bytes()
    except (OSError, EOFError, zlib.error, gzip.BadGzipFile):
        return None
    if b"\0" in data[:4096]:
        return None
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return None


def _plain_words(text: str) -> str:
    return re.sub(r"\s+", " ", html.unescape(re.sub(r"<[^>]+>", " ", text))).strip()


class Corpus:
    def __init__(self, folder: Path):
        self.folder = folder
        self.cases: list[Case] = []
        folder.mkdir(parents=True, exist_ok=True)

    def add(self, kind: str, name: str, data: bytes, source: str, **labels) -> Case:
        safe = re.sub(r"[^A-Za-z0-9._-]+", "-", name).strip("-") or "file"
        path = self.folder / f"{len(self.cases):03d}-{safe}"
        path.write_bytes(data)
        case = Case(kind, path, source, **labels)
        self.cases.append(case)
        return case

    def copy(self, kind: str, src: Path, name: str, text: str | None = None, keep_time=True, **labels):
        data = text.encode() if text is not None else src.read_bytes()
        case = self.add(kind, name, data, str(src), **labels)
        if keep_time:
            stat = src.stat()
            os.utime(case.path, (stat.st_atime, stat.st_mtime))
            case.modified = _utc_date(stat.st_mtime)
        return case


def _utc_date(seconds: float) -> str:
    import datetime

    return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc).strftime("%Y-%m-%d")


DOC = Path("/usr/share/doc")


def _packages():
    return sorted(p for p in DOC.iterdir() if p.is_dir())


def add_copyright_files(corpus: Corpus, count: int):
    files = [p / "copyright" for p in _packages() if (p / "copyright").is_file()]
    machine = [p for p in files if (_read_text(p) or "").startswith("Format:")]
    for src in _pick(machine, count, 1):
        corpus.copy("licence", src, f"{src.parent.name}-copyright", category=REFERENCE,
                    form={"licence", "license"}, group="copyright")


def add_changelogs(corpus: Corpus, count: int):
    files = [p / "changelog.Debian.gz" for p in _packages() if (p / "changelog.Debian.gz").is_file()]
    picked = 0
    for src in _pick(files, count * 2, 2):
        text = _read_text(src)
        if not text or picked >= count:
            continue
        corpus.copy("changelog", src, f"{src.parent.name}-changelog.Debian", text="\n".join(text.splitlines()[:200]),
                    form={"changelog"}, group="changelog")
        picked += 1


def add_readmes(corpus: Corpus, count: int):
    plain, markdown = [], []
    for pkg in _packages():
        for child in pkg.iterdir():
            name = child.name.lower()
            if not child.is_file() or not name.startswith("readme"):
                continue
            (markdown if ".md" in name else plain).append(child)
    for src in _pick(plain, count, 3):
        text = _read_text(src)
        if text and len(text.split()) > 20:
            corpus.copy("readme", src, f"{src.parent.name}-{src.name.removesuffix('.gz')}", text=text)
    for src in _pick(markdown, count, 4):
        text = _read_text(src)
        if not text or len(text.split()) < 20:
            continue
        prose = re.sub(r"^```.*?^```", "", text, flags=re.M | re.S)
        heading = re.search(r"^#\s+(.+?)\s*#*\s*$", prose, re.M)
        title = None
        if heading:
            title = re.sub(r"!\[[^\]]*\]\([^)]*\)", "", heading.group(1))
            title = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", title).strip(" *_`")
        corpus.copy("markdown", src, f"{src.parent.name}-{src.name.removesuffix('.gz')}", text=text,
                    named_title=title or None)


def add_manuals(corpus: Corpus, count: int):
    pages = sorted(Path("/usr/share/man/man1").glob("*.1.gz"))
    env = dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="0", LC_ALL="C.UTF-8")
    picked = 0
    for src in _pick(pages, count * 3, 5):
        if picked >= count:
            break
        try:
            rendered = subprocess.run(["man", "-l", str(src)], env=env, capture_output=True, timeout=20,
                                      check=True).stdout.decode("utf-8", "replace")
        except (subprocess.SubprocessError, OSError):
            continue
        text = re.sub(r".\x08", "", rendered)
        name = re.search(r"^NAME\s*\n\s+(.+?)\n\s*\n", text, re.M | re.S)
        if not name or len(text.split()) < 80:
            continue
        command = src.name.removesuffix(".1.gz")
        corpus.copy("manual", src, f"{command}.1.txt", text=text, keep_time=False, category=REFERENCE,
                    form={"manual"}, named_title=" ".join(name.group(1).split()), group="manual",
                    extra={"command": command})
        picked += 1


def add_html(corpus: Corpus, count: int):
    pages = [p for p in DOC.rglob("*.html") if p.stat().st_size > 1500]
    picked = 0
    for src in _pick(pages, count * 3, 6):
        if picked >= count:
            break
        text = _read_text(src)
        if not text:
            continue
        title = re.search(r"<title[^>]*>(.*?)</title>", text, re.I | re.S)
        heading = re.search(r"<h1[^>]*>(.*?)</h1>", text, re.I | re.S)
        named = _plain_words((title or heading).group(1)) if (title or heading) else None
        # The page's own name: "Timers | Node.js Documentation" is "Timers", "2. Types" is "Types".
        named = re.sub(r"^\d+(\.\d+)*\.?\s+", "", named.split(" | ")[0]) if named else None
        if not named:
            continue
        corpus.copy("html", src, f"{src.parent.name}-{src.name}", named_title=named, group="html")
        picked += 1


def add_sources(corpus: Corpus, count: int):
    headers = [p for p in Path("/usr/include").rglob("*.h") if 2000 < p.stat().st_size < 200_000]
    c_files = [p for p in Path("/usr/share/doc").rglob("*.c") if p.stat().st_size > 500]
    python = [p for base in ("/usr/lib/python3/dist-packages", "/usr/lib/python3.11") if Path(base).is_dir()
              for p in Path(base).rglob("*.py") if 1500 < p.stat().st_size < 200_000]
    scripts = [p for p in Path("/usr/share").rglob("*.js") if 1500 < p.stat().st_size < 200_000
               and "node_modules" not in p.parts]
    per = max(1, count // 4)
    for pool, seed in ((headers, 7), (c_files, 8), (python, 9), (scripts, 10)):
        for src in _pick(pool, per if pool is not c_files else per // 2 or 1, seed):
            text = _read_text(src)
            if text:
                corpus.copy("source", src, f"{src.parent.name}-{src.name}", text=text, category=TECHNICAL,
                            form={"source_code"})


def add_configuration(corpus: Corpus, count: int):
    pool = [p for p in Path("/etc").rglob("*") if p.is_file() and p.suffix in {".conf", ".cfg", ".ini", ".rules"}
            and 200 < p.stat().st_size < 100_000]
    for src in _pick(pool, count, 11):
        text = _read_text(src)
        if text:
            corpus.copy("configuration", src, f"{src.parent.name}-{src.name}", text=text, category=TECHNICAL,
                        form={"configuration"})


def add_datasets(corpus: Corpus):
    for src in sorted(Path("/usr/share/distro-info").glob("*.csv")):
        corpus.copy("dataset", src, src.name, category=TECHNICAL, form={"dataset"})


def add_pdfs(corpus: Corpus, count: int):
    for src in _pick([p for p in DOC.rglob("*.pdf")], count, 12):
        data = src.read_bytes()
        created = re.search(rb"/CreationDate\s*\(D:(\d{4})(\d{2})(\d{2})", data)
        corpus.copy("pdf", src, f"{src.parent.name}-{src.name}",
                    created="-".join(x.decode() for x in created.groups()) if created else None)


# --- personal documents, made here ------------------------------------------------------------

LETTER = """Dear Ms. Harrow,

Thank you for your letter of 12 November about the boundary wall between our gardens. I have
spoken with the builder, who can repair the damaged section in the second week of January.

I propose that we share the cost equally, as we agreed last spring. Please let me know whether
this suits you.

Yours sincerely,
Thomas Penrose
"""


def _pdf(text_lines, title, created):
    """A one-page PDF with a text layer and an Info dictionary."""
    stream = "BT /F1 12 Tf 72 740 Td 14 TL " + " ".join(
        "(" + line.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") + ") '" for line in text_lines) + " ET"
    objects = [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        f"<< /Length {len(stream)} >>\nstream\n{stream}\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        f"<< /Title ({title}) /CreationDate (D:{created}000000Z) /ModDate (D:{created}120000Z) >>",
    ]
    out = b"%PDF-1.4\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += f"{number} 0 obj\n{body}\nendobj\n".encode()
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
    out += "".join(f"{o:010d} 00000 n \n" for o in offsets).encode()
    out += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R /Info 6 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    return out


def _docx(paragraphs, title, created):
    import io

    body = "".join(f"<w:p><w:r><w:t xml:space=\"preserve\">{html.escape(p)}</w:t></w:r></w:p>" for p in paragraphs)
    files = {
        "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/><Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/></Types>',
        "_rels/.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/></Relationships>',
        "word/document.xml": f'<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>{body}</w:body></w:document>',
        "docProps/core.xml": f'<?xml version="1.0" encoding="UTF-8"?><cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><dc:title>{html.escape(title)}</dc:title><dcterms:created xsi:type="dcterms:W3CDTF">{created}T09:30:00Z</dcterms:created><dcterms:modified xsi:type="dcterms:W3CDTF">{created}T11:00:00Z</dcterms:modified></cp:coreProperties>',
    }
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, text in files.items():
            archive.writestr(name, text)
    return buffer.getvalue()


def _text_image(lines, path: Path, noisy=False):
    """Draws text lines into a PNG with ImageMagick (Debian's `convert`)."""
    command = ["convert", "-size", "1400x900", "xc:white", "-fill", "black", "-pointsize", "44"]
    for index, line in enumerate(lines):
        command += ["-annotate", f"+80+{120 + index * 80}", line]
    if noisy:
        command += ["-attenuate", "0.2", "+noise", "Gaussian", "-rotate", "1.5"]
    command.append(str(path))
    subprocess.run(command, check=True, capture_output=True, timeout=60)


def _jpeg_with_exif(path: Path, taken: str):
    """A small photo with an EXIF DateTimeOriginal (YYYY:MM:DD HH:MM:SS)."""
    subprocess.run(["convert", "-size", "320x240", "gradient:skyblue-forestgreen", str(path)], check=True,
                   capture_output=True, timeout=60)
    data = path.read_bytes()
    value = taken.encode() + b"\0"
    # TIFF header, IFD0 with one ExifIFD pointer, the Exif IFD with DateTimeOriginal.
    ifd0 = struct.pack("<H", 1) + struct.pack("<HHII", 0x8769, 4, 1, 26) + struct.pack("<I", 0)
    exif_ifd = struct.pack("<H", 1) + struct.pack("<HHII", 0x9003, 2, len(value), 44) + struct.pack("<I", 0)
    tiff = b"II*\0" + struct.pack("<I", 8) + ifd0 + exif_ifd + value
    app1 = b"Exif\0\0" + tiff
    segment = b"\xff\xe1" + struct.pack(">H", len(app1) + 2) + app1
    path.write_bytes(data[:2] + segment + data[2:])


def add_personal(corpus: Corpus, scratch: Path):
    corpus.add("personal", "letter-to-ms-harrow.txt", LETTER.encode(), "made", category={"documents"})
    corpus.add("personal", "boundary-wall-letter.pdf",
               _pdf(LETTER.splitlines(), "Letter about the boundary wall", "20261120"), "made",
               category={"documents"}, named_title="Letter about the boundary wall", created="2026-11-20")
    minutes = ["Minutes of the allotment committee meeting, 4 December 2026",
               "Present: J. Ames (chair), R. Okafor, L. Brandt, S. Quinn.",
               "1. The water tank repairs were approved at a cost of 340 pounds.",
               "2. Plot 14 will be offered to the next person on the waiting list.",
               "3. The next meeting is on 8 January 2027 in the pavilion."]
    corpus.add("personal", "committee-minutes.docx", _docx(minutes, "Allotment committee minutes", "2026-12-04"),
               "made", category={"documents"}, named_title="Allotment committee minutes", created="2026-12-04")
    invoice = scratch / "inv.png"
    _text_image(["Invoice 4471", "Harbour Joinery Ltd", "Oak shelving, fitted: 620.00", "Total due: 620.00",
                 "Payment due 2027-02-01"], invoice)
    corpus.copy("personal-scan", invoice, "inv.png", keep_time=False, category={"documents"},
                extra={"title_words": ["invoice"]})
    receipt = scratch / "scan0001.png"
    _text_image(["GREENGROCER MARKET", "Receipt 20931", "Apples 2.40", "Bread 1.80", "Total 4.20",
                 "Thank you for shopping"], receipt, noisy=True)
    corpus.copy("personal-scan", receipt, "scan0001.png", keep_time=False, category={"documents"},
                extra={"title_words": ["greengrocer", "receipt"]})
    photo = scratch / "IMG_2041.jpg"
    _jpeg_with_exif(photo, "2026:08:14 16:20:05")
    corpus.copy("photo", photo, "IMG_2041.jpg", keep_time=False, category={"media"}, created="2026-08-14")


# Near-copies: a stored item and the same text with a two-word edit should share a folder.
def add_near_copies(corpus: Corpus):
    pairs = [c for c in corpus.cases if c.kind in {"readme", "markdown", "manual"}][:6]
    for index, case in enumerate(pairs):
        text = case.path.read_text()
        words = text.split(" ")
        if len(words) > 12:
            words[10] = words[10] + " edited"
        near = corpus.add(case.kind, case.path.name.split("-", 1)[1] + ".copy", " ".join(words).encode(),
                          f"near copy of {case.path.name}", category=case.category, form=case.form,
                          named_title=case.named_title)
        near.extra["near_of"] = case.path.name
        case.extra["near_pair"] = index
        near.extra["near_pair"] = index


PATTERNS = [
    ("Seed stitch cowl", "Cast on 120 stitches on a 5 mm circular needle. Join in the round. Round 1: knit 1, purl 1 to the end. Round 2: purl 1, knit 1 to the end. Repeat for 20 cm, then cast off loosely."),
    ("Cabled hat", "Cast on 96 stitches with worsted yarn. Work 2x2 rib for 5 cm. Cable round: slip 3 stitches to a cable needle, hold in front, knit 3, knit 3 from the cable needle. Decrease for the crown over 8 rounds."),
    ("Garter scarf", "Cast on 30 stitches in chunky wool. Knit every row until the scarf measures 160 cm. Cast off and weave in the ends. Block lightly."),
    ("Lace shawl", "Cast on 5 stitches. Row 1: knit 2, yarn over, knit 1, yarn over, knit 2. Repeat the increase rows, adding a lace repeat every 12 rows, until the shawl is 180 cm wide. Cast off with a stretchy bind off."),
    ("Baby cardigan", "Cast on 64 stitches in 4 ply yarn for the back. Work stocking stitch: knit the right side rows, purl the wrong side rows, for 18 cm. Shape the armholes by casting off 4 stitches at the start of the next 2 rows."),
    ("Fingerless mitts", "Cast on 40 stitches on double pointed needles. Work 1x1 rib for 4 cm, then stocking stitch. Thumb gusset: increase 2 stitches every third round until you have 13 thumb stitches; place them on waste yarn."),
    ("Ribbed socks", "Cast on 64 stitches and join in the round. Work knit 2, purl 2 rib for the leg, 18 cm. Heel flap: slip 1, knit 1 across 32 stitches for 32 rows. Turn the heel, pick up the gusset stitches and decrease to 64."),
    ("Moss stitch blanket", "Cast on 151 stitches in aran yarn. Every row: knit 1, purl 1, ending knit 1. Continue in moss stitch until the blanket is square, then cast off in pattern."),
    ("Brioche cowl", "Cast on 90 stitches in two colours. Brioche knit and brioche purl alternate rounds: yarn over, slip 1 purlwise, knit 1 together with its yarn over. Work 25 cm and cast off with a tubular bind off."),
    ("Fair isle mittens", "Cast on 48 stitches. Work the cuff in corrugated rib, then follow the colour chart: two colours per round, carrying the float behind. Knit the thumb on waste yarn at round 22."),
    ("Chunky beanie", "Cast on 56 stitches on 8 mm needles. Work 1x1 rib for 6 cm, then knit every round for 14 cm. Crown: knit 2 together all round twice, break the yarn and thread it through the last stitches."),
    ("Cable knit cushion", "Cast on 80 stitches. Set up the cable panel: purl 2, knit 8, purl 2 repeated. Cross the cables every 10th row by slipping 4 stitches to the cable needle. Work 45 cm, cast off, and sew up three sides."),
]


def pattern_files(scratch: Path):
    out = []
    for index, (title, text) in enumerate(PATTERNS):
        path = scratch / f"{index:02d}-{title.lower().replace(' ', '-')}.txt"
        path.write_text(f"{title}\n\n{text}\n")
        out.append(path)
    return out


def build(folder: Path, scratch: Path, scale: int = 1) -> list[Case]:
    corpus = Corpus(folder)
    add_copyright_files(corpus, 30 * scale)
    add_changelogs(corpus, 15 * scale)
    add_readmes(corpus, 25 * scale)
    add_manuals(corpus, 25 * scale)
    add_html(corpus, 40 * scale)
    add_sources(corpus, 60 * scale)
    add_configuration(corpus, 37 * scale)
    add_datasets(corpus)
    add_pdfs(corpus, 4)
    scratch.mkdir(parents=True, exist_ok=True)
    add_personal(corpus, scratch)
    add_near_copies(corpus)
    return corpus.cases
