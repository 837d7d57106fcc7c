/*
 * Checks the search expressions twice: first as exact strings, then by running them against an
 * in-memory FTS5 table with two rows. The second part shows what string comparison can't, that
 * SQLite accepts the expressions and finds the intended rows.
 */
#include "fts_query.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

namespace velmora::content {
namespace {

using namespace std::string_literals;

TEST(FtsQuery, QuotesEveryWordAndNeverPassesSyntaxThrough) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"   \t\n ", ""},
      {"tax return", R"q("tax" "return")q"},
      {R"q(say "hi")q", R"q("say" """hi""")q"},
      {"a OR b", R"q("a" "OR" "b")q"},
      {"NOT secret", R"q("NOT" "secret")q"},
      {"NEAR(x y)", R"q("NEAR(x" "y)")q"},
      {"title:plan", R"q("title:plan")q"},
      {"foo*", R"q("foo*")q"},
      {"^start", R"q("^start")q"},
      {"* - ( ) :", ""},
      {"ta\x01x\x7f", R"q("tax")q"},
      {"caf\xC3\xA9 日本", "\"caf\xC3\xA9\" \"日本\""},
      {"\xff", "\"\xEF\xBF\xBD\""},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(fts_match_query(input), expected) << input;
  EXPECT_EQ(fts_match_query("tax ret", true), R"q("tax" "ret"*)q");
  EXPECT_EQ(fts_match_query("", true), "");
  EXPECT_EQ(fts_any_query({"alpha", "b\"c", "--", "two  words\x01"}),
            R"q("alpha" OR "b""c" OR "two words")q");
  // std::string(" x", 0) is empty, so the text has three words, of which the limit keeps two.
  EXPECT_EQ(search_terms(std::string(100, 'a') + std::string(" x", 0) + " b c", 2).size(), 2u);
}

// The expressions run against a real FTS5 table: hostile input can not raise a syntax error or
// reach a column filter, and quoted words still find what they should.
TEST(FtsQuery, ExpressionsAreValidFts5AndMatchAsWords) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
  // Closes the database even when a failed assertion leaves the test early.
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
  ASSERT_EQ(sqlite3_exec(db.get(),
                         "CREATE VIRTUAL TABLE t USING fts5(title, body);"
                         "INSERT INTO t VALUES('Tax return 2024', 'The plan said hi');"
                         "INSERT INTO t VALUES('secret', 'NEAR nothing here');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // Returns the number of matching rows, or -1 on failure. The expression is bound as a value, so
  // a syntax error in it shows up at the step and not while preparing. count(*) yields one row
  // even without matches, so anything but SQLITE_ROW means the expression was refused.
  auto count = [&](const std::string& match) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db.get(), "SELECT count(*) FROM t WHERE t MATCH ?", -1, &statement,
                                 nullptr),
              SQLITE_OK);
    sqlite3_bind_text(statement, 1, match.c_str(), static_cast<int>(match.size()),
                      SQLITE_TRANSIENT);
    const int step = sqlite3_step(statement);
    EXPECT_EQ(step, SQLITE_ROW) << "MATCH " << match << ": " << sqlite3_errmsg(db.get());
    const int n = step == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
    sqlite3_finalize(statement);
    return n;
  };
  for (const std::string hostile :
       {"\"", "a\" OR \"b", "title:secret", "NEAR(tax plan)", "tax AND", "(((", "-secret",
        "body:* OR *", "\"\"\"", "{title body}: x", "tax + plan"}) {
    const std::string match = fts_match_query(hostile);
    // The count itself doesn't matter here; the check is the one inside the lambda. Input such as
    // ((( leaves no terms and must not reach MATCH.
    if (!match.empty()) count(match);
  }
  // Case is ignored, and the two words may sit in different columns: one is in the title, the
  // other in the body.
  EXPECT_EQ(count(fts_match_query("TAX   plan")), 1);
  // Quoted, this is the phrase title secret, which neither row contains. As a column filter it
  // would find the second row.
  EXPECT_EQ(count(fts_match_query("title:secret")), 0) << "no column filter may reach FTS";
  EXPECT_EQ(count(fts_match_query("secret")), 1);
  EXPECT_EQ(count(fts_match_query("ret", true)), 1);
  // Each word is found in a different row, so OR gives 2 where requiring both would give 0.
  EXPECT_EQ(count(fts_any_query({"secret", "plan"})), 2);
}

}  // namespace
}  // namespace velmora::content
