// The continuity manifest: what another build or device needs to continue this archive (its
// identity, ontology, categories, contexts and the list of items with their hashes), and never a
// secret. Built from the settings record and the item records, with no I/O.
#pragma once

#include "archive/record.hpp"
#include "vault/vault.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::continuity {

inline constexpr std::string_view kManifestFormat = "velmora-continuity-manifest/1";
// The form written while the vault is enabled: the whole document sealed in one text.
inline constexpr std::string_view kSealedFormat = "velmora-continuity-manifest-sealed/1";
inline constexpr std::string_view kPendingContinuityId = "velmora-pending";
inline constexpr std::string_view kPendingTrustAnchorId = "trust-pending";

struct ManifestCounts {
  std::size_t artifacts = 0;
  std::size_t categories = 0;
  std::size_t contexts = 0;
  bool operator==(const ManifestCounts&) const = default;
};

struct ManifestStamp {
  std::string written_at;
  std::string build_id;
};

struct Manifest {
  std::string text;  // the JSON document
  ManifestCounts counts;
};

// `settings` is the normalised record with plain secrets; `items` the stored item records.
Manifest build_manifest(const nlohmann::json& settings, const std::vector<Record>& items,
                        const ManifestStamp& stamp);

// The counts of a manifest document (plain form); zeros for anything else.
ManifestCounts counts_of(const nlohmann::json& manifest);

// The settings record as the manifest carries it: without the account, the authenticators, the
// connectors and every secret member.
nlohmann::json settings_without_secrets(const nlohmann::json& settings);

// The stored form of a manifest: plain while the vault is off, sealed while it is on (the vault
// must then be open). `open_document` reverses it; none when sealed and the vault cannot open it,
// or when the text is not a manifest.
std::string stored_text(std::string_view manifest_text, const Vault& vault);
std::optional<nlohmann::json> open_document(std::string_view stored, const Vault& vault);
bool is_sealed_text(std::string_view stored);

// The identity the first write gives an archive: "velmora-" / "trust-" and 16 random hex digits.
std::string new_continuity_id();
std::string new_trust_anchor_id();

}  // namespace velmora::continuity
