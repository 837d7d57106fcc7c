// The settings store's rules for whole-group saves: members only the server writes, keys a PUT
// may not carry, and the palette's colour form.
#include "settings/settings_store.hpp"

#include "test_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace velmora {
namespace {
using nlohmann::json;
namespace fs = std::filesystem;

struct StoreUnderTest {
  content::testing::TempDir folder;
  Vault vault{folder.path() / "vault.json"};
  SettingsStore store{folder.path() / "settings.json", vault, folder.path() / "library"};
};

// A text member of the group that no rule covers, to show the rest of the group still changes.
std::string free_text_member(const json& group, const std::string& top) {
  for (auto it = group.begin(); it != group.end(); ++it) {
    const std::string pointer = "/" + top + "/" + it.key();
    bool ruled = false;
    for (const auto& entry : settings::put_rules()) ruled = ruled || entry.pointer == pointer;
    if (!ruled && it->is_string()) return it.key();
  }
  return {};
}

bool plain_detail(const std::string& text) {
  return !text.empty() && text.find('"') == std::string::npos &&
         text.find('\\') == std::string::npos;
}

TEST(SettingsPutRules, ServerOwnedMembersKeepTheirValueWhileNeighboursChange) {
  int kept = 0;
  for (const auto& entry : settings::put_rules()) {
    if (entry.rule != settings::PutRule::keep_stored) continue;
    ++kept;
    const json::json_pointer ptr{std::string(entry.pointer)};
    const std::string top = ptr.parent_pointer().back();
    SCOPED_TRACE(std::string(entry.pointer));

    StoreUnderTest t;
    t.store.set_value(ptr, "server-written");
    json group = t.store.current()[top];
    const std::string neighbour = free_text_member(group, top);
    ASSERT_FALSE(neighbour.empty());
    group[ptr.back()] = "sent-by-a-page";
    group[neighbour] = "neighbour-changed";
    ASSERT_EQ(t.store.apply({{top, group}}), "");
    EXPECT_EQ(t.store.current()[ptr], "server-written");
    EXPECT_EQ(t.store.current()[top][neighbour], "neighbour-changed");

    // A group sent without the member keeps it too, and so does the file on disk.
    group.erase(ptr.back());
    ASSERT_EQ(t.store.apply({{top, group}}), "");
    SettingsStore reopened(t.folder.path() / "settings.json", t.vault, t.folder.path() / "library");
    EXPECT_EQ(reopened.current()[ptr], "server-written");
    EXPECT_EQ(reopened.current()[top][neighbour], "neighbour-changed");
  }
  EXPECT_GE(kept, 5);
}

TEST(SettingsPutRules, UnwrittenServerMemberKeepsItsDefaultUnderAPut) {
  StoreUnderTest t;
  json continuity = t.store.current()["continuity"];
  continuity["continuity_id"] = "velmora-chosen-by-page";
  continuity["trust_anchor_id"] = "trust-chosen-by-page";
  ASSERT_EQ(t.store.apply({{"continuity", continuity}}), "");
  EXPECT_EQ(t.store.current()["continuity"]["continuity_id"], "velmora-pending");
  EXPECT_EQ(t.store.current()["continuity"]["trust_anchor_id"], "trust-pending");
}

TEST(SettingsPutRules, RefusedKeysAnswerADetailAndStoreNothing) {
  int refused = 0;
  for (const auto& entry : settings::put_rules()) {
    if (entry.rule != settings::PutRule::refuse) continue;
    ++refused;
    SCOPED_TRACE(std::string(entry.pointer));
    StoreUnderTest t;
    json partial = json::object();
    partial[json::json_pointer(std::string(entry.pointer))] = 8080;
    const json before = t.store.current();
    const std::string error = t.store.apply(partial);
    EXPECT_TRUE(plain_detail(error)) << error;
    EXPECT_EQ(t.store.current(), before);
    EXPECT_FALSE(fs::exists(t.folder.path() / "settings.json"));
  }
  EXPECT_GE(refused, 1);
}

TEST(SettingsPalette, ColourForm) {
  struct Case {
    const char* text;
    bool colour;
  };
  const Case cases[] = {
      {"#fff", true},
      {"#FFFA", true},
      {"#00d5ff", true},
      {"#00D5FF80", true},
      {"", false},
      {"#", false},
      {"fff", false},
      {"#ff", false},
      {"#fffff", false},
      {"#1234567", false},
      {"#123456789", false},
      {"#ggg", false},
      {"#00d5ff ", false},
      {" #00d5ff", false},
      {"red", false},
      {"url(http://127.0.0.1:9/x)", false},
      {"#fff;background:url(x)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(settings::is_palette_colour(c.text), c.colour) << c.text;
}

TEST(SettingsPalette, OneBadColourRefusesTheWholeTheme) {
  const json bad_values[] = {"url(http://127.0.0.1:9/pixel)", "#12345", 12, nullptr, json::array()};
  for (const auto& bad : bad_values) {
    SCOPED_TRACE(bad.dump());
    StoreUnderTest t;
    json theme = t.store.current()["theme"];
    theme["primary"] = "#112233";
    theme["bg"] = bad;
    const std::string error = t.store.apply({{"theme", theme}});
    EXPECT_TRUE(plain_detail(error)) << error;
    EXPECT_EQ(t.store.current()["theme"]["primary"], "#00d5ff");
  }
  StoreUnderTest t;
  ASSERT_EQ(t.store.apply({{"theme", {{"primary", "#AbC"}, {"text", "#11223344"}}}}), "");
  EXPECT_EQ(t.store.current()["theme"]["primary"], "#AbC");
  EXPECT_EQ(t.store.current()["theme"]["surface"], "#18181b");
}

TEST(SettingsPutRules, UnknownKeyDetailHoldsNoQuoteOrBackslash) {
  StoreUnderTest t;
  const std::string error = t.store.apply({{"we\"ird\\key", 1}});
  EXPECT_TRUE(plain_detail(error)) << error;
}

}  // namespace
}  // namespace velmora
