#include "peers/model_peers.hpp"
#include "peers/outbound_http.hpp"

#include "fake_peer.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace velmora {
namespace {
using nlohmann::json;
using test::FakePeer;

OutboundRequest request_to(std::string url) {
  OutboundRequest request;
  request.url = std::move(url);
  return request;
}

void answer_json(httplib::Response& res, const json& body) {
  res.set_content(body.dump(), "application/json");
}

class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
    ::setenv(name_.c_str(), value.c_str(), 1);
  }
  ~ScopedEnv() { ::unsetenv(name_.c_str()); }

 private:
  std::string name_;
};

TEST(OutboundUrl, ParsesOrRefuses) {
  struct Case {
    const char* url;
    bool ok;
    const char* host;
    int port;
    const char* target;
  };
  const Case cases[] = {
      {"http://127.0.0.1:11434", true, "127.0.0.1", 11434, "/"},
      {"https://api.example.com/v1/chat?x=1", true, "api.example.com", 443, "/v1/chat?x=1"},
      {"HTTP://localhost/v1#frag", true, "localhost", 80, "/v1"},
      {"http://[::1]:8080/x", true, "::1", 8080, "/x"},
      {"http://host?q", true, "host", 80, "/?q"},
      {"ftp://host/file", false, "", 0, ""},
      {"file:///etc/passwd", false, "", 0, ""},
      {"http://user:pass@host/", false, "", 0, ""},
      {"http://evil@127.0.0.1/", false, "", 0, ""},
      {"http://host:99999/", false, "", 0, ""},
      {"http://host:/", false, "", 0, ""},
      {"http://host:12ab/", false, "", 0, ""},
      {"http:///path", false, "", 0, ""},
      {"host:8080", false, "", 0, ""},
      {"http://ho st/", false, "", 0, ""},
      {"http://host/\r\nX: y", false, "", 0, ""},
  };
  for (const auto& c : cases) {
    const OutboundUrl url = parse_outbound_url(c.url);
    EXPECT_EQ(url.error.empty(), c.ok) << c.url << ": " << url.error;
    if (!c.ok) continue;
    EXPECT_EQ(url.host, c.host) << c.url;
    EXPECT_EQ(url.port, c.port) << c.url;
    EXPECT_EQ(url.target, c.target) << c.url;
  }
}

TEST(PeerBase, LoopbackOverrideKeepsPathOtherValuesIgnored) {
  struct Case {
    const char* env;
    const char* official;
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, "https://api.openai.com/v1", "https://api.openai.com/v1"},
      {"http://127.0.0.1:5001", "https://api.openai.com/v1", "http://127.0.0.1:5001/v1"},
      {"http://127.0.0.1:5001/", "https://api.anthropic.com", "http://127.0.0.1:5001"},
      {"http://127.0.0.1:5001", "https://generativelanguage.googleapis.com/v1beta",
       "http://127.0.0.1:5001/v1beta"},
      {"https://evil.example.com", "https://api.openai.com/v1", "https://api.openai.com/v1"},
      {"http://10.0.0.5:5001", "https://api.openai.com/v1", "https://api.openai.com/v1"},
      {"http://127.0.0.1:5001/other", "https://api.openai.com/v1", "https://api.openai.com/v1"},
      {"http://127.0.0.1:abc", "https://api.openai.com/v1", "https://api.openai.com/v1"},
  };
  for (const auto& c : cases) {
    std::optional<ScopedEnv> env;
    if (c.env != nullptr) env.emplace("VELMORA_ENDPOINT_OPENAI", c.env);
    EXPECT_EQ(peer_base("openai", c.official), c.expected) << (c.env ? c.env : "(unset)");
  }
}

TEST(SendOutbound, RefusesRedirectsAndCapsAnswers) {
  FakePeer peer;
  peer.get("/moved", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "http://127.0.0.1:1/elsewhere");
  });
  peer.get("/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(5000, 'x'), "text/plain");
  });
  peer.post("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.body, "application/json");
  });
  peer.start();

  const OutboundResponse moved = send_outbound(request_to(peer.base() + "/moved"));
  EXPECT_FALSE(moved.error.empty());
  EXPECT_EQ(moved.status, 302);
  EXPECT_EQ(peer.seen().size(), 1u) << "the redirect must not be followed";

  OutboundRequest big_request = request_to(peer.base() + "/big");
  big_request.max_bytes = 1000;
  const OutboundResponse big = send_outbound(big_request);
  EXPECT_FALSE(big.error.empty());
  EXPECT_TRUE(big.body.empty());

  big_request.max_bytes = 5000;
  const OutboundResponse fits = send_outbound(big_request);
  EXPECT_TRUE(fits.error.empty()) << fits.error;
  EXPECT_EQ(fits.body.size(), 5000u);

  OutboundRequest echo_request = request_to(peer.base() + "/echo");
  echo_request.method = "POST";
  echo_request.body = R"({"a":1})";
  const OutboundResponse echo = send_outbound(echo_request);
  EXPECT_TRUE(echo.error.empty()) << echo.error;
  EXPECT_EQ(echo.status, 200);
  EXPECT_EQ(echo.body, R"({"a":1})");
  EXPECT_EQ(peer.seen().back().header("Content-Type"), "application/json");
}

TEST(SendOutbound, RefusedAddressesSendNothing) {
  FakePeer peer;
  peer.get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{}", "application/json");
  });
  peer.start();
  const std::string port = std::to_string(peer.port());
  for (const std::string& url :
       {"http://user:pw@127.0.0.1:" + port + "/", "ftp://127.0.0.1:" + port + "/",
        "gopher://127.0.0.1:" + port + "/"}) {
    const OutboundResponse r = send_outbound(request_to(url));
    EXPECT_FALSE(r.error.empty()) << url;
  }
  EXPECT_TRUE(peer.seen().empty());
}

TEST(SendOutbound, SlowAnswerTimesOut) {
  FakePeer peer;
  peer.get("/slow", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    res.set_content("late", "text/plain");
  });
  peer.start();
  const auto began = std::chrono::steady_clock::now();
  OutboundRequest request = request_to(peer.base() + "/slow");
  request.read_timeout = std::chrono::milliseconds(200);
  const OutboundResponse r = send_outbound(request);
  const auto took = std::chrono::steady_clock::now() - began;
  EXPECT_FALSE(r.error.empty());
  EXPECT_LT(took, std::chrono::milliseconds(1200));
}

TEST(SendOutbound, NothingListeningIsAnError) {
  FakePeer peer;
  peer.start();
  const std::string base = peer.base();
  peer.stop();
  OutboundRequest request = request_to(base + "/");
  request.connect_timeout = std::chrono::milliseconds(500);
  const OutboundResponse r = send_outbound(request);
  EXPECT_FALSE(r.error.empty());
}

json ai_group(const std::string& local_base, const std::string& edge_base) {
  return {{"cloud_provider", "claude"},
          {"cloud_api_key", ""},
          {"cloud_model", ""},
          {"local_provider", "ollama"},
          {"local_model", "llama3.2"},
          {"local_base_url", local_base},
          {"edge_provider", "openai_compatible"},
          {"edge_model", "edge-model"},
          {"edge_base_url", edge_base},
          {"edge_api_key", ""},
          {"preference", "local_only"}};
}

const std::vector<ChatMessage> kMessages = {
    {"user", "first"}, {"assistant", "reply"}, {"user", "second"}};
constexpr std::chrono::milliseconds kTimeout{5000};

TEST(ChatWithModel, LocalSendsOllamaShape) {
  FakePeer peer;
  peer.post("/api/chat", [](const httplib::Request&, httplib::Response& res) {
    answer_json(res, {{"model", "llama3.2"},
                      {"message", {{"role", "assistant"}, {"content", "local says hi"}}},
                      {"done", true}});
  });
  peer.start();
  const ChatOutcome out =
      chat_with_model(ModelKind::local, ai_group(peer.base() + "/", "http://127.0.0.1:1/v1"),
                      "system text", kMessages, kTimeout);
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_EQ(out.text, "local says hi");
  const auto seen = peer.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/api/chat");
  const json body = json::parse(seen[0].body);
  EXPECT_EQ(body["model"], "llama3.2");
  EXPECT_EQ(body["stream"], false);
  ASSERT_EQ(body["messages"].size(), 4u);
  EXPECT_EQ(body["messages"][0], json({{"role", "system"}, {"content", "system text"}}));
  EXPECT_EQ(body["messages"][3], json({{"role", "user"}, {"content", "second"}}));
  EXPECT_TRUE(seen[0].header("Authorization").empty());
}

TEST(ChatWithModel, EdgeKeyGoesOnlyToItsOwnAddress) {
  FakePeer peer;
  peer.post("/v1/chat/completions", [](const httplib::Request&, httplib::Response& res) {
    answer_json(
        res, {{"choices", {{{"message", {{"role", "assistant"}, {"content", "edge answer"}}}}}}});
  });
  peer.start();
  json ai = ai_group("http://127.0.0.1:1", peer.base() + "/v1");
  ai["edge_api_key"] = "edge-secret";
  const ChatOutcome out = chat_with_model(ModelKind::edge, ai, "sys", kMessages, kTimeout);
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_EQ(out.text, "edge answer");
  ASSERT_EQ(peer.seen().size(), 1u);
  EXPECT_EQ(peer.seen()[0].header("Authorization"), "Bearer edge-secret");
  const json body = json::parse(peer.seen()[0].body);
  EXPECT_EQ(body["model"], "edge-model");
  EXPECT_EQ(body["messages"][0]["role"], "system");

  EXPECT_EQ(edge_key_for(ai, peer.base() + "/v1/"), "edge-secret");
  EXPECT_EQ(edge_key_for(ai, "http://127.0.0.1:9/v1"), "");
  ai["edge_api_key"] = "***";
  EXPECT_EQ(edge_key_for(ai, peer.base() + "/v1"), "");

  ai["edge_api_key"] = "";
  ASSERT_TRUE(chat_with_model(ModelKind::edge, ai, "sys", kMessages, kTimeout).ok);
  EXPECT_TRUE(peer.seen().back().header("Authorization").empty());
}

TEST(ChatWithModel, FailuresAreErrorsNotAnswers) {
  FakePeer peer;
  peer.post("/redirect/api/chat", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 307;
    res.set_header("Location", "/ok/api/chat");
  });
  peer.post("/ok/api/chat", [](const httplib::Request&, httplib::Response& res) {
    answer_json(res, {{"message", {{"content", "should not be reached"}}}});
  });
  peer.post("/broken/api/chat", [](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    answer_json(res, {{"error", "model not found"}});
  });
  peer.post("/empty/api/chat", [](const httplib::Request&, httplib::Response& res) {
    answer_json(res, {{"message", {{"content", ""}}}});
  });
  peer.post("/text/api/chat", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html>", "text/html");
  });
  peer.post("/slow/api/chat", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    answer_json(res, {{"message", {{"content", "late"}}}});
  });
  peer.start();
  for (const char* path : {"/redirect", "/broken", "/empty", "/text", "/slow"}) {
    const ChatOutcome out = chat_with_model(ModelKind::local, ai_group(peer.base() + path, ""), "s",
                                            kMessages, std::chrono::milliseconds(300));
    EXPECT_FALSE(out.ok) << path;
    EXPECT_FALSE(out.error.empty()) << path;
    EXPECT_TRUE(out.text.empty()) << path;
  }
  for (const auto& seen : peer.seen()) EXPECT_NE(seen.path, "/ok/api/chat");
  const ChatOutcome broken = chat_with_model(
      ModelKind::local, ai_group(peer.base() + "/broken", ""), "s", kMessages, kTimeout);
  EXPECT_NE(broken.error.find("500"), std::string::npos) << broken.error;
}

TEST(ChatWithModel, CloudVendorsSpeakTheirOwnShapes) {
  FakePeer peer;
  peer.post("/v1/messages", [](const httplib::Request&, httplib::Response& res) {
    answer_json(res, {{"content", {{{"type", "text"}, {"text", "claude answer"}}}}});
  });
  peer.post("/v1/chat/completions", [](const httplib::Request&, httplib::Response& res) {
    answer_json(res, {{"choices", {{{"message", {{"content", "openai-shaped answer"}}}}}}});
  });
  peer.post(R"(/v1beta/models/([\w.-]+):generateContent)", [](const httplib::Request&,
                                                              httplib::Response& res) {
    answer_json(res, {{"candidates", {{{"content", {{"parts", {{{"text", "gemini answer"}}}}}}}}}});
  });
  peer.start();
  struct Case {
    const char* vendor;
    const char* env;
    const char* path;
    const char* key_header;
    const char* key_value;
    const char* text;
  };
  const Case cases[] = {
      {"claude", "VELMORA_ENDPOINT_CLAUDE", "/v1/messages", "x-api-key", "k-1", "claude answer"},
      {"openai", "VELMORA_ENDPOINT_OPENAI", "/v1/chat/completions", "Authorization", "Bearer k-1",
       "openai-shaped answer"},
      {"mistral", "VELMORA_ENDPOINT_MISTRAL", "/v1/chat/completions", "Authorization", "Bearer k-1",
       "openai-shaped answer"},
      {"gemini", "VELMORA_ENDPOINT_GEMINI", "/v1beta/models/gemini-2.0-flash:generateContent",
       "x-goog-api-key", "k-1", "gemini answer"},
  };
  for (const auto& c : cases) {
    ScopedEnv env(c.env, peer.base());
    json ai = ai_group("http://127.0.0.1:1", "http://127.0.0.1:1/v1");
    ai["cloud_provider"] = c.vendor;
    ai["cloud_api_key"] = "k-1";
    const ChatOutcome out =
        chat_with_model(ModelKind::cloud, ai, "the system", kMessages, kTimeout);
    ASSERT_TRUE(out.ok) << c.vendor << ": " << out.error;
    EXPECT_EQ(out.text, c.text);
    const auto seen = peer.seen().back();
    EXPECT_EQ(seen.path, c.path) << c.vendor;
    EXPECT_EQ(seen.header(c.key_header), c.key_value) << c.vendor;
    const json body = json::parse(seen.body);
    EXPECT_NE(body.dump().find("the system"), std::string::npos) << c.vendor;
    EXPECT_NE(body.dump().find("second"), std::string::npos) << c.vendor;
  }
  const json claude_body = json::parse(peer.seen()[0].body);
  EXPECT_EQ(claude_body["system"], "the system");
  EXPECT_EQ(claude_body["model"], "claude-sonnet-4-5");
  EXPECT_EQ(claude_body["messages"].size(), 3u);

  // Without a stored key nothing is sent.
  const std::size_t before = peer.seen().size();
  ScopedEnv env("VELMORA_ENDPOINT_OPENAI", peer.base());
  json ai = ai_group("", "");
  ai["cloud_provider"] = "openai";
  for (const char* key : {"", "***"}) {
    ai["cloud_api_key"] = key;
    EXPECT_FALSE(chat_with_model(ModelKind::cloud, ai, "s", kMessages, kTimeout).ok);
  }
  ai["cloud_api_key"] = "k";
  ai["cloud_provider"] = "unknown-vendor";
  EXPECT_FALSE(chat_with_model(ModelKind::cloud, ai, "s", kMessages, kTimeout).ok);
  EXPECT_EQ(peer.seen().size(), before);
}

TEST(ModelVendors, TableHoldsTheFourVendors) {
  std::vector<std::string> ids;
  for (const auto& v : model_vendors()) {
    ids.push_back(v.id);
    EXPECT_FALSE(v.label.empty());
    EXPECT_FALSE(v.default_model.empty());
    EXPECT_TRUE(v.official_base.starts_with("https://")) << v.id;
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"claude", "openai", "gemini", "mistral"}));
  EXPECT_EQ(find_vendor("nope"), nullptr);
}

}  // namespace
}  // namespace velmora
