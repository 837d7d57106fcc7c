// Which stored key goes where. Each cloud vendor keeps its own key, and the record's
// `cloud_api_key` is always the active vendor's. The edge key is bound to the origin of the
// address it was saved with and is given out only for an address of that origin.
#pragma once

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <string>
#include <string_view>

namespace velmora::settings {

// "scheme://host:port" in lower case with the port written out; empty for anything that is not
// an absolute http or https address.
std::string url_origin(std::string_view url);

// The stored `ai` group after a PUT of `incoming` over `stored` (either may lack members):
// - `cloud_api_key`: with `cloud_provider` unchanged, "***" keeps the vendor's key, "" clears it
//   and other text replaces it; with a new `cloud_provider`, other text becomes the new vendor's
//   key, while "***" and "" change no key.
// - `edge_api_key`: "***" and "" keep the stored key and its origin; other text is a new key,
//   bound to the origin of the body's `edge_base_url`.
nlohmann::json merge_ai_group(const nlohmann::json& stored, nlohmann::json incoming);

// Error text for a PUT of the `ai` group, empty when it may be stored: the cloud vendor must be
// one of the known ones, and the local and edge addresses http or https (or empty).
std::string check_ai_put(const nlohmann::json& incoming);

// The group as every reader sees it: `cloud_api_key` = the active vendor's own key ("" when it
// has none), `edge_api_key` only while `edge_base_url` has the key's origin. The server-private
// members are left out.
void present_ai_group(nlohmann::json& normalized, const nlohmann::json& stored);

// The stored key of one cloud vendor, "" when it has none.
std::string cloud_key_of(const nlohmann::json& stored, std::string_view vendor);
// The stored edge key when `base_url` has its origin, else "".
std::string edge_key_for_base(const nlohmann::json& stored, std::string_view base_url);

// `text` with every occurrence of each non-empty secret replaced by the mask, so a peer that
// echoes a key back never puts it into an answer.
std::string redacted(std::string text, std::initializer_list<std::string_view> secrets);

}  // namespace velmora::settings
