// Normalisation of the settings record.
#include "settings/settings_defaults.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {
using nlohmann::json;

// The numbers pin the shape of the record: a default added to or removed from the top level, or
// from the form-category table, must be matched here.
TEST(SettingsNormalize, EmptyRecordGivesEveryDefault) {
  const json n = settings::normalize(json::object());
  // A default-constructed json is null rather than an empty object, so a record that was never
  // stored has to give the same result as an empty one.
  EXPECT_EQ(n, settings::normalize(json()));
  EXPECT_EQ(n.size(), 16u);
  EXPECT_EQ(n["categories"], json(settings::default_categories()));
  EXPECT_EQ(n["server_port"], 7474);
  EXPECT_EQ(n["classification"]["form_category_defaults"].size(), 15u);
  EXPECT_EQ(n["classification"]["category_weights"]["miscellaneous"], 0.55);
  EXPECT_EQ(n["connectors"]["google"]["status"], "not_configured");
  EXPECT_EQ(n["theme"]["primary"], "#00d5ff");
}

TEST(SettingsNormalize, MergeRules) {
  // Nested braces whose items are pairs starting with a string become JSON objects; the plain list
  // under categories becomes an array.
  const json stored = {
      {"categories", {"media", "legal", "legal", "Media"}},
      {"classification",
       {{"category_weights", {{"creative", 2}, {"legal", 0.5}}},
        {"keyword_rules", {{"legal_filing", {"affidavit"}}}},
        {"review_interval_hours", nullptr}}},
      {"performance", {{"worker_count", nullptr}, {"extra", 1}}},
      {"meaning_feedback",
       {{"raw_content_feedback_allowed", true}, {"share_significance_feedback", true}}},
      {"connectors", {{"google", {{"client_id", "abc"}}}, {"other", {{"client_id", "x"}}}}},
      {"ai", {{"local_model", ""}}},
      {"theme", {{"primary", "#ffffff"}}},
      {"library", {{"type_folders", {{"image", "pictures"}, {"scan", "scans"}}}}},
      {"unknown_top", 1}};
  const json n = settings::normalize(stored);
  // The repeated "legal" is dropped, while "Media" survives beside "media" because the comparison
  // is case-sensitive. New names keep their stored order at the end, at indexes 7 and 8.
  EXPECT_EQ(n["categories"].size(), 9u);
  EXPECT_EQ(n["categories"][7], "legal");
  EXPECT_EQ(n["categories"][8], "Media");
  EXPECT_EQ(n["classification"]["category_weights"]["creative"], 2);
  // Weights merge key by key: a stored table replaces only the keys it names, so "documents" keeps
  // its default.
  EXPECT_EQ(n["classification"]["category_weights"]["documents"], 1.15);
  EXPECT_EQ(n["classification"]["category_weights"]["legal"], 0.5);
  EXPECT_EQ(n["classification"]["keyword_rules"]["legal_filing"], json({"affidavit"}));
  // Null is handled per setting: it is kept for the review interval but becomes 0 for the worker
  // count.
  EXPECT_TRUE(n["classification"]["review_interval_hours"].is_null());
  EXPECT_EQ(n["performance"]["worker_count"], 0);
  EXPECT_FALSE(n["performance"].contains("extra"));
  // A stored true cannot switch raw content feedback on, whereas the neighbouring flag is taken as
  // stored.
  EXPECT_EQ(n["meaning_feedback"]["raw_content_feedback_allowed"], false);
  EXPECT_EQ(n["meaning_feedback"]["share_significance_feedback"], true);
  EXPECT_EQ(n["connectors"]["google"]["client_id"], "abc");
  EXPECT_EQ(n["connectors"]["google"]["status"], "not_configured");
  EXPECT_FALSE(n["connectors"].contains("other"));
  // An empty string counts as a stored value and does not fall back to the default.
  EXPECT_EQ(n["ai"]["local_model"], "");
  EXPECT_EQ(n["theme"]["primary"], "#ffffff");
  EXPECT_EQ(n["theme"]["bg"], "#09090b");
  EXPECT_EQ(n["library"]["type_folders"]["image"], "pictures");
  // Folder types may be extended by the record, unlike connectors and performance keys, where
  // unknown names are dropped.
  EXPECT_EQ(n["library"]["type_folders"]["scan"], "scans");
  EXPECT_EQ(n["library"]["type_folders"]["video"], "videos");
  EXPECT_FALSE(n.contains("unknown_top"));
}

}  // namespace
}  // namespace velmora
