/*
 * Checks the name helpers and the context matching they rely on, mostly through tables of input
 * and expected output. Beyond exact results, the loops assert properties that must hold for every
 * row, such as stability, absence of separators and staying relative. The context tests fill in
 * separate fields step by step and probe both sides of the matching threshold.
 */
#include "names.hpp"

#include <gtest/gtest.h>

#include "context_match.hpp"
#include "text_util.hpp"

namespace velmora::content {
namespace {

using namespace std::string_literals;

// Holds std::string rather than a char pointer, so that an input can contain a NUL byte.
struct NameCase {
  std::string input;
  std::string expected;
};

TEST(SafeComponent, ReducesOutsideNamesToOneSafeComponent) {
  // Expected values follow the order of the steps. In "../../etc/passwd" the slashes first become
  // "_", giving ".._.._etc_passwd", and only then are the leading dots trimmed. The s suffix on
  // the NUL case keeps the bytes after the NUL.
  const std::vector<NameCase> cases = {
      {"report.pdf", "report.pdf"},
      {"../../etc/passwd", "_.._etc_passwd"},
      {"..", "item"},
      {".", "item"},
      {"", "item"},
      {"   ", "item"},
      {"a\0b.txt"s, "a_b.txt"},
      {"C:\\Users\\me\\x.txt", "C__Users_me_x.txt"},
      {"  spaced \t  out\n.txt ", "spaced out .txt"},
      {"a<b>c:d\"e|f?g*h", "a_b_c_d_e_f_g_h"},
      {"name.", "name"},
      {".hidden", "hidden"},
      {"...", "item"},
      {"CON", "_CON"},
      {"nul.txt", "_nul.txt"},
      {"Com1.log", "_Com1.log"},
      {"lpt9", "_lpt9"},
      {"console.txt", "console.txt"},
      {"Café Notes.md", "Café Notes.md"},
      {"日本語のメモ.txt", "日本語のメモ.txt"},
      {"\xff\xfe.txt", "__.txt"},
      {"cod\u202Etxt.exe", "codtxt.exe"},
      {"tab\x01name", "tab_name"},
  };
  for (const auto& c : cases) {
    const std::string safe = safe_component(c.input);
    EXPECT_EQ(safe, c.expected) << "input: " << c.input;
    // A name that was made safe once must pass through unchanged, so applying the function again
    // does no harm.
    EXPECT_EQ(safe_component(safe), safe) << "not stable for: " << c.input;
    EXPECT_EQ(safe.find('/'), std::string::npos);
    EXPECT_EQ(safe.find('\\'), std::string::npos);
    EXPECT_EQ(safe.find('\0'), std::string::npos);
  }
  EXPECT_EQ(safe_component("..", "upload"), "upload");
}

TEST(SafeComponent, CutsLongNamesKeepingTheExtensionAndValidUtf8) {
  // The input has 304 bytes; with four kept for ".pdf", the stem can hold at most 176.
  const std::string ascii = safe_component(std::string(300, 'a') + ".pdf");
  EXPECT_LE(ascii.size(), kMaxComponentBytes);
  EXPECT_EQ(ascii.substr(ascii.size() - 4), ".pdf");

  std::string accented;
  // Each letter takes two bytes, so the stem has 400 bytes and the limit must be applied without
  // splitting a letter.
  for (int i = 0; i < 200; ++i) accented += "é";
  const std::string cut = safe_component(accented + ".txt");
  EXPECT_LE(cut.size(), kMaxComponentBytes);
  EXPECT_EQ(to_valid_utf8(cut), cut) << "cut inside a character";
  EXPECT_EQ(cut.substr(cut.size() - 4), ".txt");
}

TEST(SafeRelativeFolder, KeepsNestedFoldersButNeverLeavesItsBase) {
  // The six-level row shows the default depth of four: later parts are dropped, not merged.
  const std::vector<NameCase> cases = {
      {"projects/velmora/mockups", "projects/velmora/mockups"},
      {"legal\\evidence", "legal/evidence"},
      {"../../etc", "etc"},
      {"/abs/path", "abs/path"},
      {"a/./b//c/", "a/b/c"},
      {"a/b/c/d/e/f", "a/b/c/d"},
      {"..\\..\\..", ""},
      {"", ""},
      {" client work / 2024 ", "client work/2024"},
  };
  for (const auto& c : cases) {
    const auto folder = safe_relative_folder(c.input);
    // generic_string uses "/" on each platform, so one expected value serves all.
    EXPECT_EQ(folder.generic_string(), c.expected) << "input: " << c.input;
    EXPECT_FALSE(folder.is_absolute());
    for (const auto& part : folder) EXPECT_NE(part, "..");
  }
}

TEST(Names, NumberedNamesTitlesAndContextFolders) {
  EXPECT_EQ(numbered_name("report.pdf", 2), "report (2).pdf");
  EXPECT_EQ(numbered_name("README", 3), "README (3)");
  // The name already fills the limit at 180 bytes. Adding " (12)" would make 185, so the stem must
  // lose five.
  EXPECT_LE(numbered_name(std::string(kMaxComponentBytes - 4, 'x') + ".txt", 12).size(),
            kMaxComponentBytes);

  // Only the last dot starts the extension, so ".v2" remains in the title.
  EXPECT_EQ(name_as_title("my_great-report.v2.pdf"), "my great report.v2");
  EXPECT_EQ(name_as_title("/some/where/__notes__.md"), "notes");
  EXPECT_EQ(name_as_title(".pdf"), ".pdf");

  EXPECT_EQ(context_folder_name(" Client Work!! "), "client-work");
  EXPECT_EQ(context_folder_name("日本"), "日本");
  EXPECT_EQ(context_folder_name("../.."), "");
}

TEST(DimensionSlug, CanonicalFormOfNames) {
  // The slug drops "é" without putting a hyphen in its place, so "Café" becomes "caf".
  const std::vector<NameCase> cases = {
      {"  Client Work!!  ", "client-work"},   {"Café Notes", "caf-notes"},
      {"Q3_Reports/2024", "q3-reports-2024"}, {"---", ""},
      {"already-slug", "already-slug"},
  };
  for (const auto& c : cases) EXPECT_EQ(dimension_slug(c.input), c.expected) << c.input;
  EXPECT_EQ(dimension_label("client-work"), "client work");
}

TEST(ContextMatches, EqualSlugsWordSharesAndStrictGenericWords) {
  ContextFields tagged;
  tagged.tags = {"Client Work"};
  EXPECT_TRUE(context_matches(tagged, "client-work"));
  // An empty context and one made only of marks both match nothing.
  EXPECT_FALSE(context_matches(tagged, ""));
  EXPECT_FALSE(context_matches(tagged, "!!!"));

  ContextFields tax;
  tax.tags = {"tax", "2024"};
  // Two of three is about 0.67.
  EXPECT_FALSE(context_matches(tax, "tax-return-2024")) << "two of three words is under 0.8";

  ContextFields five;
  five.key_concepts = {"alpha beta", "gamma"};
  five.storage_context = "delta-notes";
  // Words from the concepts and the storage context count together. Four of five is exactly 0.8,
  // so the threshold itself passes; the next check reaches only three of five.
  EXPECT_TRUE(context_matches(five, "alpha-beta-gamma-delta-omega")) << "four of five words";
  EXPECT_FALSE(context_matches(five, "alpha-beta-gamma-omega-sigma"));

  ContextFields legal;
  legal.tags = {"legal", "record"};
  // The tag "record" does not stand in for "records"; adding the exact word makes the match
  // succeed.
  EXPECT_FALSE(context_matches(legal, "legal-records")) << "generic words need every exact word";
  legal.tags.push_back("records");
  EXPECT_TRUE(context_matches(legal, "legal-records"));

  ContextFields by_form;
  by_form.document_form = "legal_filing";
  EXPECT_TRUE(context_matches(by_form, "Legal Filing"));
  by_form.category = "documents";
  // A context requested twice is reported once, and "media" is left out because no field matches
  // it.
  EXPECT_EQ(matching_contexts(by_form, {"documents", "legal filing", "documents", "media"}),
            (std::vector<std::string>{"documents", "legal filing"}));
}

}  // namespace
}  // namespace velmora::content
