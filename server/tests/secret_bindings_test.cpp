// Which key a reader gets: one key per cloud vendor, and an edge key bound to its address's origin.
#include "secret_bindings.hpp"
#include "settings_store.hpp"
#include "vault.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace velmora {
namespace {
using nlohmann::json;
namespace fs = std::filesystem;

class StoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("velmora-bindings-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    vault_ = std::make_unique<Vault>(dir_ / "vault.json");
    store_ = std::make_unique<SettingsStore>(dir_ / "settings.json", *vault_, dir_ / "library");
  }
  void TearDown() override {
    store_.reset();
    vault_.reset();
    fs::remove_all(dir_);
  }
  // A PUT of the `ai` group as the page sends it: the group as last read with changes merged in.
  void put_ai(const json& changes) {
    json group = store_->masked()["ai"];
    group.update(changes);
    ASSERT_EQ(store_->apply({{"ai", group}}), "");
  }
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
    const char* answer_key;
    const char *claude, *openai;
  };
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
    ASSERT_EQ(
        store_->apply({{"ai", {{"cloud_provider", "claude"}, {"cloud_api_key", "sk-claude"}}}}),
        "");
    ASSERT_EQ(store_->apply({{"ai", {{"cloud_provider", "openai"}, {"cloud_api_key", ""}}}}), "");
    put_ai({{"cloud_provider", "claude"}});
    put_ai(c.put);
    EXPECT_EQ(store_->current()["ai"]["cloud_api_key"], c.answer_key) << c.name;
    EXPECT_EQ(store_->masked()["ai"]["cloud_api_key"],
              std::string(c.answer_key).empty() ? "" : "***")
        << c.name;
    EXPECT_EQ(key_of("claude"), c.claude) << c.name;
    EXPECT_EQ(key_of("openai"), c.openai) << c.name;
    EXPECT_FALSE(store_->masked()["ai"].contains("cloud_api_keys")) << c.name;
  }
  // Going back to a vendor brings its own key back, never the other's.
  put_ai({{"cloud_provider", "openai"}, {"cloud_api_key", "sk-openai"}});
  put_ai({{"cloud_provider", "claude"}});
  EXPECT_EQ(store_->current()["ai"]["cloud_api_key"], "sk-claude");
  put_ai({{"cloud_provider", "gemini"}});
  EXPECT_EQ(store_->current()["ai"]["cloud_api_key"], "");
}

TEST_F(StoreFixture, EdgeKeyFollowsTheOriginItWasSavedWith) {
  const std::string home = "http://localhost:1234/v1";
  struct Case {
    const char* name;
    json put;  // over the key "edge-1" saved with `home`
    const char* answer_key;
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
    ASSERT_EQ(store_->apply({{"ai", {{"edge_base_url", home}, {"edge_api_key", "edge-1"}}}}), "");
    put_ai(c.put);
    const json stored = store_->stored_group("ai");
    EXPECT_EQ(store_->current()["ai"]["edge_api_key"], c.answer_key) << c.name;
    EXPECT_EQ(settings::edge_key_for_base(stored, home), c.for_home) << c.name;
    EXPECT_EQ(settings::edge_key_for_base(stored, lan), c.for_lan) << c.name;
  }
  // Moving back to the address the key was saved with shows it again.
  ASSERT_EQ(store_->apply({{"ai", {{"edge_base_url", home}, {"edge_api_key", "edge-1"}}}}), "");
  put_ai({{"edge_base_url", lan}});
  put_ai({{"edge_base_url", home}});
  EXPECT_EQ(store_->current()["ai"]["edge_api_key"], "edge-1");
}

TEST_F(StoreFixture, KeysOfAnOlderRecordStayWithTheirOwner) {
  // Written before vendors kept their own keys: the one key belongs to the stored vendor and the
  // edge key to the stored edge address.
  ASSERT_EQ(store_->apply({{"ai", {{"cloud_provider", "mistral"}}}}), "");
  const json legacy = {{"cloud_provider", "mistral"},
                       {"cloud_api_key", "sk-m"},
                       {"edge_base_url", "http://10.0.0.2:8000/v1"},
                       {"edge_api_key", "e"}};
  EXPECT_EQ(settings::cloud_key_of(legacy, "mistral"), "sk-m");
  EXPECT_EQ(settings::cloud_key_of(legacy, "claude"), "");
  EXPECT_EQ(settings::edge_key_for_base(legacy, "http://10.0.0.2:8000/other"), "e");
  EXPECT_EQ(settings::edge_key_for_base(legacy, "http://10.0.0.3:8000/v1"), "");
}

TEST(UrlOrigin, Forms) {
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
