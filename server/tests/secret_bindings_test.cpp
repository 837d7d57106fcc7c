// Which key a reader gets: one key per cloud vendor, and an edge key bound to its address's origin.
#include "settings/secret_bindings.hpp"
#include "settings/settings_store.hpp"
#include "vault/vault.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace velmora {
namespace {
using nlohmann::json;
namespace fs = std::filesystem;

// Gives each test a store on an empty folder of its own. The vault is built before the store
// because the store's constructor takes it, and both live in pointers so that TearDown can end
// them in a chosen order before the folder goes.
class StoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time in separate
    // processes out of each other's folder.
    dir_ = fs::temp_directory_path() /
           ("velmora-bindings-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids come round again, so a folder left by a broken run may have this very name; its
    // settings and vault would otherwise be loaded here.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    vault_ = std::make_unique<Vault>(dir_ / "vault.json");
    store_ = std::make_unique<SettingsStore>(dir_ / "settings.json", *vault_, dir_ / "library");
  }
  void TearDown() override {
    // The store goes before the vault it was built on, and both before their files.
    store_.reset();
    vault_.reset();
    fs::remove_all(dir_);
  }
  // A PUT of the `ai` group as the page sends it: the group as last read with changes merged in.
  void put_ai(const json& changes) {
    // In the masked group a saved cloud key reads "***" and a missing one "", so changes that name
    // no key send back whichever of the two the page last saw. The merge is shallow: a changed
    // member replaces the old one whole.
    json group = store_->masked()["ai"];
    group.update(changes);
    // ASSERT_EQ needs a void function, and a failure here ends only this helper; the calling test
    // runs on.
    ASSERT_EQ(store_->apply({{"ai", group}}), "");
  }
  // Asks the stored group rather than current(), which shows just the active vendor's key, so the
  // key of a vendor that is not active can be checked too.
  std::string key_of(const char* vendor) {
    return settings::cloud_key_of(store_->stored_group("ai"), vendor);
  }

  fs::path dir_;
  std::unique_ptr<Vault> vault_;
  std::unique_ptr<SettingsStore> store_;
};

TEST_F(StoreFixture, EachCloudVendorKeepsItsOwnKey) {
  struct Case {
    const char* name;
    json put;  // over claude active with key "sk-claude"
    // The key current() shows for whichever vendor is active after the PUT; the two below are what
    // the store holds for each vendor, active or not.
    const char* answer_key;
    const char *claude, *openai;
  };
  // An empty key means two things: with the vendor unchanged it clears that vendor's key, with a
  // new vendor it changes nothing. The row that saves a key for openai has to stay last, since the
  // steps before each PUT would not clear it and the other rows expect openai to have none.
  const std::vector<Case> cases = {
      {"same vendor, mask keeps", {{"cloud_api_key", "***"}}, "sk-claude", "sk-claude", ""},
      {"same vendor, empty clears", {{"cloud_api_key", ""}}, "", "", ""},
      {"same vendor, text replaces", {{"cloud_api_key", "sk-new"}}, "sk-new", "sk-new", ""},
      {"set active keeps the mask",
       {{"cloud_provider", "openai"}, {"cloud_api_key", "***"}},
       "",
       "sk-claude",
       ""},
      {"new vendor, empty changes nothing",
       {{"cloud_provider", "openai"}, {"cloud_api_key", ""}},
       "",
       "sk-claude",
       ""},
      {"new vendor, text is its key",
       {{"cloud_provider", "openai"}, {"cloud_api_key", "sk-openai"}},
       "sk-openai",
       "sk-claude",
       "sk-openai"},
  };
  for (const auto& c : cases) {
    // Sends a partial group with the key in clear, which restores claude's key after a row that
    // cleared or replaced it.
    ASSERT_EQ(
        store_->apply({{"ai", {{"cloud_provider", "claude"}, {"cloud_api_key", "sk-claude"}}}}),
        "");
    // Goes to openai and back before each row, so claude's key has already lived through a change
    // of vendor when the row's PUT arrives.
    ASSERT_EQ(store_->apply({{"ai", {{"cloud_provider", "openai"}, {"cloud_api_key", ""}}}}), "");
    put_ai({{"cloud_provider", "claude"}});
    put_ai(c.put);
    EXPECT_EQ(store_->current()["ai"]["cloud_api_key"], c.answer_key) << c.name;
    // The page may learn that a key exists but never its text: a mask for a key, an empty text for
    // none.
    EXPECT_EQ(store_->masked()["ai"]["cloud_api_key"],
              std::string(c.answer_key).empty() ? "" : "***")
        << c.name;
    EXPECT_EQ(key_of("claude"), c.claude) << c.name;
    EXPECT_EQ(key_of("openai"), c.openai) << c.name;
    // The page gets the one masked key of the active vendor and no member listing the keys of the
    // others.
    EXPECT_FALSE(store_->masked()["ai"].contains("cloud_api_keys")) << c.name;
  }
  // Going back to a vendor brings its own key back, never the other's.
  put_ai({{"cloud_provider", "openai"}, {"cloud_api_key", "sk-openai"}});
  // The mask of openai's key travels with this change of vendor. It must neither be stored as
  // claude's key nor carry openai's key over.
  put_ai({{"cloud_provider", "claude"}});
  EXPECT_EQ(store_->current()["ai"]["cloud_api_key"], "sk-claude");
  // No key was ever saved for gemini, so the mask of claude's key sent along must come out as no
  // key at all.
  put_ai({{"cloud_provider", "gemini"}});
  EXPECT_EQ(store_->current()["ai"]["cloud_api_key"], "");
}

// There is one edge key, tied to scheme, host and port. Another origin hides it without deleting
// it, and a new key saved with another origin takes its place.
TEST_F(StoreFixture, EdgeKeyFollowsTheOriginItWasSavedWith) {
  const std::string home = "http://localhost:1234/v1";
  struct Case {
    const char* name;
    json put;  // over the key "edge-1" saved with `home`
    const char* answer_key;
    // What a lookup by address gives for each of the two, whichever one is active.
    const char *for_home, *for_lan;
  };
  const std::string lan = "http://192.168.1.5:1234/v1";
  const std::vector<Case> cases = {
      {"same address, mask", {{"edge_api_key", "***"}}, "edge-1", "edge-1", ""},
      {"same address, empty keeps", {{"edge_api_key", ""}}, "edge-1", "edge-1", ""},
      {"other address, mask", {{"edge_base_url", lan}, {"edge_api_key", "***"}}, "", "edge-1", ""},
      {"other address, empty", {{"edge_base_url", lan}, {"edge_api_key", ""}}, "", "edge-1", ""},
      {"other address, new key",
       {{"edge_base_url", lan}, {"edge_api_key", "edge-2"}},
       "edge-2",
       "",
       "edge-2"},
      {"same origin, other path and case",
       {{"edge_base_url", "http://LOCALHOST:1234/api"}},
       "edge-1",
       "edge-1",
       ""},
      {"same host, https", {{"edge_base_url", "https://localhost:1234/v1"}}, "", "edge-1", ""},
      {"same host, other port", {{"edge_base_url", "http://localhost:1235/v1"}}, "", "edge-1", ""},
  };
  for (const auto& c : cases) {
    // Address and key are sent together, which ties the key to `home` again even after a row that
    // moved it.
    ASSERT_EQ(store_->apply({{"ai", {{"edge_base_url", home}, {"edge_api_key", "edge-1"}}}}), "");
    put_ai(c.put);
    const json stored = store_->stored_group("ai");
    EXPECT_EQ(store_->current()["ai"]["edge_api_key"], c.answer_key) << c.name;
    EXPECT_EQ(settings::edge_key_for_base(stored, home), c.for_home) << c.name;
    EXPECT_EQ(settings::edge_key_for_base(stored, lan), c.for_lan) << c.name;
  }
  // Moving back to the address the key was saved with shows it again.
  ASSERT_EQ(store_->apply({{"ai", {{"edge_base_url", home}, {"edge_api_key", "edge-1"}}}}), "");
  // Neither of these two steps names a key, so what shows up at the end is the one kept in the
  // store.
  put_ai({{"edge_base_url", lan}});
  put_ai({{"edge_base_url", home}});
  EXPECT_EQ(store_->current()["ai"]["edge_api_key"], "edge-1");
}

TEST_F(StoreFixture, KeysOfAnOlderRecordStayWithTheirOwner) {
  // Written before vendors kept their own keys: the one key belongs to the stored vendor and the
  // edge key to the stored edge address.
  ASSERT_EQ(store_->apply({{"ai", {{"cloud_provider", "mistral"}}}}), "");
  // Handed straight to the lookups, without passing through the store, so the old form is read
  // exactly as written.
  const json legacy = {{"cloud_provider", "mistral"},
                       {"cloud_api_key", "sk-m"},
                       {"edge_base_url", "http://10.0.0.2:8000/v1"},
                       {"edge_api_key", "e"}};
  EXPECT_EQ(settings::cloud_key_of(legacy, "mistral"), "sk-m");
  EXPECT_EQ(settings::cloud_key_of(legacy, "claude"), "");
  // Only the path differs, so the origin and with it the key still match; one digit more in the
  // host, as in the next check, and there is no key.
  EXPECT_EQ(settings::edge_key_for_base(legacy, "http://10.0.0.2:8000/other"), "e");
  EXPECT_EQ(settings::edge_key_for_base(legacy, "http://10.0.0.3:8000/v1"), "");
}

TEST_F(StoreFixture, AccountPutTakesOnlyTheNameAndThePolicy) {
  // These members are written by set_values, the server's own way in, and a PUT must leave them as
  // they are.
  const json server_set = {{"local_account_id", "local-abc"},
                           {"os_account_bound", true},
                           {"os_username", "ada"},
                           {"os_user_domain", ""},
                           {"os_user_sid", "1000"},
                           {"external_provider", "google"},
                           {"external_email", "ada@example.com"},
                           {"external_status", "linked"}};
  std::vector<std::pair<json::json_pointer, json>> values;
  for (auto it = server_set.begin(); it != server_set.end(); ++it) {
    values.emplace_back(json::json_pointer("/account/" + it.key()), it.value());
  }
  store_->set_values(values);
  // The first eight members belong to the server; the last two are the ones a page may change.
  json forged = {{"local_account_id", "local-forged"},
                 {"os_account_bound", false},
                 {"os_username", "root"},
                 {"os_user_domain", "EVIL"},
                 {"os_user_sid", "0"},
                 {"external_provider", "dropbox"},
                 {"external_email", "eve@example.com"},
                 {"external_status", "linked"},
                 {"local_display_name", "Ada L."},
                 {"trust_policy", "external_second_factor"}};
  // The PUT succeeds: the server's members are dropped silently, so a page can send back the whole
  // group it read.
  ASSERT_EQ(store_->apply({{"account", forged}}), "");
  const json account = store_->current()["account"];
  for (auto it = server_set.begin(); it != server_set.end(); ++it)
    EXPECT_EQ(account[it.key()], it.value()) << it.key();
  EXPECT_EQ(account["local_display_name"], "Ada L.");
  EXPECT_EQ(account["trust_policy"], "external_second_factor");

  std::string two_hundred;
  // The limit counts characters, not bytes: these 400 bytes pass as 200 characters, and a single
  // "x" more is refused.
  for (int i = 0; i < 200; ++i) two_hundred += "\xc3\xa9";  // 200 characters, 400 bytes
  struct Case {
    const char* name;
    json account;
    bool stored;
  };
  const std::vector<Case> cases = {
      {"200 characters", {{"local_display_name", two_hundred}}, true},
      {"201 characters", {{"local_display_name", two_hundred + "x"}}, false},
      {"name of the wrong type", {{"local_display_name", 5}}, false},
      {"local first", {{"trust_policy", "local_first"}}, true},
      {"external for remote", {{"trust_policy", "external_required_for_remote"}}, true},
      {"unknown policy", {{"trust_policy", "trust_everyone"}}, false},
      {"empty policy", {{"trust_policy", ""}}, false},
  };
  for (const auto& c : cases) {
    // Read again for each row because accepted rows stay in the store; a refused one must leave
    // everything as it was just before.
    const json before = store_->current();
    const std::string error = store_->apply({{"account", c.account}});
    EXPECT_EQ(error.empty(), c.stored) << c.name << ": " << error;
    if (!c.stored) {
      EXPECT_EQ(store_->current(), before) << c.name;
    }
  }
}

TEST_F(StoreFixture, GroupsWithEndpointsOfTheirOwnAndBadAddressesAreRefused) {
  // Puts a secret in place first, so that a PUT which got through would visibly overwrite it.
  store_->set_value(json::json_pointer("/authenticators/totp_secret"), "JBSWY3DP");
  const json before = store_->current();
  // The first two groups cannot be changed through apply() at all; the others are refused for a
  // single bad value.
  const std::vector<std::pair<const char*, json>> refused = {
      {"authenticators", {{"authenticators", {{"totp_enabled", true}, {"totp_secret", "AAAA"}}}}},
      {"connectors", {{"connectors", {{"google", {{"client_id", "x"}}}}}}},
      {"unknown vendor", {{"ai", {{"cloud_provider", "watson"}}}}},
      {"file address", {{"ai", {{"edge_base_url", "file:///etc/passwd"}}}}},
      {"ftp address", {{"ai", {{"local_base_url", "ftp://127.0.0.1/"}}}}},
      {"user information", {{"ai", {{"edge_base_url", "http://me:pw@10.0.0.2/v1"}}}}},
  };
  for (const auto& [name, body] : refused) {
    EXPECT_FALSE(store_->apply(body).empty()) << name;
    EXPECT_EQ(store_->current(), before) << name;
  }
  // An empty edge address is allowed, and so is plain http to this machine.
  EXPECT_EQ(store_->apply(
                {{"ai", {{"edge_base_url", ""}, {"local_base_url", "http://127.0.0.1:11434"}}}}),
            "");
}

TEST(UrlOrigin, Forms) {
  // Scheme and host come out in lower case, the path is dropped and a missing port is filled in:
  // 80 for http, 443 for https. Other schemes, user information, no scheme, or a port that is not
  // a number up to 65535 give "", which stands for no origin.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"http://localhost:1234/v1", "http://localhost:1234"},
      {"HTTP://LocalHost:1234", "http://localhost:1234"},
      {"https://api.example.com/v1", "https://api.example.com:443"},
      {"http://[::1]:11434", "http://[::1]:11434"},
      {"http://example.com", "http://example.com:80"},
      {"file:///etc/passwd", ""},
      {"ftp://host/x", ""},
      {"http://user:pw@host/", ""},
      {"localhost:1234", ""},
      {"http://host:99999/", ""},
      {"http://host:12ab/", ""},
      {"", ""}};
  for (const auto& [url, origin] : cases) EXPECT_EQ(settings::url_origin(url), origin) << url;
}

}  // namespace
}  // namespace velmora
