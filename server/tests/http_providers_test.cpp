// Model providers against the real binary and fake vendors on loopback: each key goes only to its
// own vendor or edge address, peer refusals come back as texts without the key, and the local
// runtime's list and diagnostics read only the chosen address.
#include "fake_peer.hpp"
#include "server_fixture.hpp"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <thread>

namespace velmora::test {
namespace {
using nlohmann::json;

// Runs fake peers on loopback, points the server at them through endpoint variables, saved
// settings or request fields, and then checks both the server's reply and the requests the peers
// recorded. Keys are saved or typed first, and the records are searched afterwards for keys that
// should not be there. Since seen() grows with each call, checks by count, first or last entry
// depend on the order of the requests before them. The last test uses a real TLS server with a
// certificate made on the spot. Fake answers share one helper that sends JSON with status 200
// unless told otherwise.
void answer_json(httplib::Response& res, const json& body, int status = 200) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

// A vendor that lists two models and answers a one-token request.
void serve_vendor(FakePeer& peer, const std::string& list_path, const std::string& chat_path) {
  // Each id pair needs its own extra braces to become an object inside the data list.
  peer.get(list_path, [](const httplib::Request&, httplib::Response& res) {
    answer_json(res, {{"data", {{{"id", "model-a"}}, {{"id", "model-b"}}}}});
  });
  // The answer holds both a choices list and a content list, so one fake serves clients of either
  // reply shape.
  peer.post(chat_path, [](const httplib::Request&, httplib::Response& res) {
    answer_json(res, {{"choices", {{{"message", {{"content", "p"}}}}}},
                      {"content", {{{"type", "text"}, {"text", "p"}}}}});
  });
}

// Looks through request bodies as well as headers, and matches substrings, so a key behind "Bearer
// " is found too.
bool any_header_holds(const FakePeer& peer, const std::string& needle) {
  for (const auto& r : peer.seen()) {
    for (const auto& [name, value] : r.headers) {
      if (value.find(needle) != std::string::npos) return true;
    }
    if (r.body.find(needle) != std::string::npos) return true;
  }
  return false;
}

TEST(HttpProviders, KeysGoOnlyToTheirOwnVendor) {
  FakePeer claude, openai, gemini;
  claude.get("/v1/models", [](const httplib::Request&, httplib::Response& res) {
    answer_json(res, {{"data", {{{"id", "model-a"}}, {{"id", "model-b"}}}}});
  });
  // Claude's test call is sent on to the OpenAI fake by a redirect, which must not be followed.
  claude.post("/v1/messages", [&openai](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", openai.base() + "/v1/chat/completions");
  });
  // The model list goes to an unused path because /v1/models gets a refusing handler next. The
  // chat path does answer, so a followed redirect would succeed and leave a record.
  serve_vendor(openai, "/v1/unused", "/v1/chat/completions");
  openai.get("/v1/models", [](const httplib::Request&, httplib::Response& res) {
    answer_json(res, {{"error", {{"message", "Incorrect API key provided: sk-typed-secret"}}}},
                401);
  });
  // The names arrive with a "models/" prefix, which the server strips: "models/gemini-x" is
  // expected back as "gemini-x".
  gemini.get("/v1beta/models", [](const httplib::Request&, httplib::Response& res) {
    answer_json(res, {{"models", {{{"name", "models/gemini-x"}}}}});
  });
  claude.start();
  openai.start();
  gemini.start();
  // The server gets the peers' addresses from its environment at launch, so the peers are started
  // first.
  ServerProcess server({{"VELMORA_ENDPOINT_CLAUDE", claude.base()},
                        {"VELMORA_ENDPOINT_OPENAI", openai.base()},
                        {"VELMORA_ENDPOINT_GEMINI", gemini.base()}});
  json ai = server.get("/api/settings").json()["ai"];
  ai["cloud_provider"] = "claude";
  ai["cloud_api_key"] = "sk-claude-secret";
  ASSERT_EQ(server.send("PUT", "/api/settings", {{"ai", ai}}).status, 200);

  const json providers = server.get("/api/providers").json();
  ASSERT_EQ(providers.size(), 4u);
  EXPECT_EQ(providers[0]["id"], "claude");
  for (const auto& p : providers)
    EXPECT_TRUE(p["key_url"].get<std::string>().starts_with("https://"));

  // OpenAI has no key of its own: nothing is sent, and Claude's key certainly not.
  const auto no_key = server.send("POST", "/api/providers/models", {{"provider", "openai"}});
  // A missing key is reported inside a normal 200 answer, with an empty list and an error, not as
  // an HTTP failure.
  EXPECT_EQ(no_key.status, 200);
  EXPECT_EQ(no_key.json()["models"], json::array());
  EXPECT_TRUE(no_key.json().contains("error"));
  EXPECT_TRUE(openai.seen().empty());

  const auto listed = server.send("POST", "/api/providers/models", {{"provider", "claude"}});
  EXPECT_EQ(listed.json()["models"], json({"model-a", "model-b"}));
  // Exactly one request so far, so the earlier question about openai did not reach this peer
  // either.
  ASSERT_EQ(claude.seen().size(), 1u);
  EXPECT_EQ(claude.seen()[0].header("x-api-key"), "sk-claude-secret");

  const auto redirected = server.send("POST", "/api/providers/test", {{"provider", "claude"}});
  EXPECT_EQ(redirected.json()["ok"], false) << redirected.body;
  // The last recorded request is the test call. It asks for a single token, which keeps such a
  // test small.
  const json sent = json::parse(claude.seen().back().body);
  EXPECT_EQ(sent["max_tokens"], 1);
  EXPECT_EQ(sent["model"], "claude-sonnet-4-5");
  // Still empty after the 302, so the redirect was reported and not followed.
  EXPECT_TRUE(openai.seen().empty());
  EXPECT_NE(redirected.json()["error"].get<std::string>().find("redirect"), std::string::npos)
      << redirected.body;

  // A peer's refusal is an answer with the error, and the key it echoes is masked.
  const auto refused = server.send("POST", "/api/providers/models",
                                   {{"provider", "openai"}, {"api_key", "sk-typed-secret"}});
  EXPECT_EQ(refused.status, 200);
  const std::string error = refused.json()["error"];
  // The status code must survive in the text while the echoed key is replaced by the mask.
  EXPECT_NE(error.find("401"), std::string::npos) << error;
  EXPECT_EQ(error.find("sk-typed-secret"), std::string::npos) << error;
  EXPECT_NE(error.find("***"), std::string::npos) << error;

  // A key typed into the request is used for that call without being saved first.
  const auto gem =
      server.send("POST", "/api/providers/models", {{"provider", "gemini"}, {"api_key", "g-key"}});
  EXPECT_EQ(gem.json()["models"], json({"gemini-x"}));
  EXPECT_EQ(gemini.seen().at(0).header("x-goog-api-key"), "g-key");
  // By now both peers have received requests, so these searches have real records to look through.
  EXPECT_FALSE(any_header_holds(gemini, "sk-claude-secret"));
  EXPECT_FALSE(any_header_holds(openai, "sk-claude-secret"));

  // An unknown provider or one that is no string is the caller's mistake and gets a 400, unlike a
  // peer's refusal above.
  EXPECT_EQ(server.send("POST", "/api/providers/models", {{"provider", "watson"}}).status, 400);
  EXPECT_EQ(server.send("POST", "/api/providers/test", {{"provider", 7}}).status, 400);
}

TEST(HttpProviders, EdgeKeyGoesOnlyToTheAddressItWasSavedFor) {
  // Both peers behave alike, so only the address can decide which one gets the key.
  FakePeer home, other;
  serve_vendor(home, "/v1/models", "/v1/chat/completions");
  serve_vendor(other, "/v1/models", "/v1/chat/completions");
  home.start();
  other.start();
  ServerProcess server;
  json ai = server.get("/api/settings").json()["ai"];
  // The saved address includes /v1, and the server adds the rest: /models for the list,
  // /chat/completions for the test.
  ai["edge_base_url"] = home.base() + "/v1";
  ai["edge_api_key"] = "edge-secret";
  ASSERT_EQ(server.send("PUT", "/api/settings", {{"ai", ai}}).status, 200);

  // The request names the saved address and no key, so the stored key is used.
  const auto discovered =
      server.send("POST", "/api/providers/models",
                  {{"provider", "edge"}, {"edge_base_url", home.base() + "/v1"}});
  EXPECT_EQ(discovered.json()["models"], json({"model-a", "model-b"}));
  EXPECT_EQ(home.seen().at(0).header("Authorization"), "Bearer edge-secret");

  // A typed address of another origin gets no stored key.
  server.send("POST", "/api/providers/models",
              {{"provider", "edge"}, {"edge_base_url", other.base() + "/v1"}});
  // The request does reach the other peer; it just carries no key.
  ASSERT_EQ(other.seen().size(), 1u);
  EXPECT_EQ(other.seen()[0].header("Authorization"), "");

  // No address is given here, so the call goes to the stored one.
  const auto tested = server.send(
      "POST", "/api/providers/test",
      {{"provider", "edge"}, {"edge_provider", "openai_compatible"}, {"edge_model", "m1"}});
  EXPECT_EQ(tested.json()["ok"], true) << tested.body;
  // A copy of the record, so the checks below do not depend on what seen() returns.
  const auto last = home.seen().back();
  EXPECT_EQ(last.path, "/v1/chat/completions");
  EXPECT_EQ(json::parse(last.body)["model"], "m1");
  EXPECT_EQ(json::parse(last.body)["max_tokens"], 1);

  // Saving another address without a new key: the record no longer shows the key, and a test
  // with the stored address sends none.
  ai = server.get("/api/settings").json()["ai"];
  EXPECT_EQ(ai["edge_api_key"], "***");
  // The mask goes back together with a new address. It stands for the stored key only while the
  // address stays the same, so this save drops the key.
  ai["edge_base_url"] = other.base() + "/v1";
  ASSERT_EQ(server.send("PUT", "/api/settings", {{"ai", ai}}).status, 200);
  EXPECT_EQ(server.get("/api/settings").json()["ai"]["edge_api_key"], "");
  server.send("POST", "/api/providers/test", {{"provider", "edge"}});
  EXPECT_EQ(other.seen().back().header("Authorization"), "");
  EXPECT_FALSE(any_header_holds(other, "edge-secret"));

  // Two schemes that are not HTTP and one address with a login in it; each is refused as a bad
  // request.
  for (const char* bad : {"file:///etc/passwd", "ftp://127.0.0.1/x", "http://user:pw@127.0.0.1/"}) {
    EXPECT_EQ(
        server.send("POST", "/api/providers/models", {{"provider", "edge"}, {"edge_base_url", bad}})
            .status,
        400)
        << bad;
  }
}

TEST(HttpProviders, OllamaModelsAndDiagnosticsReadOnlyTheChosenAddress) {
  FakePeer ollama;
  ollama.get("/api/tags", [](const httplib::Request&, httplib::Response& res) {
    answer_json(res, {{"models", {{{"name", "llama3.2"}}, {{"name", "qwen"}}}}});
  });
  ollama.start();
  ServerProcess server;
  json ai = server.get("/api/settings").json()["ai"];
  ai["local_base_url"] = ollama.base();
  ASSERT_EQ(server.send("PUT", "/api/settings", {{"ai", ai}}).status, 200);
  const json models = server.get("/api/ollama/models").json();
  EXPECT_EQ(models["models"], json({"llama3.2", "qwen"}));
  EXPECT_FALSE(models.contains("error"));

  const json checked = server.get("/api/ollama/diagnostics").json()["checked"];
  // The chosen address comes first, then localhost and [::1] on the same port. Only the first has
  // to answer; for the others just the address is checked.
  ASSERT_EQ(checked.size(), 3u);
  const std::string port = std::to_string(ollama.port());
  EXPECT_EQ(checked[0]["base_url"], ollama.base());
  EXPECT_EQ(checked[0]["ok"], true);
  EXPECT_EQ(checked[0]["models"].size(), 2u);
  EXPECT_EQ(checked[1]["base_url"], "http://localhost:" + port);
  EXPECT_EQ(checked[2]["base_url"], "http://[::1]:" + port);

  // The address stays saved but nothing listens there any more, so the list comes back empty with
  // an error and a hint.
  ollama.stop();
  const json gone = server.get("/api/ollama/models").json();
  EXPECT_EQ(gone["models"], json::array());
  EXPECT_TRUE(gone.contains("error"));
  EXPECT_TRUE(gone.contains("network_hint"));
}

// Writes a fresh self-signed certificate for 127.0.0.1 and its key as PEM files.
void write_self_signed(const std::filesystem::path& cert_path,
                       const std::filesystem::path& key_path) {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  X509* cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Valid from now for 3600 seconds, so expiry cannot be why the server refuses it.
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  // This name belongs to the certificate and must not be freed separately.
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Making the issuer equal to the subject is what makes the certificate self-signed. It has to be
  // set before signing, because the signature covers it.
  X509_set_issuer_name(cert, name);
  X509_sign(cert, key, EVP_sha256());
  FILE* c = std::fopen(cert_path.c_str(), "wb");
  PEM_write_X509(c, cert);
  std::fclose(c);
  FILE* k = std::fopen(key_path.c_str(), "wb");
  // No cipher and no password, so the key file is plain PEM that the test server can load unaided.
  PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(k);
  // The certificate holds its own reference to the key, so both are released here.
  X509_free(cert);
  EVP_PKEY_free(key);
}

TEST(HttpProviders, SelfSignedHttpsPeerIsRefused) {
  TempDir dir;
  write_self_signed(dir.path() / "cert.pem", dir.path() / "key.pem");
  // The constructor loads both files, so they must be written before this point.
  httplib::SSLServer peer((dir.path() / "cert.pem").c_str(), (dir.path() / "key.pem").c_str());
  ASSERT_TRUE(peer.is_valid());
  // Atomic because the handler runs on a server thread while the test reads the count.
  std::atomic<int> answered{0};
  peer.Get("/v1/models", [&answered](const httplib::Request&, httplib::Response& res) {
    ++answered;
    answer_json(res, {{"data", {{{"id", "trusted-by-mistake"}}}}});
  });
  // Binding comes first so that the port is known. Listening then runs on its own thread, and the
  // loop below waits until it is up, so the server finds a live peer.
  const int port = peer.bind_to_any_port("127.0.0.1");
  std::thread serving([&peer] { peer.listen_after_bind(); });
  while (!peer.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));

  ServerProcess server;
  const std::string base = "https://127.0.0.1:" + std::to_string(port) + "/v1";
  // The key is typed along with the address, so a completed handshake would lead to a request
  // carrying it.
  const auto r =
      server.send("POST", "/api/providers/models",
                  {{"provider", "edge"}, {"edge_base_url", base}, {"edge_api_key", "edge-secret"}});
  // Stopped and joined before the checks: a thread destroyed while still joinable ends the whole
  // program, and after the join the count is final.
  peer.stop();
  serving.join();
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json()["models"], json::array());
  // The empty default turns a missing error key into a failed check instead of an exception.
  EXPECT_FALSE(r.json().value("error", "").empty());
  // No request reached the handler, so the connection ended before the key was sent.
  EXPECT_EQ(answered.load(), 0);
}

}  // namespace
}  // namespace velmora::test
