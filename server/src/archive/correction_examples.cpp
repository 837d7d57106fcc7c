/*
 * Keeps one example per item twice: as a row passed through the vault, and in memory as a term
 * index and two maps joined by the row's id. Writing goes to the database first and reaches memory
 * after the commit, while loading rebuilds memory from the rows. Lookups read memory alone, so
 * they find nothing before a load or a put. Database and memory have a lock each, and no method
 * holds both at once.
 */
#include "archive/correction_examples.hpp"

#include "base/bounded_json.hpp"

namespace velmora {
using nlohmann::json;
namespace {
constexpr const char* kPurpose = "correction-example";
}

CorrectionExamples::CorrectionExamples(const std::filesystem::path& db_file, const Vault& vault)
    : vault_(vault), db_(db_file) {}

void CorrectionExamples::create_schema() {
  std::lock_guard lock(db_mutex_);
  // The trigger ties an example's life to its item's row, and UNIQUE allows one example per path.
  // AUTOINCREMENT never hands out an id again, so a higher id means a later correction.
  db_.exec(R"sql(
    CREATE TABLE IF NOT EXISTS correction_examples(
      id INTEGER PRIMARY KEY AUTOINCREMENT,
      item_path TEXT NOT NULL UNIQUE,
      example TEXT NOT NULL);
    CREATE TRIGGER IF NOT EXISTS correction_examples_follow_items AFTER DELETE ON items
    BEGIN
      DELETE FROM correction_examples WHERE item_path = old.path;
    END;
  )sql");
}

void CorrectionExamples::load() {
  std::vector<std::tuple<std::int64_t, std::string, content::CorrectionExample>> rows;
  {
    std::lock_guard lock(db_mutex_);
    auto q = db_.prepare("SELECT id, item_path, example FROM correction_examples ORDER BY id");
    while (q.step()) {
      const auto plain = vault_.open(q.text(2), kPurpose);
      // A row the vault cannot open is skipped and stays in the database, so a later load can
      // still pick it up.
      if (!plain) continue;
      if (auto example = content::example_from_json(parse_json(*plain, kOwnJson))) {
        rows.emplace_back(q.integer(0), q.text(1), std::move(*example));
      }
    }
  }
  // Taken only after the rows are read and parsed, so lookups wait just for the swap and never see
  // a half-filled index.
  std::unique_lock memory(memory_mutex_);
  index_.clear();
  examples_.clear();
  id_of_.clear();
  for (auto& [id, path, example] : rows) {
    index_.put(id, example.terms);
    // The path must be copied here before the next line moves it away, as must the terms above.
    id_of_[path] = id;
    examples_[id] = {std::move(path), std::move(example)};
  }
}

void CorrectionExamples::unload() {
  std::unique_lock memory(memory_mutex_);
  index_.clear();
  examples_.clear();
  id_of_.clear();
}

void CorrectionExamples::seal_everything() {
  std::lock_guard lock(db_mutex_);
  // The rows are collected first, so the updates do not change the table under an open query.
  std::vector<std::pair<std::int64_t, std::string>> rows;
  {
    auto q = db_.prepare("SELECT id, example FROM correction_examples");
    while (q.step()) rows.emplace_back(q.integer(0), q.text(1));
  }
  Transaction tx(db_);
  auto upd = db_.prepare("UPDATE correction_examples SET example = ? WHERE id = ?");
  for (const auto& [id, example] : rows) {
    // Rows already sealed are left alone, so a second run does not seal them twice.
    if (Vault::is_sealed(example)) continue;
    upd.bind(1, vault_.seal(example, kPurpose)).bind(2, id);
    upd.run();
    upd.reset();
  }
  tx.commit();
}

void CorrectionExamples::put(const std::string& item_path,
                             const content::CorrectionExample& example) {
  const std::string sealed = vault_.seal(content::example_json(example).dump(), kPurpose);
  std::int64_t id = 0;
  {
    std::lock_guard lock(db_mutex_);
    // A new id for the replacement: the example taught last is the newest.
    Transaction tx(db_);
    db_.prepare("DELETE FROM correction_examples WHERE item_path = ?").bind(1, item_path).run();
    db_.prepare("INSERT INTO correction_examples(item_path, example) VALUES(?, ?)")
        .bind(1, item_path)
        .bind(2, sealed)
        .run();
    id = db_.last_insert_id();
    tx.commit();
  }
  std::unique_lock memory(memory_mutex_);
  // The replacement has a new id: if the item's example was 4 and is now 9, entry 4 must leave the
  // index and the map, or nearest would still return the old lesson.
  if (const auto it = id_of_.find(item_path); it != id_of_.end()) {
    index_.drop(it->second);
    examples_.erase(it->second);
  }
  index_.put(id, example.terms);
  id_of_[item_path] = id;
  examples_[id] = {item_path, example};
}

std::optional<content::CorrectionExample> CorrectionExamples::of(
    const std::string& item_path) const {
  std::shared_lock memory(memory_mutex_);
  const auto it = id_of_.find(item_path);
  if (it == id_of_.end()) return std::nullopt;
  return examples_.at(it->second).second;
}

std::vector<content::NearExample> CorrectionExamples::nearest(const content::TermVector& terms,
                                                              const std::string& except) const {
  std::vector<content::NearExample> out;
  std::shared_lock memory(memory_mutex_);
  if (examples_.empty()) return out;
  const auto own = id_of_.find(except);
  // Row ids start at 1, so -1 excludes no example.
  const std::int64_t self = except.empty() || own == id_of_.end() ? -1 : own->second;
  for (const auto& near :
       index_.nearest(terms, content::kExampleVoters, content::kExampleSimilarity, self)) {
    out.push_back({near.similarity, examples_.at(near.id).second});
  }
  return out;
}

std::size_t CorrectionExamples::size() const {
  std::shared_lock memory(memory_mutex_);
  return examples_.size();
}

}  // namespace velmora
