/*
 * Runs the content parsers on small inputs built in the test itself and checks what comes back.
 * Tests that need files create their own TempDir, write a sample there and pass its path to
 * extract_file, which answers with a result holding status, parser name, text, title, counts and
 * error. Damaged or unsupported input is expected to show up in that status, while the lower-level
 * docx_text and rtf_to_text throw. Other tests call the parsers directly on strings, and the last
 * one feeds them seeded random input and checks only properties that must hold for whatever comes
 * in.
 */
#include "extract.hpp"

#include <gtest/gtest.h>

#include <random>

#include "fts_query.hpp"
#include "media_facts.hpp"
#include "names.hpp"
#include "rtf.hpp"
#include "test_files.hpp"
#include "text_util.hpp"

namespace velmora::content {
namespace {

using namespace std::string_literals;
using testing::TempDir;

// A plain substring test, used where only part of the extracted text is fixed and the white space
// around it is left open.
bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(ExtractPlainText, DecodesEncodingsAndCountsWordsAndCharacters) {
  TempDir dir;
  // The final newline is trimmed from the text. Characters are counted as code points, not bytes:
  // 14 in the first line, one line break and 15 in the second make 30, though the umlauts and the
  // ß take two bytes each in UTF-8.
  const auto plain = extract_file(dir.write("notes.txt", "Grüße aus Köln\nzweite Zeile 42\n"));
  EXPECT_EQ(plain.status, "extracted");
  EXPECT_EQ(plain.parser, "plain_text");
  EXPECT_EQ(plain.text, "Grüße aus Köln\nzweite Zeile 42");
  EXPECT_EQ(plain.word_count, 6u);
  EXPECT_EQ(plain.character_count, 30u);

  const auto bom = extract_file(dir.write("bom.txt", "\xEF\xBB\xBFhello"));
  EXPECT_EQ(bom.text, "hello");
  // UTF-16 with a little-endian mark: the bytes AC 20 are U+20AC, the euro sign. The s suffix is
  // needed because the text holds NUL bytes, at which a plain literal would end.
  const auto utf16 = extract_file(dir.write("wide.txt", "\xFF\xFEh\0i\0 \0\xAC\x20"s));
  EXPECT_EQ(utf16.text, "hi \xE2\x82\xAC");
  // The valid pair C3 A9 keeps this text UTF-8, so only the stray FF becomes U+FFFD, and the NUL
  // is dropped. The literal is split after \xFF because the following b would otherwise be read as
  // another hex digit.
  const auto broken = extract_file(dir.write("broken.txt",
                                             "caf\xC3\xA9 a\xFF"
                                             "b\0c"s));
  EXPECT_EQ(broken.text,
            "caf\xC3\xA9 a\xEF\xBF\xBD"
            "bc")
      << "UTF-8 with one bad byte";
  // No high byte here forms a valid UTF-8 sequence, so the whole text is read as a single-byte
  // encoding. Byte 80 must give the euro sign, which is its meaning in Windows-1252; in ISO 8859-1
  // it is a control character.
  const auto latin = extract_file(dir.write("old.txt", "caf\xE9 \x80 5 na\xEFve"));
  EXPECT_EQ(latin.text, "café € 5 naïve") << "a single-byte text";

  // A file with nothing but white space is "empty", which is a status of its own and not a
  // failure.
  const auto empty = extract_file(dir.write("empty.txt", "  \n "));
  EXPECT_EQ(empty.status, "empty");
  EXPECT_EQ(empty.word_count, 0u);
}

TEST(ExtractPlainText, KeepsToTheTextLimitAndReadsUnknownTextFiles) {
  TempDir dir;
  ExtractionLimits limits;
  // The limit counts bytes of UTF-8, not characters: nine two-byte letters are 18 bytes, and a
  // limit of 10 leaves five of them.
  limits.max_text_bytes = 10;
  const auto cut = extract_file(dir.write("long.txt", "ééééééééé"), {}, {}, limits);
  EXPECT_TRUE(cut.truncated);
  EXPECT_EQ(cut.text, "ééééé");

  // With no extension to go by, the content decides: readable words go to the plain text parser,
  // while the bytes of blob.bin below, with a NUL among them, are "unsupported".
  const auto unknown_text =
      extract_file(dir.write("README", "Plain words in a file without extension"));
  EXPECT_EQ(unknown_text.parser, "plain_text");
  const auto binary = extract_file(dir.write("blob.bin", "\x01\x02\x00\x03\x04"s));
  EXPECT_EQ(binary.status, "unsupported");
  EXPECT_TRUE(binary.text.empty());
  // Here the name decides: the content is readable text, yet the .mp4 extension makes the file
  // unsupported.
  const auto video = extract_file(dir.write("clip.mp4", "not really a video"));
  EXPECT_EQ(video.status, "unsupported");
  // A path that does not exist must come back as a "failed" result with a message, not as an
  // exception.
  const auto missing = extract_file(dir.path() / "gone.txt");
  EXPECT_EQ(missing.status, "failed");
  EXPECT_FALSE(missing.error.empty());
}

TEST(ExtractHtml, StripsMarkupScriptsAndStylesAndDecodesEntities) {
  // The sample holds the awkward cases: a tag inside a script string, an upper-case SCRIPT
  // element, a > inside a quoted attribute value, and entities in named, decimal and hexadecimal
  // form.
  const std::string html = R"(<!DOCTYPE html><html><head><title>Court &amp; Docket</title>
    <style>body { color: red; }</style><script>var secret = "<p>hidden</p>";</script></head>
    <body><!-- a comment --><h1>Heading</h1><p>Fish &amp; chips &lt;3 &#8364; &#x41; &nbsp;x</p>
    <SCRIPT type="text/javascript">alert(1)</SCRIPT><div data-x="a>b">Inside</div>
    <noscript>no script text</noscript><p>Last&hellip;</p></body></html>)";
  std::string title;
  const std::string text = html_to_text(html, &title);
  EXPECT_EQ(title, "Court & Docket");
  EXPECT_TRUE(contains(text, "Fish & chips <3 \xE2\x82\xAC A"));
  // The end of a block element has to become a line break, or the words of the heading and the
  // paragraph would run together.
  EXPECT_TRUE(contains(text, "Heading\nFish"));
  EXPECT_TRUE(contains(text, "Inside"));
  EXPECT_TRUE(contains(text, "Last\xE2\x80\xA6"));
  for (const char* hidden : {"secret", "color", "alert", "comment", "no script", "<", "data-x"}) {
    // A bare < is legitimate here, since &lt;3 decodes to <3, so for this entry the loop looks for
    // the start of a leftover p tag instead.
    if (std::string(hidden) == "<") {
      EXPECT_EQ(text.find("<p"), std::string::npos);
    } else {
      EXPECT_FALSE(contains(text, hidden)) << hidden;
    }
  }
  std::string no_title;
  // Without a title element the first heading serves as the title, and it stays in the text as
  // well.
  EXPECT_EQ(html_to_text("<h2>Only heading</h2><p>x</p>", &no_title), "Only heading\nx");
  EXPECT_EQ(no_title, "Only heading");
  // Unknown or malformed entities stay as written. 1114112 is 0x110000, one past the last Unicode
  // code point, and becomes U+FFFD. Decoding runs once only, so &amp;lt; gives &lt; and not <.
  EXPECT_EQ(decode_entities("&bogus; &#xZZ; &#1114112; & alone &amp;lt;"),
            "&bogus; &#xZZ; \xEF\xBF\xBD & alone &lt;");
}

TEST(ExtractMarkdown, DropsSyntaxKeepsTextAndFindsTheTitle) {
  TempDir dir;
  // The title appears both in the front matter and as a heading; the front matter must win. The
  // table, the fenced code and the link definition at the end are there to show which parts are
  // text and which are syntax.
  const auto file = dir.write("plan.md", R"(---
title: "Launch plan"
tags: [a, b]
---
# Heading one

Some **bold** and _plain_ text with a [link](https://example.com/x) and ![alt text](img.png).

- item one
1. numbered
> quoted line

```js
const code = 1;
```

| col a | col b |
|---|---|
| one | two |
[ref]: https://example.com
)");
  const auto result = extract_file(file);
  EXPECT_EQ(result.parser, "markdown");
  EXPECT_EQ(result.title, "Launch plan");
  // Underscores around a word are kept while asterisks are removed. Link text and image alt text
  // stay without their targets, code stays without its fence, and table cells are joined by a
  // blank.
  for (const char* kept : {"Heading one", "Some bold and _plain_ text with a link and alt text.",
                           "item one", "numbered", "quoted line", "const code = 1;", "one two"}) {
    EXPECT_TRUE(contains(result.text, kept)) << kept << "\n" << result.text;
  }
  // The three dashes stand both around the front matter and in the table's separator row, so this
  // entry checks that both are gone.
  for (const char* dropped : {"**", "https://", "](", "```", "tags:", "---", "|", "[ref]"}) {
    EXPECT_FALSE(contains(result.text, dropped)) << dropped << "\n" << result.text;
  }
  std::string title;
  // A line underlined with equals signs is a heading too, and it is found even after an
  // introductory line.
  markdown_to_text("Intro line\n\nSetext Title\n===\nbody", &title);
  EXPECT_EQ(title, "Setext Title");
  // The first heading in document order gives the title, whatever its level: the second-level one
  // precedes the first-level one here. The same string is passed again, so the old title must be
  // replaced.
  markdown_to_text("text\n## Second level\n# First", &title);
  EXPECT_EQ(title, "Second level");
}

TEST(ExtractDocx, ReadsParagraphsTitleAndFailsCleanlyOnDamage) {
  TempDir dir;
  const auto file = dir.path() / "brief.docx";
  // The paragraphs contain & and <, which have to be escaped in the document's XML and must come
  // back as plain characters.
  testing::write_docx(file, {"First paragraph & more", "Second <one>", "Dritter Absatz äöü"},
                      "Brief Title");
  const auto result = extract_file(file);
  EXPECT_EQ(result.status, "extracted");
  EXPECT_EQ(result.parser, "docx");
  EXPECT_EQ(result.title, "Brief Title");
  EXPECT_EQ(result.text, "First paragraph & more\nSecond <one>\nDritter Absatz äöü");
  EXPECT_EQ(result.word_count, 8u) << "a lone & is no word";

  // A stored copy keeps its name elsewhere: the original name decides the type.
  const auto renamed = dir.path() / "payload.bin";
  std::filesystem::copy_file(file, renamed);
  EXPECT_EQ(extract_file(renamed, "brief.docx").parser, "docx");

  // The file starts with the ZIP signature but has no archive behind it. The parser name is still
  // reported along with the failure, so a caller can tell which format was tried.
  const auto damaged = extract_file(dir.write("bad.docx", "PK\x03\x04 not a zip"));
  EXPECT_EQ(damaged.status, "failed");
  EXPECT_EQ(damaged.parser, "docx");
  EXPECT_FALSE(damaged.error.empty());
  EXPECT_EQ(damaged.error.find('"'), std::string::npos);
  // Called directly, docx_text throws on the same file for which extract_file returned a "failed"
  // status.
  EXPECT_THROW(docx_text(dir.path() / "bad.docx"), std::runtime_error);

  const std::string whole = testing::read_file(file);
  // A ZIP archive is read through the directory at its end, so losing even the last 22 bytes must
  // give "failed" and not part of the text.
  for (std::size_t cut : {whole.size() / 3, whole.size() / 2, whole.size() - 22}) {
    const auto partial = extract_file(dir.write("cut.docx", whole.substr(0, cut)));
    EXPECT_EQ(partial.status, "failed") << cut;
  }
}

TEST(ExtractOfficePackages, SlidesSpreadsheetStringsAndOpenDocumentText) {
  TempDir dir;
  const std::string a = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";
  // Wraps a text in the smallest slide the parser should accept. The text goes into the XML
  // unchanged, so a caller has to escape it, as in "Tenth &amp; last".
  auto slide = [&](const std::string& text) {
    return "<p:sld " + a + "><p:cSld><p:spTree><p:sp><p:txBody><a:p><a:r><a:t>" + text +
           "</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
  };
  // Slide 10 after slide 2: slides are read by number, not by name.
  testing::write_zip(dir.path() / "deck.pptx",
                     {{"ppt/slides/slide10.xml", slide("Tenth &amp; last")},
                      {"ppt/slides/slide2.xml", slide("Second")},
                      {"ppt/slides/slide1.xml", slide("Opening")},
                      {"ppt/slides/_rels/slide1.xml.rels", "<Relationships/>"}});
  const auto deck = extract_file(dir.path() / "deck.pptx");
  EXPECT_EQ(deck.parser, "pptx");
  // Three slides and not four: the .rels entry lies below the slides folder but is no slide. In
  // the text a blank line separates one slide from the next.
  EXPECT_EQ(deck.page_count, 3u);
  EXPECT_EQ(deck.text, "Opening\n\nSecond\n\nTenth & last");

  // Each si element is one shared string and becomes one line. The second is split into two
  // formatted runs, whose texts are joined without a separator, because the blank is already part
  // of "North ".
  testing::write_zip(
      dir.path() / "sheet.xlsx",
      {{"xl/sharedStrings.xml",
        "<sst><si><t>Region</t></si><si><r><t>North </t></r><r><t>East</t></r></si></sst>"}});
  const auto sheet = extract_file(dir.path() / "sheet.xlsx");
  EXPECT_EQ(sheet.parser, "xlsx");
  EXPECT_EQ(sheet.text, "Region\nNorth East");

  // In OpenDocument text, blanks and tabs can be elements. Both text:s and text:tab are expected
  // as a single blank here, and the title comes from a separate entry, meta.xml.
  testing::write_zip(
      dir.path() / "letter.odt",
      {{"content.xml",
        "<office:document-content><office:automatic-styles><style:style style:name=\"P1\"/>"
        "</office:automatic-styles><office:body><office:text><text:h>Dear friend</text:h>"
        "<text:p>One<text:s/>two<text:tab/>three <text:span>&lt;four&gt;</text:span></text:p>"
        "</office:text></office:body></office:document-content>"},
       {"meta.xml", "<office:meta><dc:title>A Letter</dc:title></office:meta>"}});
  const auto letter = extract_file(dir.path() / "letter.odt");
  EXPECT_EQ(letter.parser, "opendocument");
  EXPECT_EQ(letter.title, "A Letter");
  EXPECT_EQ(letter.text, "Dear friend\nOne two three <four>");

  // The extension picks the parser before the content is looked at, so a file that is no ZIP still
  // names "opendocument".
  const auto broken = extract_file(dir.write("broken.odt", "not a zip"));
  EXPECT_EQ(broken.status, "failed");
  EXPECT_EQ(broken.parser, "opendocument");
}

TEST(ExtractPdf, ReadsPagesTitleAndRefusesBrokenFiles) {
  TempDir dir;
  // Parentheses delimit strings in PDF, so a page text that contains a pair checks that they come
  // through as text.
  const auto file =
      dir.write("paper.pdf",
                testing::minimal_pdf({"Hello archive (one)", "Second page text"}, "Paper Title"));
  const auto result = extract_file(file);
  EXPECT_EQ(result.status, "extracted") << result.error;
  EXPECT_EQ(result.parser, "pdf");
  EXPECT_EQ(result.page_count, 2u);
  EXPECT_EQ(result.title, "Paper Title");
  EXPECT_TRUE(contains(result.text, "Hello archive (one)")) << result.text;
  EXPECT_TRUE(contains(result.text, "Second page text")) << result.text;
  // Pages must come out in reading order, which the two checks for mere presence above would not
  // show.
  EXPECT_LT(result.text.find("Hello"), result.text.find("Second"));

  const auto broken = extract_file(dir.write("broken.pdf", "%PDF-1.4 nothing else"));
  EXPECT_EQ(broken.status, "failed");
  EXPECT_EQ(broken.parser, "pdf");

  // Cut-off downloads: a clear status every time, never a crash.
  const std::string whole = testing::read_file(file);
  // How much of a cut file can still be read depends on where the cut falls, so three statuses are
  // accepted. An exception or a status such as "unsupported" fails the test.
  for (std::size_t cut : {std::size_t{9}, std::size_t{120}, whole.size() / 2, whole.size() - 8}) {
    const auto partial = extract_file(dir.write("cut.pdf", whole.substr(0, cut)));
    EXPECT_TRUE(partial.status == "failed" || partial.status == "extracted" ||
                partial.status == "empty")
        << cut << ": " << partial.status;
  }
}

// Builds the first 29 bytes of a PNG: the signature, the length and name of the IHDR chunk, both
// dimensions and the five remaining header fields. There is no checksum and no picture data. The
// dimensions are written high byte first, so 1920, which is 0x0780, becomes 00 00 07 80.
std::string png_header(std::uint32_t w, std::uint32_t h) {
  std::string s = "\x89PNG\r\n\x1a\n"s + "\0\0\0\x0dIHDR"s;
  for (std::uint32_t v : {w, h}) {
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
  }
  return s + "\x08\x06\0\0\0"s;
}

TEST(MediaFacts, ReadsImageDimensionsFromHeaders) {
  struct Case {
    std::string name;
    std::string bytes;
    // An empty optional means that the bytes must not be taken for an image with known dimensions.
    std::optional<ImageFacts> expected;
  };
  // The reader has to step over the APP0 segment by its length to reach the frame header. JPEG
  // stores the height first: 01 2C is 300 and 02 58 is 600.
  const std::string jpeg =
      "\xFF\xD8"s + "\xFF\xE0\x00\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0"s +   // APP0
      "\xFF\xC0\x00\x11\x08\x01\x2C\x02\x58\x03"s + std::string(12, '\0');  // 600 x 300
  // The dimensions follow the start code 9d 01 2a, low byte first: 80 02 is 0x0280, or 640, and e0
  // 01 is 0x01E0, or 480.
  const std::string webp_lossy =
      "RIFF\0\0\0\0WEBPVP8 \0\0\0\0\0\0\0\x9d\x01\x2a\x80\x02\xe0\x01"s;  // 640 x 480
  // After the signature byte 2f come two 14-bit fields, packed low bits first, each holding the
  // size minus one. 3f c0 3b 00 reads as 0x003BC03F: the low 14 bits are 63, giving 64, and the
  // next 14 are 239, giving 240.
  const std::string webp_lossless =
      "RIFF\0\0\0\0WEBPVP8L\0\0\0\0\x2f\x3f\xc0\x3b\x00"s;  // 64 x 240
  // Extended files store each dimension minus one in three bytes, low byte first: ff 03 00 is
  // 1023, giving 1024, and 7f 02 00 is 639, giving 640.
  const std::string webp_extended = "RIFF\0\0\0\0WEBPVP8X\0\0\0\0\0\0\0\0\xff\x03\x00\x7f\x02\x00"s;
  // The PNG cut to 20 bytes ends right after the width, so the height is missing. A width of zero
  // is rejected, and so is a JPEG whose scan marker comes before any frame header.
  const std::vector<Case> cases = {
      {"png", png_header(1920, 1080), ImageFacts{"png", 1920, 1080}},
      {"gif", "GIF89a\x40\x01\xf0\x00"s, ImageFacts{"gif", 320, 240}},
      {"jpeg", jpeg, ImageFacts{"jpeg", 600, 300}},
      {"webp lossy", webp_lossy, ImageFacts{"webp", 640, 480}},
      {"webp lossless", webp_lossless, ImageFacts{"webp", 64, 240}},
      {"webp extended", webp_extended, ImageFacts{"webp", 1024, 640}},
      {"cut png", png_header(10, 10).substr(0, 20), std::nullopt},
      {"zero size", png_header(0, 10), std::nullopt},
      {"jpeg without frame", "\xFF\xD8\xFF\xDA\x00\x02"s, std::nullopt},
      {"text", "hello there, not an image", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto facts = image_facts_from_bytes(c.bytes);
    // This is an ASSERT so that the test stops on a mismatch; the lines below read both optionals
    // and rely on the two agreeing.
    ASSERT_EQ(facts.has_value(), c.expected.has_value()) << c.name;
    if (!facts) continue;
    EXPECT_EQ(facts->format, c.expected->format) << c.name;
    EXPECT_EQ(facts->width, c.expected->width) << c.name;
    EXPECT_EQ(facts->height, c.expected->height) << c.name;
  }

  TempDir dir;
  // The header alone is enough for the dimensions. As there is no picture to read words from, the
  // status is "metadata" and not "extracted".
  const auto image = extract_file(dir.write("photo.png", png_header(800, 600)));
  EXPECT_EQ(image.status, "metadata");
  EXPECT_EQ(image.parser, "image_header");
  ASSERT_TRUE(image.image.has_value());
  EXPECT_EQ(image.image->width, 800u);
  // SVG is markup and not a pixel image, so it goes to the XML parser.
  const auto svg =
      extract_file(dir.write("logo.svg", "<svg><title>Logo</title><text>Brand</text></svg>"));
  EXPECT_EQ(svg.parser, "xml");
}

TEST(ExtractRtf, ReadsTextRunsControlWordsAndEscapes) {
  struct Case {
    std::string rtf;
    std::string text;
  };
  const std::vector<Case> cases = {
      {R"({\rtf1\ansi Hello {\b bold} world\par Second line})", "Hello bold world\nSecond line"},
      {R"({\rtf1{\fonttbl{\f0 Times New Roman;}}{\colortbl;\red0\green0\blue0;}Body})", "Body"},
      {R"({\rtf1{\info{\title Hidden}{\author Ann}}{\*\generator Writer;}Shown})", "Shown"},
      {R"({\rtf1 caf\'e9 \'80 5})", "café € 5"},
      {R"({\rtf1 \u8364?x \uc2\u26085\'93\'fay})", "€x 日y"},
      {R"({\rtf1 \u-10179?\u-8704?})", "\xF0\x9F\x98\x80"},
      {R"({\rtf1 a\tab b \{braces\} back\\slash\~nb})", "a\tb {braces} back\\slash\xC2\xA0nb"},
      {R"({\rtf1 {\*\unknowndest skipped}{\pict\pngblip 89504e47}kept})", "kept"},
      {"{\\rtf1 bin\\bin3 {}x after}", "bin after"},
      {R"({\rtf1 \ldblquote quoted\rdblquote \emdash  done})", "\u201Cquoted\u201D\u2014 done"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rtf_to_text(c.rtf), c.text) << c.rtf;
  }
  // Input without the RTF opening is refused with an exception; extract_file reports the same kind
  // of input as "failed", as broken.rtf shows below.
  EXPECT_THROW((void)rtf_to_text("plain words"), std::runtime_error);

  TempDir dir;
  // Line breaks in the RTF source are not text; only \par starts a new line, and the one at the
  // end is trimmed. The font and style tables must leave no words behind, and \'fc gives ü.
  const auto letter = extract_file(dir.write("letter.rtf",
                                             "{\\rtf1\\ansi\\ansicpg1252\\deff0"
                                             "{\\fonttbl{\\f0\\fswiss Helvetica;}}"
                                             "{\\stylesheet{\\s0 Normal;}}\r\n"
                                             "\\f0\\fs24 Dear Ms M\\'fcller,\\par\r\n"
                                             "the invoice {\\i 2041} is paid.\\par}"));
  EXPECT_EQ(letter.status, "extracted");
  EXPECT_EQ(letter.parser, "rtf");
  EXPECT_EQ(letter.text, "Dear Ms Müller,\nthe invoice 2041 is paid.");
  EXPECT_EQ(letter.word_count, 8u);
  const auto broken = extract_file(dir.write("broken.rtf", "not an rtf at all"));
  EXPECT_EQ(broken.status, "failed");
  EXPECT_EQ(broken.parser, "rtf");
}

// Folds the recognised text before comparing, so a letter that OCR reads in the wrong case does
// not fail a test.
std::string lower(std::string text) { return ascii_lower(text); }

TEST(ExtractOcr, ReadsTheWordsOfAPictureAndOfAScannedPdfPage) {
  TempDir dir;
  const std::string sentence = "Harbour ledger seventeen";
  const auto png = dir.path() / "scan.png";
  testing::write_text_png(png, sentence);
  // The same kind of file as photo.png above, but with legible words: the status rises to
  // "extracted" and the parser becomes "ocr", while the header facts stay filled in.
  const auto image = extract_file(png);
  EXPECT_EQ(image.status, "extracted");
  EXPECT_EQ(image.parser, "ocr");
  EXPECT_TRUE(contains(lower(image.text), "harbour ledger seventeen")) << image.text;
  ASSERT_TRUE(image.ocr_confidence.has_value());
  // The confidence is on a scale up to 100. The test sets a lower bound only, because the exact
  // value depends on the OCR engine.
  EXPECT_GT(*image.ocr_confidence, 60.0);
  EXPECT_LE(*image.ocr_confidence, 100.0);
  ASSERT_TRUE(image.image.has_value());
  EXPECT_EQ(image.image->format, "png");

  const auto pdf = dir.path() / "scan.pdf";
  // This page is a picture without a text layer, so its words can only come from OCR, which the
  // parser name "pdf_ocr" makes visible.
  testing::write_image_only_pdf(pdf, sentence);
  const auto scanned = extract_file(pdf);
  EXPECT_EQ(scanned.status, "extracted");
  EXPECT_EQ(scanned.parser, "pdf_ocr");
  EXPECT_EQ(scanned.page_count, 1u);
  EXPECT_TRUE(contains(lower(scanned.text), "harbour ledger seventeen")) << scanned.text;
  ASSERT_TRUE(scanned.ocr_confidence.has_value());
  EXPECT_GT(*scanned.ocr_confidence, 60.0);

  // A page with a text layer is read from it, not by OCR.
  const auto typed = extract_file(dir.write("typed.pdf", testing::minimal_pdf({"Typed words"})));
  EXPECT_EQ(typed.parser, "pdf");
  // An absent confidence tells callers that the text was not guessed from a picture.
  EXPECT_FALSE(typed.ocr_confidence.has_value());
}

TEST(ExtractOcr, PicturesWithoutReadableWordsOrTimeGiveNoTextAndNoError) {
  TempDir dir;
  const auto blank = dir.path() / "blank.png";
  testing::write_text_png(blank, "");
  const auto png = dir.path() / "words.png";
  // This picture does hold legible words, so in the "no time" case the budget is the only thing
  // that keeps them from being found.
  testing::write_text_png(png, "Quiet meadow");
  std::string damaged = testing::read_file(png);
  damaged.resize(200);  // header and dimensions intact, picture data cut off
  ExtractionLimits no_time;
  // One millisecond is too short to recognise the words. Running out of time must end like a
  // picture without words, not as an error.
  no_time.ocr_budget = std::chrono::milliseconds(1);
  struct Case {
    std::string name;
    std::filesystem::path file;
    ExtractionLimits limits;
  };
  const std::vector<Case> cases = {
      {"blank", blank, {}},
      {"damaged", dir.write("damaged.png", damaged), {}},
      {"no time", png, no_time},
  };
  for (const auto& c : cases) {
    const auto result = extract_file(c.file, {}, {}, c.limits);
    // In these cases the result falls back to what the header gives, with text, error and
    // confidence left empty.
    EXPECT_EQ(result.status, "metadata") << c.name;
    EXPECT_EQ(result.parser, "image_header") << c.name;
    EXPECT_TRUE(result.text.empty()) << c.name;
    EXPECT_TRUE(result.error.empty()) << c.name;
    EXPECT_FALSE(result.ocr_confidence.has_value()) << c.name;
  }
}

// Seeded random documents built from markup pieces and raw bytes: every parser returns valid
// UTF-8 and keeps its guarantees, whatever it is given.
TEST(Parsers, SurviveArbitraryInput) {
  // A fixed seed makes a failure repeatable. The values are used directly with %, since mt19937
  // gives the same sequence on every platform, which the standard distributions do not promise.
  std::mt19937 random(20260505);
  const std::vector<std::string> pieces = {"<",
                                           ">",
                                           "</",
                                           "<script>",
                                           "</script",
                                           "<!--",
                                           "-->",
                                           "<![CDATA[",
                                           "&",
                                           "&#",
                                           "&#x",
                                           ";",
                                           "\"",
                                           "'",
                                           "[",
                                           "](",
                                           ")",
                                           "#",
                                           "*",
                                           "`",
                                           "```",
                                           "\n",
                                           "---",
                                           "|",
                                           "\xC3",
                                           "\xA9",
                                           "\xFF",
                                           "\0"s,
                                           "\xF0\x9F",
                                           "a",
                                           " ",
                                           "title",
                                           "\xFF\xD8",
                                           "\xFF\xC0",
                                           "RIFF",
                                           "WEBPVP8L",
                                           "\x89PNG\r\n\x1a\n",
                                           "II*\0"s,
                                           "MM\0*"s,
                                           "GIF89a",
                                           "\x2C",
                                           "BM",
                                           "P5",
                                           "P7\nWIDTH",
                                           "\xFF\x4F\xFF\x51",
                                           "\0\0\0\x0cjP  \r\n\x87\n"s,
                                           "jp2c",
                                           "{",
                                           "}",
                                           "\\u",
                                           "\\'",
                                           "\\*",
                                           "\\bin",
                                           "\\uc9",
                                           "-3"};
  for (int round = 0; round < 3000; ++round) {
    std::string input;
    // Zero to 39 pieces, so empty input occurs as well.
    const int length = static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) {
      // About one piece in four is a single random byte, which reaches values the list does not
      // contain.
      if (random() % 4 == 0) {
        input += static_cast<char>(random() % 256);
      } else {
        input += pieces[random() % pieces.size()];
      }
    }
    std::string title;
    const std::string html = html_to_text(input, &title);
    // Valid UTF-8 passes through to_valid_utf8 unchanged, so comparing the result with itself
    // after the call is the validity check.
    EXPECT_EQ(to_valid_utf8(html), html);
    EXPECT_EQ(to_valid_utf8(title), title);
    const std::string markdown = markdown_to_text(input, &title);
    EXPECT_EQ(to_valid_utf8(markdown), markdown);
    // The input is made valid first, so an invalid result could only come from the decoding
    // itself, for example from a numeric entity that names a surrogate.
    const std::string decoded = decode_entities(to_valid_utf8(input));
    EXPECT_EQ(to_valid_utf8(decoded), decoded);
    (void)image_facts_from_bytes(input);
    // A path component must be usable whatever the input was, even an empty one: not empty, no
    // separator or NUL, not the parent directory, and within the length limit.
    const std::string safe = safe_component(input);
    EXPECT_FALSE(safe.empty());
    // The length 3 is given explicitly because the set ends with a NUL, which would otherwise be
    // lost.
    EXPECT_EQ(safe.find_first_of(std::string("/\\\0", 3)), std::string::npos);
    EXPECT_NE(safe, "..");
    EXPECT_LE(safe.size(), kMaxComponentBytes);
    // The prefix is required, since rtf_to_text throws without it. The group it opens may never be
    // closed, and the parser has to accept that too.
    const std::string rtf = rtf_to_text("{\\rtf1 " + input);
    EXPECT_EQ(to_valid_utf8(rtf), rtf);
    const std::string match = fts_match_query(input);
    EXPECT_EQ(match.find('\0'), std::string::npos);
  }
}

}  // namespace
}  // namespace velmora::content
