// The continuity manifest builder and its sealed form.
#include "continuity/continuity_manifest.hpp"
#include "settings/settings_defaults.hpp"

#include "test_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velmora {
namespace {
using nlohmann::json;
namespace fs = std::filesystem;

using Items = std::vector<std::shared_ptr<const json>>;

// One distinct secret text for each secret member, and two more inside the vendor-key map.
const std::vector<std::string>& secrets() {
  // Entry i belongs to secret pointer i, and the two vendor keys follow at size() and size() + 1;
  // settings_full_of_secrets relies on this order. The ending after the number keeps entry 1 from
  // being found inside entry 10 in a text search.
  static const std::vector<std::string> list = [] {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < settings::secret_pointers().size(); ++i)
      out.push_back("secret-value-" + std::to_string(i) + "-qz");
    out.push_back("sk-vendor-claude-qz");
    out.push_back("sk-vendor-openai-qz");
    return out;
  }();
  return list;
}

// A normalised record with every secret member set, an account, known contexts and extra
// categories.
json settings_full_of_secrets() {
  // The blank and repeated contexts and the category media are here on purpose: the manifest has
  // to drop the first two and must not list media twice.
  json stored = {{"categories", {"legal", "media", "tax"}},
                 {"library", {{"known_contexts", {"household", "", "research", "household"}}}},
                 {"account", {{"os_username", "owner"}, {"external_email", "owner@example.test"}}},
                 {"continuity",
                  {{"continuity_id", "velmora-0011223344556677"},
                   {"trust_anchor_id", "trust-8899aabbccddeeff"},
                   {"channel", "ui_lab"},
                   {"last_build_label", "build-7"},
                   {"remote_provider", "dropbox"},
                   {"cloud_replication_enabled", true}}}};
  json record = settings::normalize(stored);
  const auto& list = secrets();
  const auto& pointers = settings::secret_pointers();
  // The secrets go in after normalize, so the record holds these exact texts whatever normalising
  // does to such members.
  for (std::size_t i = 0; i < pointers.size(); ++i) record[pointers[i]] = list[i];
  if (record["ai"].contains("cloud_api_keys")) {
    record["ai"]["cloud_api_keys"] = {{"claude", list[pointers.size()]},
                                      {"openai", list[pointers.size() + 1]}};
  }
  return record;
}

// Both hashes are built from the path with a different prefix, aa for the original and bb for the
// payload. A manifest entry that took the wrong hash, or the hash of another item, therefore shows
// up in a comparison.
std::shared_ptr<const json> item(const std::string& path, const std::string& context,
                                 json contexts) {
  return std::make_shared<const json>(json{
      {"path", path},
      {"title", "T"},
      {"category", "documents"},
      {"document_form", "report"},
      {"storage_context", context},
      {"contexts", std::move(contexts)},
      {"imported_at", "2026-05-06T10:00:00Z"},
      {"source_provenance", {{"original_sha256", "aa" + path}, {"payload_sha256", "bb" + path}}},
      {"_internal", {{"sha256", "aa" + path}}}});
}

// The manifest as a reader sees it: its text parsed, with the counts checked against it.
json built(const json& settings, const Items& items, const continuity::ManifestStamp& stamp) {
  // Text that is not valid JSON makes json::parse throw, which fails the calling test. A
  // difference in counts is reported too, but the document is still returned so that the caller's
  // own checks run.
  const continuity::Manifest m = continuity::build_manifest(settings, items, stamp);
  json doc = json::parse(m.text);
  EXPECT_EQ(continuity::counts_of(doc), m.counts);
  return doc;
}

// The items are given against path order, with a blank context, a blank storage context and alpha
// in both, so sorting, dropping blanks and merging duplicates are all put to use.
Items two_items() {
  return {item("/lib/z.txt", "research", {"zeta", "", "alpha"}), item("/lib/a.txt", "", {"alpha"})};
}

TEST(ContinuityManifest, HoldsNoSecretAndNoMask) {
  const std::string text = continuity::build_manifest(settings_full_of_secrets(), two_items(),
                                                      {"2026-05-06T10:00:00Z", "b1"})
                               .text;
  const json doc = json::parse(text);
  // The search runs over the raw text and not over known members, so a secret is found wherever in
  // the manifest it ends up.
  for (const auto& secret : secrets()) EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  EXPECT_EQ(text.find(settings::kMask), std::string::npos);
  // This has to stop the test when it fails: doc is const, and operator[] on a const json must not
  // be given a key that is absent.
  ASSERT_TRUE(doc.contains("settings"));
  for (const char* group : {"account", "authenticators", "connectors"})
    EXPECT_FALSE(doc["settings"].contains(group));
  EXPECT_FALSE(doc["settings"]["ai"].contains("cloud_api_key"));
  // Leaving out the key does not take the whole ai group with it: cloud_model is still there, with
  // its empty value.
  EXPECT_EQ(doc["settings"]["ai"]["cloud_model"], "");
  EXPECT_EQ(text.find("owner@example.test"), std::string::npos);
}

TEST(ContinuityManifest, DocumentMembersAndCounts) {
  const json doc = built(settings_full_of_secrets(), two_items(), {"2026-05-06T10:00:00Z", "b1"});
  EXPECT_EQ(doc["format"], "velmora-continuity-manifest/1");
  EXPECT_EQ(doc["written_at"], "2026-05-06T10:00:00Z");
  EXPECT_EQ(doc["build_id"], "b1");
  EXPECT_EQ(doc["continuity_id"], "velmora-0011223344556677");
  EXPECT_EQ(doc["trust_anchor_id"], "trust-8899aabbccddeeff");
  EXPECT_EQ(doc["channel"], "ui_lab");
  EXPECT_EQ(doc["last_build_label"], "build-7");
  EXPECT_EQ(doc["ontology_version"], "archive-ontology/v1.0.0");
  EXPECT_TRUE(doc["classify_prompt_version"].is_string());
  EXPECT_TRUE(doc["archivist_prompt_version"].is_string());
  EXPECT_EQ(doc["remote"], json({{"provider", "dropbox"},
                                 {"manifest_path", "velmora/continuity/manifest.json"},
                                 {"materialization_policy", "on_demand"},
                                 {"replication_enabled", true}}));
  // The seven defaults lead; the stored extras follow once.
  EXPECT_EQ(doc["categories"].size(), 9u);
  // Of the three stored categories media is already one of the defaults, so 7 + 2 gives the 9
  // entries, with legal and tax at the end.
  EXPECT_EQ(doc["categories"][7], "legal");
  EXPECT_EQ(doc["categories"][8], "tax");
  // Distinct, non-empty, sorted: known contexts, storage contexts and item contexts together.
  EXPECT_EQ(doc["contexts"], json({"alpha", "household", "research", "zeta"}));
  // The size is asserted before the entry is indexed. The entry for a.txt comes first although it
  // was given second, and comparing the whole object also catches a member too many, such as the
  // item's title.
  ASSERT_EQ(doc["artifacts"].size(), 2u);
  EXPECT_EQ(doc["artifacts"][0], json({{"path", "/lib/a.txt"},
                                       {"payload_sha256", "bb/lib/a.txt"},
                                       {"original_sha256", "aa/lib/a.txt"},
                                       {"category", "documents"},
                                       {"document_form", "report"},
                                       {"storage_context", ""},
                                       {"imported_at", "2026-05-06T10:00:00Z"}}));
  EXPECT_EQ(continuity::counts_of(doc), (continuity::ManifestCounts{2, 9, 4}));
}

TEST(ContinuityManifest, SettingsLeftOutWhenNotPreserved) {
  json record = settings_full_of_secrets();
  record["continuity"]["preserve_settings_between_builds"] = false;
  const json doc = built(record, {}, {"t", "b"});
  EXPECT_FALSE(doc.contains("settings"));
  // Categories and contexts do not depend on the settings being kept. With no items, the contexts
  // are the two distinct known ones, household and research.
  EXPECT_EQ(continuity::counts_of(doc), (continuity::ManifestCounts{0, 9, 2}));
}

TEST(ContinuityManifest, ItemTextsOfEveryKindComeBackUnchanged) {
  // The paths cover what a JSON writer has to escape or pass through whole: quotes, backslashes,
  // line breaks, control bytes and characters of several UTF-8 bytes.
  const std::vector<std::string> paths = {
      "/lib/quote\" and backslash\\ name.txt", "/lib/new\nline\ttab\rreturn.txt",
      std::string("/lib/control\x01\x1f\x7f.txt"), "/lib/\u00e9t\u00e9 \u65e5\u672c \U0001F600.txt",
      "/lib/plain.txt"};
  Items items;
  for (const auto& p : paths) items.push_back(item(p, "ctx \"q\"", {"a\\b"}));
  const json doc = built(settings::normalize(json::object()), items, {"t\"1", "b\\2"});
  ASSERT_EQ(doc["artifacts"].size(), paths.size());
  std::vector<std::string> sorted = paths;
  // std::string compares its bytes as unsigned values, so the accented path, whose first differing
  // byte is 0xC3, sorts after the ASCII ones. The manifest has to follow the same byte order.
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    EXPECT_EQ(doc["artifacts"][i]["path"], sorted[i]);
    EXPECT_EQ(doc["artifacts"][i]["original_sha256"], "aa" + sorted[i]);
  }
  EXPECT_EQ(doc["written_at"], "t\"1");
  EXPECT_EQ(doc["build_id"], "b\\2");
  EXPECT_EQ(doc["contexts"], json({"a\\b", "ctx \"q\""}));
  // No items at all is a valid document too.
  EXPECT_EQ(built(settings::normalize(json::object()), {}, {"t", "b"})["artifacts"], json::array());
}

TEST(ContinuityManifest, LargeArchiveKeepsEveryItemOnceInPathOrder) {
  // Enough items that the work is split; every context is seen in one part only.
  Items items;
  // Counting down hands the items over in reverse. Adding 100000 gives each number six digits, so
  // text order and number order agree. A storage context is set where i divides by 1000, which
  // makes ten, from ctx-100000 to ctx-109000.
  for (int i = 9999; i >= 0; --i) {
    const std::string n = std::to_string(100000 + i);
    items.push_back(item("/lib/" + n + ".txt", i % 1000 == 0 ? "ctx-" + n : "", json::array()));
  }
  const json doc = built(settings::normalize(json::object()), items, {"t", "b"});
  ASSERT_EQ(doc["artifacts"].size(), 10000u);
  for (std::size_t i = 0; i < 10000; ++i) {
    // ASSERT stops at the first entry out of place, where EXPECT could report thousands.
    ASSERT_EQ(doc["artifacts"][i]["path"], "/lib/" + std::to_string(100000 + i) + ".txt") << i;
  }
  ASSERT_EQ(doc["contexts"].size(), 10u);
  EXPECT_EQ(doc["contexts"][0], "ctx-100000");
  EXPECT_EQ(doc["contexts"][9], "ctx-109000");
}

TEST(ContinuityManifest, SealedEnvelopeRoundTrip) {
  content::testing::TempDir folder;
  Vault vault(folder.path() / "vault.json");
  const std::string text =
      continuity::build_manifest(settings_full_of_secrets(), two_items(), {"t", "b"}).text;
  const json doc = json::parse(text);

  // Vault off: plain JSON a user can keep.
  const std::string plain = continuity::stored_text(text, vault);
  EXPECT_FALSE(continuity::is_sealed_text(plain));
  EXPECT_EQ(json::parse(plain), doc);

  // Enrolling turns the vault on and leaves it unlocked, so the same stored_text call now gives
  // the sealed form.
  ASSERT_EQ(vault.enroll("correct horse battery", 10).status, 200);
  const std::string sealed = continuity::stored_text(text, vault);
  EXPECT_TRUE(continuity::is_sealed_text(sealed));
  const json envelope = json::parse(sealed);
  EXPECT_EQ(envelope.size(), 2u);
  EXPECT_TRUE(envelope["sealed"].get<std::string>().starts_with("vlt1:"));
  // One sample each of a path, a context, a category and the identity: none may be readable from
  // outside the envelope.
  for (const char* readable : {"/lib/z.txt", "research", "legal", "velmora-0011223344556677"}) {
    EXPECT_EQ(sealed.find(readable), std::string::npos) << readable;
  }
  EXPECT_EQ(continuity::open_document(sealed, vault), doc);
  // A plain copy written before the vault was turned on still opens afterwards.
  EXPECT_EQ(continuity::open_document(plain, vault), doc);

  vault.lock();
  // Reading under a locked vault gives no value, but writing throws. A caller therefore cannot end
  // up storing the plain text by ignoring an empty result.
  EXPECT_FALSE(continuity::open_document(sealed, vault).has_value());
  EXPECT_THROW(continuity::stored_text(text, vault), VaultLockedError);

  // Another vault's key does not open it.
  content::testing::TempDir other_folder;
  Vault other(other_folder.path() / "vault.json");
  ASSERT_EQ(other.enroll("another passphrase", 10).status, 200);
  EXPECT_FALSE(continuity::open_document(sealed, other).has_value());
  // Text that is no JSON, and JSON with a foreign format, are answered with no value and not with
  // an exception.
  EXPECT_FALSE(continuity::open_document("not json", other).has_value());
  EXPECT_FALSE(continuity::open_document(R"({"format":"something-else"})", other).has_value());
}

TEST(ContinuityManifest, FreshIdentities) {
  const std::string a = continuity::new_continuity_id();
  const std::string b = continuity::new_continuity_id();
  const std::string t = continuity::new_trust_anchor_id();
  EXPECT_NE(a, b);
  ASSERT_EQ(a.size(), std::string("velmora-").size() + 16);
  EXPECT_TRUE(a.starts_with("velmora-"));
  EXPECT_TRUE(t.starts_with("trust-"));
  EXPECT_EQ(t.size(), std::string("trust-").size() + 16);
  // Offset 8 is the length of the velmora- prefix, so the 16 characters after it must be
  // lower-case hex digits. The size is asserted first because a search that starts past the end
  // would find nothing either.
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef", 8), std::string::npos);
}

}  // namespace
}  // namespace velmora
