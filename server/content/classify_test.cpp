/*
 * Pins down, with GoogleTest, what the classifier gives for small inputs built in memory. An input
 * goes with a set of rules into classify(), and the resulting form, category, title, context and
 * significance are compared with exact values; one test passes the result on to infer_meaning().
 * Rules come from default_rules() or, where stored settings matter, from rules_from_settings(), so
 * the layering of settings is exercised along with the classification. The tests share no changing
 * state and can run in any order. They do share one court filing text, so a change to its wording
 * can move expectations in several tests at once.
 */
#include "classify.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

namespace velmora::content {
namespace {

using nlohmann::json;

// Leaves mime_type, parser and the hints empty, so the type has to come from the file name. The
// extension in a test row is therefore part of what is tested: numbers.csv becomes a dataset
// through its name and short text alone.
ClassificationInput document(std::string file_name, std::string text) {
  ClassificationInput input;
  input.file_name = std::move(file_name);
  input.text = std::move(text);
  // Measured on input.text, because the parameter was moved from one line earlier and its length
  // can no longer be relied on.
  input.size_bytes = input.text.size();
  return input;
}

// Compares whole strings and respects case, so tags and concepts have to be looked up in lower
// case.
bool has(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The literals join into one string with three line breaks: three heading lines, then the prose as
// a single line. It holds both filing words (motion, affidavit) and court context (court,
// plaintiff, defendant). The tests count on it being a legal_filing in the law domain, with
// durable significance and the role of evidence.
const char* kFiling =
    "IN THE SUPERIOR COURT OF THE STATE OF CALIFORNIA\n"
    "Case No. 24-CV-1234\n"
    "NOTICE OF MOTION AND MOTION TO DISMISS\n"
    "Plaintiff Jane Roe, by her attorney, moves the court to dismiss the complaint. "
    "The defendant filed an affidavit. Counsel for the defendant objects. The court shall hear the "
    "motion.";

TEST(Classify, FormAndCategoryFollowTheSettingsRules) {
  struct Case {
    std::string name;
    ClassificationInput input;
    // An empty object stores nothing, so the row runs on the default rules.
    json settings;  // the classification group
    std::string form;
    std::string category;
  };
  // Replaces the default documents weight of 1.15 with 0.1 and leaves the override flag at its
  // default, true. The library reads a braced list of pairs that start with a string as an object,
  // and other lists as arrays; the nested braces in the rows below depend on that.
  const json technical_documents = {{"category_weights", {{"documents", 0.1}}}};
  // Full of technical words on purpose. Two rows use it with the same low documents weight and
  // differ in the override flag: with overrides on, the form's default gives documents; with them
  // off, the weighted tone gives technical.
  const std::string whitepaper =
      "Whitepaper: an API server design. The software protocol, the database, the deployment and "
      "the endpoint "
      "configuration are described for every server.";
  // Several rows work as contrasts. The physics text has motion, petition and "case 4" but no
  // court, and stays a note. The filing with "writ of mandate" as its keyword list also falls back
  // to note, which shows that a stored list replaces the default list for that form instead of
  // adding to it.
  std::vector<Case> cases = {
      {"legal filing with court context", document("filing.txt", kFiling), json::object(),
       "legal_filing", "documents"},
      {"filing words without court context",
       document("physics.txt",
                "The motion of the planets and a petition of the flowers. In this case 4 nothing."),
       json::object(), "note", "documents"},
      {"a stored keyword list replaces the default one",
       document("filing.txt", kFiling),
       {{"keyword_rules", {{"legal_filing", {"writ of mandate"}}}}},
       "note",
       "documents"},
      {"a form of the user's own with its own default",
       document("bill.txt", "Invoice 7. Amount due within thirty days."),
       {{"keyword_rules", {{"invoice", {"invoice", "amount due"}}}},
        {"form_category_defaults", {{"invoice", "projects"}}}},
       "invoice",
       "projects"},
      {"form defaults override tone when enforced", document("design.txt", whitepaper),
       technical_documents, "whitepaper", "documents"},
      {"weights decide when overrides are off",
       document("design.txt", whitepaper),
       {{"enable_deterministic_overrides", false}, {"category_weights", {{"documents", 0.1}}}},
       "whitepaper",
       "technical"},
      {"a rule named in words gives a form in words",
       document("bill.txt", "Invoice 7."),
       {{"keyword_rules", {{"Vendor Invoice", {"invoice"}}}}},
       "vendor_invoice",
       "documents"},
      {"a table is a dataset", document("numbers.csv", "a,b\n1,2\n"), json::object(), "dataset",
       "technical"},
      {"a research paper",
       document("study.txt",
                "Abstract. We propose a method. Methodology follows. Related work by Smith et al. "
                "References."),
       json::object(), "research_paper", "reference"},
      {"a form named in the file name", document("Q3 report final.txt", "Short text."),
       json::object(), "report", "documents"},
      {"a licence by its name", document("LICENSE", "Permission is granted to use this."),
       json::object(), "licence", "reference"},
      {"text in a file of no known type",
       document("NOTES-2026", "Permission is granted to use this."), json::object(), "note",
       "documents"},
      {"source code is technical",
       document("gun.c", "/* gun.c -- simple gunzip */\nint main(void) {}\n"), json::object(),
       "source_code", "technical"},
      {"the settings' table still decides a signature form it lists",
       document("gun.c", "int main(void) {}\n"),
       {{"form_category_defaults", {{"source_code", "projects"}}}},
       "source_code",
       "projects"},
      {"a letter by its salutation and closing",
       document("wall.txt",
                "Dear Ms. Harrow,\n\nThe builder comes in January.\n\nYours sincerely,\nTom"),
       json::object(), "letter", "documents"},
      {"configuration is technical", document("limits.conf", "# limits\n* soft core 0\n"),
       json::object(), "configuration", "technical"},
  };
  for (const auto& c : cases) {
    // Rules are built afresh for each row, so one row's settings can't leak into the next. The
    // empty category list leaves the seven defaults.
    const auto result = classify(c.input, rules_from_settings(c.settings, json::array()));
    // EXPECT, unlike ASSERT, lets the loop go on after a mismatch, and the row's name in the
    // message tells which one failed.
    EXPECT_EQ(result.document_form, c.form) << c.name;
    EXPECT_EQ(result.category, c.category) << c.name;
    EXPECT_EQ(result.media_kind, "document") << c.name;
  }
}

// A given MIME type wins over the name: clip.bin with video/mp4 is a video. Without one the
// extension decides, whatever its case, as photo.PNG shows. When neither is known, as for
// blob.xyz, the kind is other and the category miscellaneous.
TEST(Classify, MediaKindsComeFromTheType) {
  struct Case {
    std::string file_name;
    std::string mime;
    std::string kind;
    std::string form;
    std::string category;
  };
  const std::vector<Case> cases = {
      {"photo.PNG", "", "image", "image_asset", "media"},
      {"clip.bin", "video/mp4", "video", "video_asset", "media"},
      {"song.mp3", "", "audio", "audio_asset", "media"},
      {"bundle.zip", "application/zip", "archive", "archive_bundle", "media"},
      {"blob.xyz", "", "other", "generic_asset", "miscellaneous"},
  };
  for (const auto& c : cases) {
    ClassificationInput input;
    input.file_name = c.file_name;
    input.mime_type = c.mime;
    input.size_bytes = 1536;
    const auto result = classify(input, default_rules());
    EXPECT_EQ(result.media_kind, c.kind) << c.file_name;
    EXPECT_EQ(result.document_form, c.form) << c.file_name;
    EXPECT_EQ(result.category, c.category) << c.file_name;
    // These inputs have no text, so title, summary and tags must still be filled from the name,
    // type and size.
    EXPECT_FALSE(result.title.empty()) << c.file_name;
    EXPECT_FALSE(result.summary.empty()) << c.file_name;
    EXPECT_FALSE(result.tags.empty()) << c.file_name;
  }
  ClassificationInput photo;
  photo.file_name = "holiday_photo-01.png";
  // 1536 bytes is 1.5 times 1024, which the summary prints as "1.5 KB".
  photo.size_bytes = 1536;
  photo.image = ImageFacts{"png", 800, 600};
  const auto result = classify(photo, default_rules());
  // The extension is dropped, and both the underscore and the hyphen turn into spaces.
  EXPECT_EQ(result.title, "holiday photo 01");
  EXPECT_EQ(result.summary, "PNG image, 800 x 600 pixels, 1.5 KB.");
  EXPECT_EQ(result.mime_type, "image/png");
}

TEST(Classify, TitleSummaryTagsAndConceptsComeFromTheContent) {
  auto input = document(
      "draft_01.md",
      "Archive Migration Plan\n\nThe archive migration moves every record into the new vault. "
      "Archive migration needs a checksum for every record. The vault keeps records safe.");
  auto result = classify(input, default_rules());
  EXPECT_EQ(result.title, "Archive Migration Plan");
  // rfind with position 0 can match only at the very start, so this is a prefix check. It shows
  // that the summary begins after the heading and doesn't repeat the title.
  EXPECT_EQ(result.summary.rfind("The archive migration moves every record into the new vault.", 0),
            0u)
      << result.summary;
  EXPECT_TRUE(has(result.tags, "archive"));
  EXPECT_TRUE(has(result.tags, "migration"));
  for (const char* stop : {"the", "every", "into", "new"})
    EXPECT_FALSE(has(result.tags, stop)) << stop;
  // A concept may be a phrase of two words. This one occurs three times in the text, in different
  // letter cases, and is reported in lower case.
  EXPECT_TRUE(has(result.key_concepts, "archive migration"));

  input.content_title = "Named In The Document";
  EXPECT_EQ(classify(input, default_rules()).title, "Named In The Document");

  // An authoring tool's placeholder is no title: the text's own heading is.
  input.content_title = "Microsoft Word - quarterly_plan.docx";
  EXPECT_EQ(classify(input, default_rules()).title, "Archive Migration Plan");
  input.content_title = "Untitled";
  EXPECT_EQ(classify(input, default_rules()).title, "Archive Migration Plan");

  // The first line is 306 characters, too long for a title, so the title falls back to the file
  // name.
  auto long_line = document("meeting_notes.txt", std::string(300, 'x') + " words");
  EXPECT_EQ(classify(long_line, default_rules()).title, "meeting notes");

  // A one-line text gives its title and, as its summary, the line itself, not a lone full stop.
  auto one_line = classify(document("tax.txt", "Quarterly tax worksheet: totals and receipts.\n"),
                           default_rules());
  EXPECT_EQ(one_line.title, "Quarterly tax worksheet: totals and receipts");
  EXPECT_EQ(one_line.summary, "Quarterly tax worksheet: totals and receipts.");

  // 80 times 8 bytes plus "tail." makes one sentence of 645 bytes, with no earlier full stop to
  // end the summary at, so it has to be cut.
  std::string words;
  for (int i = 0; i < 80; ++i) words += "harbour ";
  auto sentences = document("x.txt", "Title\n" + words + "tail.");
  const auto summary = classify(sentences, default_rules()).summary;
  // Counted in bytes: room for 280 of text and 3 for the ellipsis, which is a single character in
  // UTF-8.
  EXPECT_LE(summary.size(), 283u);
  EXPECT_EQ(summary.substr(summary.size() - 3), "\xE2\x80\xA6");
}

TEST(Classify, ContextComesFromTheHintElseFromCategoryAndForm) {
  auto input = document("filing.txt", kFiling);
  auto inferred = classify(input, default_rules());
  EXPECT_EQ(inferred.domain, "law");
  // Built from the category and the plural of the form, with hyphens for underscores: documents
  // plus legal_filing.
  EXPECT_EQ(inferred.storage_context, "documents-legal-filings");
  EXPECT_FALSE(inferred.context_from_user);
  EXPECT_TRUE(inferred.contexts.empty());

  // The outer spaces are trimmed. The whole hint becomes one slug for storage_context, while
  // contexts gets one slug for each part between commas.
  input.context_hint = "  Client Work, Research  ";
  auto hinted = classify(input, default_rules());
  EXPECT_TRUE(hinted.context_from_user);
  EXPECT_EQ(hinted.storage_context, "client-work-research");
  EXPECT_EQ(hinted.contexts, (std::vector<std::string>{"client-work", "research"}));

  // A category of the user's own is chosen when the hint names it and tone may decide.
  auto recipe = document("soup.txt", "My recipes for soup.");
  recipe.context_hint = "Recipes";
  // Two things are needed here: the list must contain recipes, since a category is chosen from
  // rules.categories, and overrides must be off, so that the form's default doesn't settle the
  // matter. The hint's capital letter doesn't prevent the match.
  const auto rules =
      rules_from_settings({{"enable_deterministic_overrides", false}}, json::array({"recipes"}));
  EXPECT_EQ(classify(recipe, rules).category, "recipes");
}

// Words count by where they stand. "Certificate" means lifetime beside "birth" but not beside
// "server", and "draft" makes an item temporary in the file name but not in the body of a manual.
TEST(Classify, SignificanceFromSimpleSignals) {
  struct Case {
    std::string name;
    ClassificationInput input;
    std::string state;
  };
  std::string long_report = "Quarterly report. Executive summary and findings. ";
  // Brings the report to about 14,000 bytes, in clear contrast to the one-line notes.
  for (int i = 0; i < 500; ++i) long_report += "Revenue grew in region " + std::to_string(i) + ". ";
  const std::vector<Case> cases = {
      {"certificate", document("scan.txt", "Birth Certificate of Ada Lovelace, born 1815."),
       "lifetime"},
      {"a short note on a server certificate: no life record",
       document(
           "tls.txt",
           "Renew the SSL certificate of the web server before it expires. The new certificate "
           "goes in the server configuration, and the key stays on the machine."),
       "temporary"},
      {"short todo", document("todo.txt", "todo: buy milk"), "temporary"},
      {"report", document("q3.txt", long_report), "durable"},
      {"filing", document("filing.txt", kFiling), "durable"},
      {"plain photo", document("cat.jpg", ""), "unknown"},
      {"a manual that mentions a draft",
       document("install manual.txt", "Installation. This draft explains it."), "durable"},
      {"a draft by its name", document("draft_letter.txt", "Dear Sir, the agreed plan follows."),
       "temporary"},
  };
  for (const auto& c : cases) {
    const auto result = classify(c.input, default_rules());
    EXPECT_EQ(result.significance_state, c.state) << c.name;
    EXPECT_GE(result.significance_score, 0.0) << c.name;
    EXPECT_LE(result.significance_score, 1.0) << c.name;
    // Strictly above zero, unlike the score: even an unknown state must come with some confidence
    // and a reason.
    EXPECT_GT(result.significance_confidence, 0.0) << c.name;
    EXPECT_LE(result.significance_confidence, 1.0) << c.name;
    EXPECT_FALSE(result.significance_reason.empty()) << c.name;
  }
  const auto certificate = classify(cases[0].input, default_rules());
  const auto todo = classify(cases[1].input, default_rules());
  EXPECT_GT(certificate.significance_score, todo.significance_score);
}

// The rules are also rebuilt for the second call. The scores are compared exactly, without a
// tolerance, because the same steps on the same numbers must give the same double.
TEST(Classify, SameInputSameResult) {
  const auto input = document("filing.txt", kFiling);
  const auto a = classify(input, default_rules());
  const auto b = classify(input, default_rules());
  EXPECT_EQ(a.title, b.title);
  EXPECT_EQ(a.tags, b.tags);
  EXPECT_EQ(a.key_concepts, b.key_concepts);
  EXPECT_EQ(a.summary, b.summary);
  EXPECT_EQ(a.significance_score, b.significance_score);
  EXPECT_EQ(a.prompt_version, kClassifierVersion);
}

TEST(ClassificationRules, LayerStoredValuesOverTheDefaults) {
  // Mixes good values with mistyped ones: a text weight, a number as a category, a null keyword
  // list, and a list holding a number and a blank. The bad parts must drop out without taking
  // their neighbours along.
  const json stored = {
      {"ontology_version", "archive-ontology/v2"},
      {"enable_deterministic_overrides", false},
      {"category_weights", {{"creative", 2}, {"legal", 0.5}, {"bad", "heavy"}}},
      {"form_category_defaults", {{"whitepaper", "reference"}, {"bad", 3}}},
      {"keyword_rules",
       {{"legal_filing", {"affidavit"}}, {"memo", nullptr}, {"mixed", {"a", 1, " ", "b"}}}},
  };
  // Of the five entries, two are added to the seven defaults: media is already there, the second
  // legal is a duplicate and 7 is no text. "Media" stays, because the comparison respects case.
  const auto rules =
      rules_from_settings(stored, json::array({"media", "legal", "legal", "Media", 7}));
  EXPECT_EQ(rules.ontology_version, "archive-ontology/v2");
  EXPECT_FALSE(rules.enable_deterministic_overrides);
  EXPECT_EQ(rules.category_weights.at("creative"), 2);
  EXPECT_EQ(rules.category_weights.at("documents"), 1.15);
  EXPECT_EQ(rules.category_weights.at("legal"), 0.5);
  EXPECT_EQ(rules.category_weights.count("bad"), 0u);
  EXPECT_EQ(rules.form_category_defaults.at("whitepaper"), "reference");
  EXPECT_EQ(rules.form_category_defaults.at("legal_filing"), "documents");
  // Storing whitepaper overwrites an existing entry and the mistyped one adds none, so this is the
  // size of the default table. Adding a default form means changing this number.
  EXPECT_EQ(rules.form_category_defaults.size(), 15u);
  EXPECT_EQ(rules.keyword_rules.at("legal_filing"), std::vector<std::string>{"affidavit"});
  // The null leaves the key in place with an empty list; at() would throw if the key were missing.
  EXPECT_TRUE(rules.keyword_rules.at("memo").empty());
  EXPECT_EQ(rules.keyword_rules.at("mixed"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(rules.categories,
            (std::vector<std::string>{"documents", "media", "projects", "reference", "creative",
                                      "technical", "miscellaneous", "legal", "Media"}));

  // Null for both arguments behaves like a record with neither part stored.
  const auto defaults = rules_from_settings(json(), json());
  EXPECT_TRUE(defaults.enable_deterministic_overrides);
  EXPECT_EQ(defaults.keyword_rules.at("legal_filing").size(), 12u);
  EXPECT_EQ(defaults.categories.size(), 7u);
}

// The horizon follows the significance: durable gives long_term, lifetime gives permanent and
// unknown stays unknown. The role can still be inferred when the significance is not, as the photo
// shows.
TEST(InferMeaning, RoleAndHorizonFollowTheClassification) {
  const auto filing = infer_meaning(classify(document("filing.txt", kFiling), default_rules()));
  EXPECT_EQ(filing.functional_role, "evidence");
  EXPECT_EQ(filing.relevance_horizon, "long_term");
  EXPECT_EQ(filing.significance_state, "durable");

  const auto certificate =
      infer_meaning(classify(document("c.txt", "Marriage certificate"), default_rules()));
  EXPECT_EQ(certificate.functional_role, "administrative");
  EXPECT_EQ(certificate.relevance_horizon, "permanent");

  ClassificationInput photo;
  photo.file_name = "cat.jpg";
  const auto memory = infer_meaning(classify(photo, default_rules()));
  EXPECT_EQ(memory.functional_role, "memory");
  EXPECT_EQ(memory.relevance_horizon, "unknown");
  EXPECT_EQ(memory.emotional_valence, "unknown");
}

TEST(TopTerms, RanksByFrequencyWithoutStopWordsOrNumbers) {
  // "vault" and "keys" remain: "2024" is a number, "the" a stop word and the rest are under three
  // letters. Three terms were asked for and two come back, so the count is an upper limit.
  EXPECT_EQ(top_terms("the vault the vault vault keys keys 2024 2024 2024 an of to ab", 3),
            (std::vector<std::string>{"vault", "keys"}));
  // Letter case is folded before counting, so zeta and alpha both have two. The tie goes to zeta,
  // which comes first in the text though not in the alphabet.
  EXPECT_EQ(top_terms("Zeta alpha zeta ALPHA beta", 2),
            (std::vector<std::string>{"zeta", "alpha"}));
  EXPECT_TRUE(top_terms("", 5).empty());
}

}  // namespace
}  // namespace velmora::content
