/*
 * Builds the record of identity surfaces and presence factors from the settings, and derives a
 * stable id for the user the process runs as. capabilities reads nothing but the JSON it is given,
 * while local_identity asks the system for the effective user and mixes in the machine's id. No
 * state is kept between calls.
 */
#include "trust/account_trust.hpp"

#include "base/crypto.hpp"
#include "base/file_util.hpp"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <stdexcept>

namespace velmora::account {
using nlohmann::json;
namespace {

// Only a JSON true counts: a missing key, the text "true" or the number 1 all read as false.
bool flag(const json& group, const char* key) {
  const auto it = group.find(key);
  return it != group.end() && it->is_boolean() && it->get<bool>();
}

bool has_text(const json& group, const char* key) {
  const auto it = group.find(key);
  return it != group.end() && it->is_string() && !it->get<std::string>().empty();
}

json authenticator(const char* id, const char* label, const char* description, bool configured) {
  return {{"id", id},
          {"label", label},
          {"description", description},
          {"available", true},
          {"configured", configured},
          {"status", configured ? "configured" : "available"}};
}

// An empty or unreadable file passes the turn to the next source, then to the host name. The
// result feeds account_id, so a changed order of sources can change the id of an existing account.
std::string machine_id() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    if (auto text = read_file(path)) {
      while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) text->pop_back();
      if (!text->empty()) return *text;
    }
  }
  // One byte less is offered than the array holds, so the last zero stays and a cut-off name still
  // ends.
  std::array<char, 256> host{};
  if (gethostname(host.data(), host.size() - 1) == 0) return host.data();
  return "unknown-machine";
}

}  // namespace

bool is_key_kind(std::string_view kind) { return kind == "windows_hello" || kind == "fido2"; }

// Any kind but windows_hello gets the second name, so check is_key_kind first.
std::string_view key_kind_name(std::string_view kind) {
  return kind == "windows_hello" ? "Windows Hello" : "Security key";
}

json capabilities(const json& settings) {
  const json account = settings.value("account", json::object());
  const json auth = settings.value("authenticators", json::object());
  const bool bound = flag(account, "os_account_bound");
  // The default covers a missing member; an empty one is turned into "unlinked" below.
  const std::string external = account.value("external_status", "unlinked");
  json surfaces = json::array();
  surfaces.push_back(
      {{"id", "local_vault_owner"},
       {"label", "Local vault owner"},
       {"description", "The Windows account on this device that owns the local vault."},
       {"status", bound ? "bound" : "unbound"}});
  surfaces.push_back({{"id", "external_identity"},
                      {"label", "External identity"},
                      {"description", "Provider single sign-on for cloud and remote access."},
                      {"status", external.empty() ? "unlinked" : external}});
  json factors = json::array();
  // A factor counts as configured only with both its switch on and its credential stored, so
  // cleared members show it as available again.
  factors.push_back(authenticator(
      "windows_hello", "Windows Hello", "Device presence checks.",
      flag(auth, "windows_hello_enabled") && has_text(auth, "windows_hello_credential_id")));
  factors.push_back(authenticator("totp", "Authenticator app", "Six-digit authenticator codes.",
                                  flag(auth, "totp_enabled") && has_text(auth, "totp_secret")));
  factors.push_back(
      authenticator("fido2", "Security key", "Hardware key presence checks.",
                    flag(auth, "fido2_enabled") && has_text(auth, "fido2_credential_id")));
  return {{"surfaces", surfaces}, {"authenticators", factors}};
}

LocalIdentity local_identity() {
  const uid_t uid = geteuid();
  std::array<char, 16384> buffer{};
  passwd entry{};
  passwd* found = nullptr;
  // A zero return with no entry found means the user is unknown, so both results are tested.
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    throw std::runtime_error("this user has no account entry");
  }
  LocalIdentity out;
  out.username = found->pw_name ? found->pw_name : "";
  std::string gecos = found->pw_gecos ? found->pw_gecos : "";
  // The full name ends at the first comma: "Full Name,Room 4" gives "Full Name". Without a comma
  // the whole field is taken.
  out.full_name = gecos.substr(0, gecos.find(','));
  out.uid = std::to_string(uid);
  // The line breaks keep the parts apart, so machine "a1" with uid 2 and machine "a" with uid 12
  // hash differently. 24 hex digits keep 96 bits of the hash.
  out.account_id =
      "local-" +
      crypto::to_hex(crypto::sha256("velmora-local-account\n" + machine_id() + "\n" + out.uid))
          .substr(0, 24);
  return out;
}

}  // namespace velmora::account
