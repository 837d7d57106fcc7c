// The archive's persistent state in SQLite (WAL): items, entities, jobs, and the FTS5 search
// index. Item records and extracted text are sealed by the vault while it is enabled; the search
// index then lives in memory only, rebuilt on unlock. Readable records are also cached in memory.
#pragma once

#include "database.hpp"
#include "record.hpp"
#include "vault.hpp"

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

namespace velmora {

struct NewItem {
  nlohmann::json record;  // the full record, `path` included
  std::string text;       // extracted text for the index
  std::string sha256;     // content hash of the original
  std::string job_id;     // the job that made it (finished in the same transaction)
  bool allow_duplicate = false;
};

struct InsertOutcome {
  bool stored = false;
  Record holder;  // when refused: the item that already holds the content
};

struct JobRow {
  std::string id;
  std::string status;  // "queued", "running", "done", "failed"
  std::string progress;
  std::string error;
  std::string item_path;
  nlohmann::json params;  // empty object when sealed and the vault is locked
  nlohmann::json metadata;
  bool readable = true;
};

class ArchiveStore {
 public:
  ArchiveStore(const std::filesystem::path& db_file, const std::filesystem::path& index_file,
               Vault& vault);

  // Loads records into memory and prepares the index (when the vault lets them be read).
  void load();
  // Forgets every readable record and the in-memory index (before the key goes away).
  void unload();
  // After enrolment: seals every stored record, text, hash and job, and moves the index into
  // memory.
  void seal_everything();
  bool loaded() const;

  // Items. Lists are newest first.
  std::vector<Record> items() const;
  // One page of the items `keep` accepts, newest first: walks only as far as the page reaches.
  std::vector<Record> items_page(const std::function<bool(const nlohmann::json&)>& keep,
                                 std::size_t offset, std::size_t limit) const;
  // Items whose content another item holds too, grouped by content (from the hash index), each
  // group newest first.
  std::vector<std::vector<Record>> duplicate_groups() const;
  // The public form of a record (see public_record) as JSON text, kept ready for lists.
  std::shared_ptr<const std::string> public_text(const Record& record) const;
  std::size_t count() const;  // from the database: readable also while locked
  Record find(const std::string& path) const;
  std::vector<Record> find_by_sha256(const std::string& sha256_hex) const;
  std::optional<std::string> text_of(const std::string& path) const;
  // Stores a new item and finishes its job in one transaction. Unless the item allows a
  // duplicate, an item already holding the same content refuses it there: nothing is written.
  // Items stored at the same moment by several workers share one transaction (group commit):
  // each call returns once the group holding its item is on disk.
  InsertOutcome insert_item(const NewItem& item);
  // Replaces an item's record (same path) and refreshes its index row.
  void update_item(const nlohmann::json& record);
  // The same for many records in one transaction.
  void update_items(const std::vector<nlohmann::json>& records);
  // Items sharing features with `record` (see relations.hpp), strongest first, newest first on
  // ties.
  std::vector<std::pair<Record, double>> related(const nlohmann::json& record,
                                                 std::size_t limit) const;
  // Full-text search: rowids ordered by bm25, as records.
  std::vector<Record> search(const std::string& match_expression, std::size_t limit) const;

  // Entities.
  std::vector<nlohmann::json> entities() const;
  std::optional<nlohmann::json> entity(const std::string& id) const;
  void insert_entity(const nlohmann::json& entity);

  // Jobs.
  // Jobs are created in one transaction (one sync to disk for a whole import request).
  void create_jobs(const std::vector<std::pair<std::string, nlohmann::json>>& jobs);
  // "running" steps are kept in memory only; "queued" is written.
  void set_job_state(const std::string& id, const std::string& status, const std::string& progress);
  void fail_job(const std::string& id, const std::string& error, const nlohmann::json& metadata);
  std::optional<JobRow> job(const std::string& id) const;
  std::vector<std::string> unfinished_jobs() const;

 private:
  void create_schema();
  void attach_index(bool in_memory);
  struct PendingInsert;
  void commit_group(const std::vector<PendingInsert*>& group);
  InsertOutcome insert_one(const NewItem& item, std::int64_t& id);
  void index_row(std::int64_t rowid, const nlohmann::json& record, const std::string& text);
  void rebuild_index();
  std::string seal(const std::string& plain, const char* purpose) const;
  std::optional<std::string> open(const std::string& stored, const char* purpose) const;
  void cache_put(std::int64_t id, const nlohmann::json& record);
  void clear_cache();  // the caller holds the cache lock
  void cache_drop(std::int64_t id);

  Vault& vault_;
  std::filesystem::path index_file_;
  mutable std::mutex db_mutex_;
  mutable Database db_;

  mutable std::shared_mutex cache_mutex_;
  bool loaded_ = false;
  std::vector<std::int64_t> order_;  // item ids, oldest first
  std::map<std::int64_t, Record> by_id_;
  std::map<const nlohmann::json*, std::shared_ptr<const std::string>> public_text_;
  std::map<std::string, std::int64_t> id_by_path_;
  std::map<std::string, std::map<std::int64_t, double>> holders_;  // feature -> item id -> weight
  std::map<std::int64_t, std::map<std::string, double>> features_by_id_;

  // Items waiting for the next group commit, and whether a caller is committing one now.
  std::mutex group_mutex_;
  std::condition_variable group_cv_;
  std::vector<PendingInsert*> group_queue_;
  bool group_committing_ = false;

  // Steps of running jobs live in memory: a restart queues unfinished jobs again anyway.
  mutable std::mutex live_mutex_;
  std::map<std::string, std::pair<std::string, std::string>> live_;  // id -> {status, progress}
};

}  // namespace velmora
