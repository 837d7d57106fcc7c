// The settings record's defaults and its normalisation: every group and key present, maps merged
// over their defaults, and the one forced value; and the form a group sent by a page must have.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace velmora::settings {

const nlohmann::json& defaults();
const std::vector<std::string>& default_categories();
nlohmann::json normalize(const nlohmann::json& stored);

// Why `group`, sent for the top-level key `key`, does not have that group's form; "" when it has.
// The form is read off the defaults: where they hold a text, a number or true/false, any such
// value or null fits; where a list, a list of such values; where a map, a map whose entries fit
// the default entries, and an entry the defaults lack fits the form of the default ones. A member
// the group's defaults lack takes a plain value. So a value of the wrong type passes, as it does
// in every read, but a list or an object where the record has none does not.
std::string form_problem(const std::string& key, const nlohmann::json& group);

// JSON pointers of the secret members (connector secrets for both connectors).
const std::vector<nlohmann::json::json_pointer>& secret_pointers();
inline constexpr const char* kMask = "***";

}  // namespace velmora::settings
