// The user's corrections kept as examples (content/corrections.hpp), one for each corrected
// item, in archive.sqlite beside the items: sealed by the vault like item records, gone with
// their item's row, replaced when the item is corrected again. Held in memory for finding the
// nearest to a new item while the archive is loaded.
#pragma once

#include "archive/term_index.hpp"
#include "base/database.hpp"
#include "vault/vault.hpp"

#include "content/corrections.hpp"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

namespace velmora {

class CorrectionExamples {
 public:
  CorrectionExamples(const std::filesystem::path& db_file, const Vault& vault);

  // The table, and the trigger that removes an item's example with the item. After the items
  // table exists.
  void create_schema();
  // Reads every example the vault lets open into memory.
  void load();
  void unload();
  // After enrolment: seals every stored example.
  void seal_everything();

  // Keeps `example` as the item's, replacing an earlier one.
  void put(const std::string& item_path, const content::CorrectionExample& example);
  std::optional<content::CorrectionExample> of(const std::string& item_path) const;
  // The examples nearest to `terms` from kExampleSimilarity on, at most kExampleVoters, most
  // similar first; the example of `except` (an item's own) is left out.
  std::vector<content::NearExample> nearest(const content::TermVector& terms,
                                            const std::string& except = {}) const;
  std::size_t size() const;

 private:
  const Vault& vault_;
  mutable std::mutex db_mutex_;
  mutable Database db_;
  mutable std::shared_mutex memory_mutex_;
  TermIndex index_;  // by example id
  std::map<std::int64_t, std::pair<std::string, content::CorrectionExample>> examples_;
  std::map<std::string, std::int64_t> id_of_;  // by item path
};

}  // namespace velmora
