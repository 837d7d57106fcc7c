// The settings store's rules for whole-group saves: members only the server writes, keys a PUT
// may not carry, and the palette's colour form.
#include "settings/settings_store.hpp"

#include "settings/settings_defaults.hpp"

#include "test_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace velmora {
namespace {
using nlohmann::json;
namespace fs = std::filesystem;

// The order of the members matters: the vault and the store take their paths from `folder`, and
// the store takes the vault. Destruction runs the other way, so the folder is removed last.
struct StoreUnderTest {
  content::testing::TempDir folder;
  Vault vault{folder.path() / "vault.json"};
  SettingsStore store{folder.path() / "settings.json", vault, folder.path() / "library"};
};

// A text member of the group that no rule covers, to show the rest of the group still changes.
std::string free_text_member(const json& group, const std::string& top) {
  // A rule counts when its pointer is exactly the member's, as "/group/member". An empty result
  // means the group has no such text, and the caller has to check for that.
  for (auto it = group.begin(); it != group.end(); ++it) {
    const std::string pointer = "/" + top + "/" + it.key();
    bool ruled = false;
    for (const auto& entry : settings::put_rules()) ruled = ruled || entry.pointer == pointer;
    if (!ruled && it->is_string()) return it.key();
  }
  return {};
}

// What a refusal's text must look like: not empty, and without the quote and the backslash, which
// would need escaping inside a JSON string.
bool plain_detail(const std::string& text) {
  return !text.empty() && text.find('"') == std::string::npos &&
         text.find('\\') == std::string::npos;
}

TEST(SettingsPutRules, ServerOwnedMembersKeepTheirValueWhileNeighboursChange) {
  int kept = 0;
  // Walks the rule table itself, so a member added there with keep_stored is tested without
  // touching this code.
  for (const auto& entry : settings::put_rules()) {
    if (entry.rule != settings::PutRule::keep_stored) continue;
    ++kept;
    const json::json_pointer ptr{std::string(entry.pointer)};
    // Splits a pointer of two parts: "/account/os_username" gives the group "account" here and the
    // member "os_username" from ptr.back().
    const std::string top = ptr.parent_pointer().back();
    SCOPED_TRACE(std::string(entry.pointer));

    StoreUnderTest t;
    // set_value is the server's own way to write, which the PUT rules do not hold back.
    t.store.set_value(ptr, "server-written");
    json group = t.store.current()[top];
    const std::string neighbour = free_text_member(group, top);
    // Without a free neighbour the test could not tell a kept member from a PUT that was ignored
    // as a whole.
    ASSERT_FALSE(neighbour.empty());
    group[ptr.back()] = "sent-by-a-page";
    group[neighbour] = "neighbour-changed";
    ASSERT_EQ(t.store.apply({{top, group}}), "");
    EXPECT_EQ(t.store.current()[ptr], "server-written");
    EXPECT_EQ(t.store.current()[top][neighbour], "neighbour-changed");

    // A group sent without the member keeps it too, and so does the file on disk.
    group.erase(ptr.back());
    ASSERT_EQ(t.store.apply({{top, group}}), "");
    // A second store on the same files and vault shows what was really saved, not what the first
    // holds in memory.
    SettingsStore reopened(t.folder.path() / "settings.json", t.vault, t.folder.path() / "library");
    EXPECT_EQ(reopened.current()[ptr], "server-written");
    EXPECT_EQ(reopened.current()[top][neighbour], "neighbour-changed");
  }
  // A floor on the count, since a loop that finds no rules would pass without checking anything.
  EXPECT_GE(kept, 5);
}

// Here the server has written nothing yet. The default must still win over the page's value, or a
// page could choose these ids before the server does.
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
    // Assigning through the pointer creates the objects on the way, so the PUT holds the refused
    // key and nothing else.
    partial[json::json_pointer(std::string(entry.pointer))] = 8080;
    const json before = t.store.current();
    const std::string error = t.store.apply(partial);
    EXPECT_TRUE(plain_detail(error)) << error;
    EXPECT_EQ(t.store.current(), before);
    // Neither opening the store nor a refused PUT may create the file.
    EXPECT_FALSE(fs::exists(t.folder.path() / "settings.json"));
  }
  EXPECT_GE(refused, 1);
}

// A colour is "#" and 3, 4, 6 or 8 hex digits in either case, and nothing around them. One space
// at the end of "#00d5ff " is enough to fail, and so is any further CSS after a valid colour.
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
  // Texts of the wrong form as well as values that are no text at all.
  const json bad_values[] = {"url(http://127.0.0.1:9/pixel)", "#12345", 12, nullptr, json::array()};
  for (const auto& bad : bad_values) {
    SCOPED_TRACE(bad.dump());
    StoreUnderTest t;
    json theme = t.store.current()["theme"];
    theme["primary"] = "#112233";
    theme["bg"] = bad;
    const std::string error = t.store.apply({{"theme", theme}});
    EXPECT_TRUE(plain_detail(error)) << error;
    // The valid "#112233" sent beside the bad colour must not be stored either; "#00d5ff" is the
    // default.
    EXPECT_EQ(t.store.current()["theme"]["primary"], "#00d5ff");
  }
  StoreUnderTest t;
  // A theme sent in part changes just the members it names: `surface` keeps its default, and
  // "#AbC" is stored in the case it was sent in.
  ASSERT_EQ(t.store.apply({{"theme", {{"primary", "#AbC"}, {"text", "#11223344"}}}}), "");
  EXPECT_EQ(t.store.current()["theme"]["primary"], "#AbC");
  EXPECT_EQ(t.store.current()["theme"]["surface"], "#18181b");
}

TEST(SettingsPutRules, UnknownKeyDetailHoldsNoQuoteOrBackslash) {
  StoreUnderTest t;
  // The key is we"ird\key. A detail that quoted it as sent would carry both characters into the
  // answer.
  const std::string error = t.store.apply({{"we\"ird\\key", 1}});
  EXPECT_TRUE(plain_detail(error)) << error;
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// Every group as a page reads it and sends it back whole passes the form check; so do values
// of a wrong type and the entries a map may gain. A list or an object where the record holds
// none is refused with the place named.
TEST(SettingsForm, ListsAndObjectsOnlyWhereTheRecordHasThem) {
  StoreUnderTest t;
  const json record = t.store.masked();
  for (auto it = record.begin(); it != record.end(); ++it) {
    EXPECT_EQ(settings::form_problem(it.key(), *it), "") << it.key();
  }
  struct Case {
    const char* key;
    json group;
    const char* problem;  // "" when the group passes
  };
  // In this brace form a list made up of pairs that each begin with a text becomes an object, and
  // other lists become arrays: {"a", 1} is the array ["a", 1], while {{"a", 1}} is the object
  // {"a": 1}. The place named in a problem counts from 0, so in {"a", {"b"}} the inner list is at
  // 1. A wrong plain type, such as "4" for a count, passes: only lists and objects are judged
  // here.
  const Case cases[] = {
      {"performance", {{"worker_count", "4"}, {"visual_quality", nullptr}}, ""},
      {"library", {{"type_folders", {{"model", "models"}}}, {"known_contexts", {"a", 1}}}, ""},
      {"classification", {{"keyword_rules", {{"manual", {"handbook"}}}}, {"extra", 2}}, ""},
      {"archivist", {{"enabled", true}, {"note", "an unknown plain member"}}, ""},
      {"library",
       {{"a", {{"b", 1}}}},
       "The settings value library/a cannot be a list or an object."},
      {"archivist",
       {{"system_prompt", {"x"}}},
       "The settings value archivist/system_prompt cannot be a list or an object."},
      {"library",
       {{"known_contexts", {{"a", 1}}}},
       "The settings value library/known_contexts must be a list."},
      {"library",
       {{"known_contexts", {"a", {"b"}}}},
       "The settings value library/known_contexts/1 cannot be a list or an object."},
      {"library",
       {{"type_folders", {"documents"}}},
       "The settings value library/type_folders must be an object."},
      {"library",
       {{"type_folders", {{"model", {{"a", 1}}}}}},
       "The settings value library/type_folders/model cannot be a list or an object."},
      {"classification",
       {{"keyword_rules", {{"manual", {"a", {"b"}}}}}},
       "The settings value classification/keyword_rules/manual/1 cannot be a list or an object."},
      {"classification",
       {{"category_weights", {{"legal", {1}}}}},
       "The settings value classification/category_weights/legal cannot be a list or an object."},
      {"meaning_feedback",
       {{"extra", json::object()}},
       "The settings value meaning_feedback/extra cannot be a list or an object."},
      {"categories",
       {"a", {"b"}},
       "The settings value categories/1 cannot be a list or an object."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(settings::form_problem(c.key, c.group), c.problem) << c.group.dump();
  }
}

TEST(SettingsRecordBound, AChangeThatWouldMakeTheRecordTooLargeStoresNothing) {
  StoreUnderTest t;
  ASSERT_EQ(t.store.apply({{"archivist", {{"system_prompt", "Be brief."}}}}), "");
  // The file's text is compared, not just the record, so a write that happened before the refusal
  // would show up.
  const std::string before = content::testing::read_file(t.folder.path() / "settings.json");
  const std::string error = t.store.apply(
      {{"archivist", {{"system_prompt", std::string(settings::kMaxRecordBytes, 'x')}}}});
  EXPECT_TRUE(plain_detail(error)) << error;
  EXPECT_NE(error.find("1 MiB"), std::string::npos) << error;
  EXPECT_EQ(t.store.current()["archivist"]["system_prompt"], "Be brief.");
  EXPECT_EQ(content::testing::read_file(t.folder.path() / "settings.json"), before);
  // set_value throws where apply() would return a text, and it too must leave the file as it was.
  EXPECT_THROW(t.store.set_value("/library/known_contexts"_json_pointer,
                                 json::array({std::string(settings::kMaxRecordBytes, 'y')})),
               settings::RecordTooLarge);
  EXPECT_EQ(content::testing::read_file(t.folder.path() / "settings.json"), before);
}

// A settings file the server cannot read is kept whole beside the earlier ones and the record
// starts from its defaults; the next save writes a fresh file.
TEST(SettingsFile, AnUnreadableFileIsKeptAsideWhole) {
  // 200 lists inside one another: valid JSON, but nested too deeply to be accepted.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  const std::string large =
      R"({"archivist":{"system_prompt":")" + std::string(settings::kMaxRecordBytes, 'x') + "\"}}";
  // Four ways to be unreadable: nested too deeply, too large, a list instead of an object, and cut
  // off in the middle.
  const std::string files[] = {"{\"library\":" + deep + "}", large, "[1,2]", "{\"cut"};
  for (const auto& text : files) {
    content::testing::TempDir folder;
    const fs::path file = folder.path() / "settings.json";
    // With the first name already taken, the new file has to go to "settings.json.damaged-2" and
    // the older one must survive.
    content::testing::write_file(folder.path() / "settings.json.damaged", "an earlier one");
    content::testing::write_file(file, text);
    Vault vault(folder.path() / "vault.json");
    SettingsStore store(file, vault, folder.path() / "library");
    // A store on a file that does not exist shows the defaults to compare with.
    EXPECT_EQ(store.current(), SettingsStore(folder.path() / "none.json", vault, "").current());
    // The bad file is moved rather than copied, so nothing is left under the usual name until the
    // next save.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(content::testing::read_file(folder.path() / "settings.json.damaged"),
              "an earlier one");
    EXPECT_EQ(content::testing::read_file(folder.path() / "settings.json.damaged-2"), text);
    ASSERT_EQ(store.apply({{"archivist", {{"system_prompt", "Fresh."}}}}), "");
    // The first save after the fresh start must not touch the file set aside.
    EXPECT_EQ(content::testing::read_file(folder.path() / "settings.json.damaged-2"), text);
  }
}

}  // namespace
}  // namespace velmora
