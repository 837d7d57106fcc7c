// Signatures, titles and summaries on small fixtures of the kinds real files take.
#include "title_summary.hpp"
#include "document_signature.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmora::content {
namespace {

// A page header, a NAME line and an indented, wrapped description in one text. The title test
// expects the NAME line with its hyphen turned into a dash, the summary test expects the two
// description lines joined into one sentence, and the signature test passes it as guide.pdf, where
// only the text can show that it is a manual.
const char* kManPage =
    "TAR(1)                        GNU TAR Manual                        TAR(1)\n"
    "\n"
    "NAME\n"
    "       tar - an archiving utility\n"
    "\n"
    "SYNOPSIS\n"
    "       tar [OPTION...] [FILE]...\n"
    "\n"
    "DESCRIPTION\n"
    "       GNU tar is an archiving program designed to store multiple files in a\n"
    "       single file (an archive), and to manipulate such archives.\n";

const char* kDebianCopyright =
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: tar\n"
    "Source: https://ftp.gnu.org/gnu/tar/\n"
    "\n"
    "Files: *\n"
    "Copyright: 1985-2023 Free Software Foundation, Inc.\n"
    "License: GPL-3+\n";

// The first line carries the package, version and distribution. The title takes "tar" from it; the
// summary takes "1.34+dfsg-1.2" and "unstable", then joins the two bullets with a semicolon,
// dropping the first one's full stop. The urgency and the maintainer line appear in neither.
const char* kDebianChangelog =
    "tar (1.34+dfsg-1.2) unstable; urgency=medium\n"
    "\n"
    "  * Non-maintainer upload.\n"
    "  * Fix the build with a newer compiler.\n"
    "\n"
    " -- A Maintainer <a@example.org>  Mon, 01 May 2023 10:00:00 +0200\n";

// One row of the title table. The text in `what` is printed when a check on the row fails.
// `content_title` stays last because its default lets rows leave it out, which stands for an
// extractor that found no title.
struct Fixture {
  const char* what;
  const char* file_name;
  const char* text;
  const char* parser;
  TextKind kind;
  const char* title;
  const char* content_title = "";
};

// Builds the input as the title test needs it. The views in the result point into the fixture's
// own strings and copy nothing, so the fixture must outlive it. The OCR fields keep their
// defaults, so the text counts as the document's own.
DescribedText described(const Fixture& f) {
  DescribedText in;
  in.file_name = f.file_name;
  in.text = f.text;
  in.content_title = f.content_title;
  in.signature = detect_signature(f.file_name, f.text, f.parser);
  // The parser is not kept in the input; it counts only through the signature and through this
  // flag, which is true for "html" alone.
  in.line_blocks = std::string_view(f.parser) == "html";
  return in;
}

TEST(DocumentTitles, NameTheDocumentNeverItsFurniture) {
  // Rows give the expected kind and exact title. Code or configuration without a description falls
  // back to its file name, as with main.js. The README.ssp title stops before "that", although its
  // sentence runs on to the next line. The dash is written as UTF-8 bytes in hex escapes: keep a
  // space after \x94, because a following letter from a to f would be read as part of the escape.
  const Fixture fixtures[] = {
      {"a manual page's NAME line, not its header", "tar.1.txt", kManPage, "plain_text",
       TextKind::manual, "tar \xE2\x80\x94 an archiving utility"},
      {"a Debian copyright file, not its Format line", "copyright", kDebianCopyright, "plain_text",
       TextKind::licence, "tar \xE2\x80\x94 copyright and licence terms"},
      {"a Debian change log", "changelog.Debian", kDebianChangelog, "plain_text",
       TextKind::changelog, "tar \xE2\x80\x94 change log"},
      {"a C file's first comment without its markers", "gun.c",
       "/* gun.c -- simple gunzip to give an example of the use of inflateBack()\n"
       " * Copyright (C) 2003, 2005 Mark Adler\n */\n#include <stdio.h>\n",
       "plain_text", TextKind::source_code,
       "gun.c \xE2\x80\x94 simple gunzip to give an example of the use of inflateBack()"},
      {"a Python module's docstring after a shebang and a licence", "tool.py",
       "#!/usr/bin/python3\n# SPDX-License-Identifier: MIT\n\"\"\"Convert archive ledgers to "
       "CSV.\n\n"
       "Reads every ledger.\n\"\"\"\nimport sys\n",
       "plain_text", TextKind::source_code, "Convert archive ledgers to CSV"},
      {"code with no description: its file name", "main.js", "'use strict';\nimport x from 'y';\n",
       "plain_text", TextKind::source_code, "main.js"},
      {"an XML configuration without a comment", "10-fonts.conf",
       "<?xml version=\"1.0\"?>\n<fontconfig>\n</fontconfig>\n", "plain_text",
       TextKind::configuration, "10-fonts.conf"},
      {"a configuration's comment, not its path or licence line", "limits.conf",
       "# /etc/security/limits.conf\n# This file is part of PAM.\n#\n# Limits for users of the "
       "system\n* soft core 0\n",
       "plain_text", TextKind::configuration, "Limits for users of the system"},
      {"a README's badges reduced to its name", "README.md",
       "[![Build](https://ci/badge.svg)](https://ci) Harbour Tools\n\nTools for harbour masters.",
       "markdown", TextKind::prose, "Harbour Tools",
       "[![Build](https://ci/badge.svg)](https://ci) Harbour Tools"},
      {"a generic heading is passed over", "README", "Installation\n\nRun make to build the tool.",
       "plain_text", TextKind::prose, "Run make to build the tool"},
      {"a wrapped sentence is joined, not cut at its line end", "README.ssp",
       "Stack smashing protection is a feature of GCC that\nenables a program to detect "
       "overflows.\n",
       "plain_text", TextKind::prose, "Stack smashing protection is a feature of GCC"},
      {"a web page's name before its site's", "timers.html", "Timers\nThe timer module.", "html",
       TextKind::prose, "Timers", "Timers | Node.js Documentation"},
  };
  for (const auto& f : fixtures) {
    const DescribedText in = described(f);
    // Both checks are EXPECT, so a failing row does not stop the later ones. If the kind is wrong
    // as well as the title, look at the signature first, since the title is worked out from an
    // input that holds it.
    EXPECT_EQ(in.signature.kind, f.kind) << f.what;
    EXPECT_EQ(describe_title(in), f.title) << f.what;
  }
}

// The same text is read at two confidences on either side of kTrustedOcrConfidence, which is 60.
// At 88 its first line becomes the title.
TEST(DocumentTitles, PicturesAreNamedOnlyByAConfidentReading) {
  DescribedText in;
  in.file_name = "inv.png";
  in.text = "Invoice 4471\nHarbour Joinery Ltd\nPayment due 2027-02-01";
  in.from_ocr = true;
  in.ocr_confidence = 88;
  EXPECT_EQ(describe_title(in), "Invoice 4471");
  // Only the confidence changes, so the empty title and summary can come from nothing but 31 being
  // below 60.
  in.ocr_confidence = 31;
  EXPECT_EQ(describe_title(in), "");
  EXPECT_EQ(describe_summary(in, ""), "");
}

TEST(DocumentSummaries, TheFirstRealSentencesOfTheBody) {
  struct Case {
    const char* what;
    const char* file_name;
    const char* text;
    const char* parser;
    const char* summary;
  };
  // These cases have no extractor title, so the title comes from text or file name. In the first
  // row the title uses up the opening sentence and the summary must start at "Water", without the
  // full stop between them. In the build notes the label before the colon is the title, so
  // "compile" gains a capital. The last row counts three lines: the final newline does not start a
  // fourth.
  const Case cases[] = {
      {"no stray full stop left after the title", "orchard report.txt",
       "Quarterly report on the orchard irrigation project.\nWater use fell by a third.",
       "plain_text", "Water use fell by a third."},
      {"licence blocks, badges and underlines passed over", "README.md",
       "Harbour Tools\n============\n\n[![CI](https://ci/b.svg)](https://ci)\n\nCopyright (C) 2020 "
       "Ada.\nLicensed under the MIT License.\n\nHarbour Tools reads tide tables and plans berths.",
       "markdown", "Harbour Tools reads tide tables and plans berths."},
      {"a web page's navigation passed over", "bc.html",
       "bc Manual\nNext: Options, Previous: Introduction, Up: Introduction [Contents]\nbc is a "
       "language that supports arbitrary precision numbers with interactive execution.",
       "html",
       "bc is a language that supports arbitrary precision numbers with interactive execution."},
      {"a manual's description", "tar.1.txt", kManPage, "plain_text",
       "GNU tar is an archiving program designed to store multiple files in a single file (an "
       "archive), and to manipulate such archives."},
      {"a change log's latest entry", "changelog.Debian", kDebianChangelog, "plain_text",
       "Version 1.34+dfsg-1.2 (unstable): Non-maintainer upload; Fix the build with a newer "
       "compiler."},
      {"a label before a colon titles the sentence, which the summary tells", "build-notes.txt",
       "Build script notes: compile the server with cmake, run the unit tests, then package the "
       "release binary.\n",
       "plain_text",
       "Compile the server with cmake, run the unit tests, then package the release binary."},
      {"code without a description says what it is", "gun.c", "int main(void) {\n  return 0;\n}\n",
       "plain_text", "C source file, 3 lines."},
  };
  for (const auto& c : cases) {
    DescribedText in;
    in.file_name = c.file_name;
    in.text = c.text;
    in.signature = detect_signature(c.file_name, c.text, c.parser);
    in.line_blocks = std::string_view(c.parser) == "html";
    // The title passed in is the one describe_title gives, not a fixed string, because the summary
    // must not repeat it. A change in how titles are chosen can therefore fail a row here too.
    EXPECT_EQ(describe_summary(in, describe_title(in)), c.summary) << c.what;
  }
}

TEST(DocumentSignatures, FormsComeFromWhatTheFileIsNotItsLength) {
  struct Case {
    const char* file_name;
    const char* text;
    const char* parser;
    TextKind kind;
  };
  // Each row isolates a clue. "echo hi" is code by the name run.sh, while "tool" has no extension
  // and relies on its shebang. The semicolon in notes.md must not turn prose into code.
  const Case cases[] = {
      {"run.sh", "echo hi", "plain_text", TextKind::source_code},
      {"tool", "#!/usr/bin/env python3\nprint('hi')\n", "plain_text", TextKind::source_code},
      {"Makefile", "all:\n\tcc -o x x.c\n", "plain_text", TextKind::source_code},
      {"app.ini", "[main]\nname = x\n", "plain_text", TextKind::configuration},
      {".bashrc", "export PATH=$PATH:~/bin\n", "plain_text", TextKind::configuration},
      {"COPYING", "GNU GENERAL PUBLIC LICENSE\nVersion 3, 29 June 2007\n", "plain_text",
       TextKind::licence},
      {"NEWS", "Version 1.2\n* fixes\n", "plain_text", TextKind::changelog},
      {"table.csv", "a,b\n1,2\n", "plain_text", TextKind::dataset},
      {"guide.pdf", kManPage, "pdf", TextKind::manual},
      {"letter.txt", "Dear Ms. Harrow,\n\nThank you for your letter about the wall.\n",
       "plain_text", TextKind::prose},
      {"notes.md", "# Notes\n\nSome notes on the harbour; the tide was high.", "markdown",
       TextKind::prose},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detect_signature(c.file_name, c.text, c.parser).kind, c.kind) << c.file_name;
  }
  // Categories are looked up by the kind's name as text; an unknown name such as "whitepaper"
  // gives an empty string, not an error.
  EXPECT_EQ(signature_category("source_code"), "technical");
  EXPECT_EQ(signature_category("licence"), "reference");
  EXPECT_EQ(signature_category("whitepaper"), "");
}

}  // namespace
}  // namespace velmora::content
