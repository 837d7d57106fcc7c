// The settings record's defaults and its normalisation: every group and key present, maps merged
// over their defaults, and the one forced value.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace velmora::settings {

const nlohmann::json& defaults();
const std::vector<std::string>& default_categories();
nlohmann::json normalize(const nlohmann::json& stored);

// JSON pointers of the secret members (connector secrets for both connectors).
const std::vector<nlohmann::json::json_pointer>& secret_pointers();
inline constexpr const char* kMask = "***";

}  // namespace velmora::settings
