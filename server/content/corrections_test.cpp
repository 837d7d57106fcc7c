/*
 * Checks the correction vote, the stored form of examples and the term vectors they are compared
 * by. The vote tests set the similarities by hand, so the terms that example() fills in play no
 * part there; they matter in the storage test, where an example without terms would be refused.
 */
#include "corrections.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace velmora::content {
namespace {

CorrectionExample example(std::string category, std::string form = {},
                          std::vector<std::string> added = {},
                          std::vector<std::string> removed = {}) {
  CorrectionExample e;
  e.terms = term_vector("cast on stitches knit purl");
  e.category = std::move(category);
  e.document_form = std::move(form);
  e.tags_added = std::move(added);
  e.tags_removed = std::move(removed);
  return e;
}

TEST(CorrectionVote, AValueIsFollowedWhenCloseEnoughVotersAgreeOnIt) {
  struct Case {
    const char* name;
    std::vector<NearExample> nearest;
    std::string category;  // "" for none followed
    std::string form;
  };
  // In the split case "creative" has 0.5 + 0.25 = 0.75 of 1.05, which is more than half. The lone
  // example at 0.3 has every vote but stays under the support of 0.4.
  const std::vector<Case> cases = {
      {"one close example", {{0.6, example("creative", "pattern")}}, "creative", "pattern"},
      {"one example too far alone", {{0.3, example("creative", "pattern")}}, "", ""},
      {"several nearer ones together",
       {{0.3, example("creative", "pattern")}, {0.25, example("creative", "pattern")}},
       "creative",
       "pattern"},
      {"the weightier side of a split",
       {{0.5, example("creative")}, {0.3, example("projects")}, {0.25, example("creative")}},
       "creative",
       ""},
      {"no majority", {{0.45, example("creative")}, {0.45, example("projects")}}, "", ""},
      {"fields voted on apart: only one example set the form",
       {{0.5, example("creative")}, {0.45, example("creative", "pattern")}},
       "creative",
       "pattern"},
  };
  for (const auto& c : cases) {
    const auto p = precedent_of(c.nearest);
    EXPECT_EQ(p ? p->category : "", c.category) << c.name;
    EXPECT_EQ(p ? p->document_form : "", c.form) << c.name;
  }
  EXPECT_FALSE(precedent_of({}));
}

TEST(CorrectionVote, TagsNeedMoreThanHalfOfAllVoters) {
  // The similarities sum to 1.5, so a tag needs more than 0.75: "knitting" has 1.1 and "cast" 1.0,
  // while "wool" stops at 0.6. The category has one voter, whose 0.4 just reaches the support.
  const auto p = precedent_of({{0.6, example("", "", {"knitting", "wool"}, {"cast"})},
                               {0.5, example("", "", {"knitting"}, {})},
                               {0.4, example("creative", "", {}, {"cast"})}});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->tags_added, std::vector<std::string>({"knitting"}));
  EXPECT_EQ(p->tags_removed, std::vector<std::string>({"cast"}));
  EXPECT_EQ(p->category, "creative");
  EXPECT_EQ(p->source, "3 corrected examples");
}

TEST(CorrectionExamples, KeepTheirFormWhenStoredAndRefuseOtherValues) {
  const auto stored = example_json(example("creative", "pattern", {"knitting"}, {"cast"}));
  const auto back = example_from_json(nlohmann::json::parse(stored.dump()));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->category, "creative");
  EXPECT_EQ(back->document_form, "pattern");
  EXPECT_EQ(back->tags_added, std::vector<std::string>({"knitting"}));
  EXPECT_EQ(back->tags_removed, std::vector<std::string>({"cast"}));
  // Compared by cosine with a tolerance, so weights that lose a few digits in storage still pass.
  EXPECT_NEAR(cosine(back->terms, example("").terms), 1.0, 1e-3);
  for (const char* bad : {"[]", "{}", R"({"terms": {"length": 3, "terms": [["a"]]}})",
                          R"({"terms": {"length": "x", "terms": []}})"}) {
    EXPECT_FALSE(example_from_json(nlohmann::json::parse(bad))) << bad;
  }
}

TEST(TermVector, TopTermsOfUnitLengthAndTheirCosine) {
  const auto a = term_vector("Knit the cowl. Knit and purl, purl and knit: a seed stitch cowl.");
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a.terms.front().first, "knit");
  double squares = 0;
  for (const auto& [term, weight] : a.terms) squares += weight * weight;
  EXPECT_NEAR(squares, 1.0, 1e-5);
  EXPECT_NEAR(cosine(a, a), 1.0, 1e-5);
  EXPECT_NEAR(cosine(a, term_vector("Tax return for the year, filed with the invoice.")), 0.0,
              1e-9);
  std::string many;
  // The two letters differ for each i below 100 ("wordaa" for 0, "wordab" for 26), which gives 100
  // distinct terms. The vector keeps kVectorTerms of them, but its length still counts all 100.
  for (int i = 0; i < 100; ++i)
    many += "word" + std::string(1, static_cast<char>('a' + i % 26)) +
            std::string(1, static_cast<char>('a' + i / 26)) + " ";
  EXPECT_EQ(term_vector(many).terms.size(), kVectorTerms);
  EXPECT_EQ(term_vector(many).length, 100u);
  EXPECT_TRUE(term_vector("the of 42").empty());
  const auto back = vector_from_text(vector_text(a));
  ASSERT_EQ(back.terms.size(), a.terms.size());
  EXPECT_EQ(back.length, a.length);
  EXPECT_NEAR(cosine(back, a), 1.0, 1e-3);
  // Among these are a last term without a weight, a weight that is no number, and 2.5, which no
  // part of a unit-length vector can reach.
  for (const char* bad : {"", "x", "3 knit", "3 knit 0.5 purl", "3 knit two", "3 knit 2.5"})
    EXPECT_TRUE(vector_from_text(bad).empty()) << bad;
  // 80 of 100 is exactly the ratio and passes; 79 of 100 falls short, with the longer text given
  // first this time.
  EXPECT_TRUE(similar_length(80, 100, 0.8));
  EXPECT_FALSE(similar_length(100, 79, 0.8));
}

}  // namespace
}  // namespace velmora::content
