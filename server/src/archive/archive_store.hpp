// The archive's persistent state in SQLite (WAL): items, entities and jobs, and beside them an
// index database derived from the items (the FTS5 search index, the facts lists filter and count
// on, each item's public form and relation features). Item records and extracted text are sealed
// by the vault while it is enabled; the index database then lives in memory only, rebuilt on
// unlock. Records are read from the database when asked for; what stays in memory for the whole
// archive is the compact relation index.
#pragma once

#include "archive/correction_examples.hpp"
#include "archive/index_row.hpp"
#include "archive/record.hpp"
#include "archive/relation_index.hpp"
#include "archive/term_index.hpp"
#include "archive/text_cache.hpp"
#include "base/database.hpp"
#include "base/read_connections.hpp"
#include "vault/vault.hpp"

#include "content/classify.hpp"
#include "content/term_vector.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora {

struct NewItem {
  nlohmann::json record;  // the full record, `path` included
  std::string text;       // extracted text for the index
  std::string sha256;     // content hash of the original
  std::string job_id;     // the job that made it (finished in the same transaction)
  bool allow_duplicate = false;
  // A folder whose new entry (the working copy's name) is synced with the group, not before.
  std::filesystem::path folder_to_sync{};
  std::string job_note{};  // follows "Done" in the job's progress: what was left out, and why
  // The text's terms (content/term_vector.hpp); made from `text` when left empty.
  content::TermVector terms{};
};

// A stored item whose text a new one repeats this closely (cosine, each term weighed by how rare
// it is in the library), at about its length, is the new one's near-copy.
inline constexpr double kNearCopySimilarity = 0.9;
inline constexpr double kNearCopyLength = 0.8;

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
  ~ArchiveStore();
  ArchiveStore(const ArchiveStore&) = delete;
  ArchiveStore& operator=(const ArchiveStore&) = delete;

  // Loads records into memory and prepares the index (when the vault lets them be read).
  void load();
  // Forgets every readable record and the in-memory index (before the key goes away).
  void unload();
  // After enrolment: seals every stored record, text, hash and job, and moves the index into
  // memory.
  void seal_everything();
  bool loaded() const;

  // Items. Lists are newest first.
  // Every stored record, read and handed over one at a time (whole-archive work).
  void each_item(const std::function<void(const Record&)>& visit) const;
  // Every stored record at once: for whole-archive exports only.
  std::vector<Record> items() const;

  struct ItemFilter {
    std::string category;  // exact, or "" for all
    std::string context;   // the context rule's query, or "" for all
  };
  // One page of the public forms the filter accepts, as a JSON array text.
  std::string page_text(const ItemFilter& filter, std::size_t offset, std::size_t limit) const;
  // The public form of every item, as a JSON array text.
  std::string all_text() const;
  // Full-text search, ranked by bm25 inside SQLite: the public forms of the best `limit` items,
  // only of `category` when one is given, as a JSON array text.
  std::string search_text(const std::string& match_expression, std::size_t limit,
                          const std::string& category = {}) const;
  // Item counts by category and by media kind (members without a value are not counted).
  struct FacetCounts {
    std::map<std::string, int> by_category;
    std::map<std::string, int> by_media_kind;
  };
  FacetCounts facet_counts() const;
  // For each of `original_paths` that was imported: when it was archived.
  std::map<std::string, std::string> imported_at_of(
      const std::vector<std::string>& original_paths) const;
  // Items whose content another item holds too, grouped by content (from the hash index), each
  // group newest first.
  std::vector<std::vector<Record>> duplicate_groups() const;
  std::size_t count() const;  // from the database: readable also while locked
  Record find(const std::string& path) const;
  std::vector<Record> find_by_sha256(const std::string& sha256_hex) const;
  std::optional<std::string> text_of(const std::string& path) const;
  // Stores a new item and finishes its job in one transaction. Unless the item allows a
  // duplicate, an item already holding the same content refuses it there: nothing is written.
  // Items stored at the same moment by several workers share one transaction (group commit):
  // each call returns once the group holding its item is on disk.
  InsertOutcome insert_item(const NewItem& item);
  // The same without waiting: the item goes to the store's committer, and `finished` runs on
  // the committer's thread once the group holding the item is on disk (with the outcome) or has
  // failed (with the error). Waits only while many items are waiting already.
  using InsertFinished = std::function<void(const InsertOutcome&, std::exception_ptr)>;
  void insert_item_later(NewItem item, InsertFinished finished);
  // Returns once every item handed over so far is committed and its `finished` has run.
  void drain();
  // Replaces an item's record (same path) and refreshes its index row.
  void update_item(const nlohmann::json& record);
  // The same for many records in one transaction.
  void update_items(const std::vector<nlohmann::json>& records);

  // Items sharing features with `record` (see relations.hpp), strongest first, newest first on
  // ties: their public forms with the weight of what they share.
  struct RelatedItem {
    nlohmann::json item;
    double weight = 0;
  };
  std::vector<RelatedItem> related(const nlohmann::json& record, std::size_t limit) const;
  // The titles of the same, without reading the database.
  std::vector<std::string> related_titles(const nlohmann::json& record, std::size_t limit) const;
  // Edges among all items (see graph_edges in relations.hpp), kept until the archive changes.
  std::vector<GraphEdge> graph_edges(std::size_t per_node, std::size_t max_edges) const;

  // The stored item that a text with these terms nearly copies, the nearest (newest on ties);
  // null when there is none.
  Record near_copy_of(const content::TermVector& terms) const;
  // How many items hold each term among their top terms, for tags weighed against the library.
  content::LibraryTerms library_terms() const;
  // The user's corrections as examples.
  const CorrectionExamples& examples() const { return examples_; }
  // Keeps what a saved correction of an item (its record before and after) teaches as the
  // item's example, replacing what an earlier correction taught.
  void learn_correction(const nlohmann::json& before, const nlohmann::json& after);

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
  bool write_group(const std::vector<PendingInsert*>& group);
  InsertOutcome insert_one(const PendingInsert& pending, std::int64_t& id);
  void write_index_row(std::int64_t rowid, const IndexRow& row, const std::string& text,
                       bool replacing);
  void write_terms(std::int64_t rowid, const std::string& terms_text);
  void rebuild_index();
  void load_relations();
  // A stored record text (sealed or not) as a record; null when it cannot be read.
  Record record_of(const std::string& stored) const;
  // The caller holds the database lock.
  Record record_by_id(std::int64_t id) const;
  // The public forms of `ids` read on `db`, which the caller holds.
  std::string public_array_text(Database& db, const std::vector<std::int64_t>& ids) const;
  // Runs `read` on a reading connection of the index file, or on the main connection under its
  // lock while the index lives in memory.
  std::string read_index(const std::function<std::string(Database&)>& read) const;
  std::string seal(const std::string& plain, const char* purpose) const;
  std::optional<std::string> open(const std::string& stored, const char* purpose) const;

  Vault& vault_;
  std::filesystem::path index_file_;
  mutable std::mutex db_mutex_;
  mutable Database db_;
  // A second connection for the small reads of jobs and single items, so they need not wait
  // for a group commit in progress (the log lets readers see the last committed state).
  mutable std::mutex reader_mutex_;
  mutable Database reader_;
  CorrectionExamples examples_;
  // Connections of their own to the index file, for lists and searches to run side by side;
  // none while the index lives in memory. Lock order: this one first, then the database.
  mutable std::shared_mutex index_readers_mutex_;
  std::unique_ptr<ReadConnections> index_readers_;

  // Lock order everywhere: the database first, then the relations, then the terms.
  mutable std::shared_mutex relations_mutex_;
  std::atomic<bool> loaded_ = false;
  RelationIndex relations_;
  // Each item's top terms by item id, under a lock of their own (taken after the relations').
  mutable std::shared_mutex terms_mutex_;
  TermIndex item_terms_;
  mutable TextCache public_cache_{std::size_t{64} << 20};
  mutable std::mutex graph_mutex_;
  mutable std::uint64_t graph_version_ = ~std::uint64_t{0};
  mutable std::vector<IdEdge> graph_edges_;

  // Items waiting for the next group commit, written by one committer thread: whatever gathers
  // while a group is being written goes into the next one.
  void run_committer();
  std::mutex group_mutex_;
  std::condition_variable group_cv_;       // the committer waits for items
  std::condition_variable group_room_cv_;  // writers wait for room, drain() for the end
  std::deque<std::unique_ptr<PendingInsert>> group_queue_;
  std::size_t group_in_flight_ = 0;  // taken by the committer, not finished yet
  bool group_stopping_ = false;
  std::thread committer_;

  // Steps of running jobs live in memory: a restart queues unfinished jobs again anyway.
  mutable std::mutex live_mutex_;
  std::map<std::string, std::pair<std::string, std::string>> live_;  // id -> {status, progress}
};

}  // namespace velmora
