/*
 * Keeps items, entities and jobs in an SQLite database, a full-text index attached to the same
 * connection as idx, and the parsed item records in memory. Queries that need SQL collect ids
 * under db_mutex_ and then turn them into records under cache_mutex_, so an id without a cached
 * record is left out. Records, texts, job parameters and job errors pass through the vault on
 * their way in and out. load fills the cache and unload empties it. Inserts gather in a queue that
 * one of the waiting callers commits as a group, and the progress of running jobs stays in memory
 * under live_mutex_.
 */
#include "archive_store.hpp"

#include "file_util.hpp"
#include "relations.hpp"

#include <algorithm>
#include <exception>

namespace velmora {
using nlohmann::json;
namespace fs = std::filesystem;
namespace {

// Each stored column is sealed and opened under the same purpose, so a change here must also
// consider the values already sealed in existing databases.
constexpr const char* kRecordPurpose = "item-record";
constexpr const char* kTextPurpose = "item-text";
constexpr const char* kEntityPurpose = "entity-record";
constexpr const char* kJobPurpose = "job-params";
constexpr const char* kJobErrorPurpose = "job-error";

// Joins the strings of an array member with spaces, skipping other values: ["a", 3, "b"] gives "a
// b". A missing key or a member that is no array gives an empty string.
std::string joined(const json& record, const char* key) {
  std::string out;
  const auto it = record.find(key);
  if (it == record.end() || !it->is_array()) return out;
  for (const auto& v : *it) {
    if (!v.is_string()) continue;
    if (!out.empty()) out += ' ';
    out += v.get<std::string>();
  }
  return out;
}

}  // namespace

// The tables must exist before anything is read, and the index is attached last. With the vault
// enabled the index is kept in memory, because it holds the words of the items in plain form.
ArchiveStore::ArchiveStore(const fs::path& db_file, const fs::path& index_file, Vault& vault)
    : vault_(vault), index_file_(index_file), db_(db_file) {
  create_schema();
  attach_index(vault_.enabled());
}

// Safe to repeat on an existing database, since each statement creates only what is absent.
// AUTOINCREMENT never hands out an id again, so a higher item id means a later insert, which the
// newest-first orders rely on. The index on sha is not unique because insert_item may be told to
// allow duplicates.
void ArchiveStore::create_schema() {
  db_.exec(R"sql(
    CREATE TABLE IF NOT EXISTS items(
      id INTEGER PRIMARY KEY AUTOINCREMENT,
      path TEXT NOT NULL UNIQUE,
      sha TEXT NOT NULL,
      job_id TEXT NOT NULL DEFAULT '',
      record TEXT NOT NULL,
      body TEXT NOT NULL DEFAULT '',
      created_at TEXT NOT NULL);
    CREATE INDEX IF NOT EXISTS items_sha ON items(sha);
    CREATE TABLE IF NOT EXISTS entities(
      seq INTEGER PRIMARY KEY AUTOINCREMENT,
      id TEXT NOT NULL UNIQUE,
      record TEXT NOT NULL);
    CREATE TABLE IF NOT EXISTS jobs(
      seq INTEGER PRIMARY KEY AUTOINCREMENT,
      id TEXT NOT NULL UNIQUE,
      status TEXT NOT NULL,
      progress TEXT NOT NULL DEFAULT '',
      error TEXT NOT NULL DEFAULT '',
      item_path TEXT NOT NULL DEFAULT '',
      params TEXT NOT NULL,
      metadata TEXT NOT NULL DEFAULT '{}',
      created_at TEXT NOT NULL,
      updated_at TEXT NOT NULL);
  )sql");
}

// Switches idx between the index file and a memory database, dropping the current attachment first
// because SQLite refuses a second database under the same name. It takes db_mutex_ itself, so
// callers must not hold it. A new memory index starts empty and needs rebuild_index.
void ArchiveStore::attach_index(bool in_memory) {
  std::lock_guard lock(db_mutex_);
  try {
    db_.exec("DETACH DATABASE idx");
  } catch (const std::exception&) {
    // Not attached yet.
  }
  auto attach = db_.prepare("ATTACH DATABASE ? AS idx");
  attach.bind(1, in_memory ? std::string(":memory:") : index_file_.string());
  attach.run();
  // A memory database has no write-ahead log, so the journal mode is set for the file alone.
  if (!in_memory) db_.exec("PRAGMA idx.journal_mode=WAL");
  db_.exec(
      "CREATE VIRTUAL TABLE IF NOT EXISTS idx.search USING fts5("
      "title, file_name, summary, tags, key_concepts, document_form, domain, body, "
      "tokenize='unicode61 remove_diacritics 2')");
}

std::string ArchiveStore::seal(const std::string& plain, const char* purpose) const {
  return vault_.seal(plain, purpose);
}

std::optional<std::string> ArchiveStore::open(const std::string& stored,
                                              const char* purpose) const {
  return vault_.open(stored, purpose);
}

// The index row carries the item's id as its rowid, which is how search gets back to the item.
// Deleting first makes the call work for both new and changed items. The caller holds db_mutex_,
// and all columns are written anew, so the full text must be passed even when only the record
// changed.
void ArchiveStore::index_row(std::int64_t rowid, const json& record, const std::string& text) {
  auto del = db_.prepare("DELETE FROM idx.search WHERE rowid = ?");
  del.bind(1, rowid).run();
  std::string form = text_member(record, "document_form");
  std::replace(form.begin(), form.end(), '_', ' ');
  auto ins = db_.prepare(
      "INSERT INTO idx.search(rowid, title, file_name, summary, tags, key_concepts, document_form, "
      "domain, body) VALUES(?,?,?,?,?,?,?,?,?)");
  ins.bind(1, rowid)
      .bind(2, text_member(record, "title"))
      .bind(3, text_member(record, "file_name"))
      .bind(4, text_member(record, "summary"))
      .bind(5, joined(record, "tags") + " " + joined(record, "contexts") + " " +
                   text_member(record, "storage_context"))
      .bind(6, joined(record, "key_concepts"))
      .bind(7, form)
      .bind(8, text_member(record, "domain"))
      .bind(9, text);
  ins.run();
}

// Fills the index again from the items table; the caller holds db_mutex_. An item whose record
// cannot be opened or parsed is left out, while one whose body cannot be opened is still indexed
// by its record, with an empty body.
void ArchiveStore::rebuild_index() {
  db_.exec("DELETE FROM idx.search");
  Transaction tx(db_);
  auto rows = db_.prepare("SELECT id, record, body FROM items ORDER BY id");
  while (rows.step()) {
    const auto record = open(rows.text(1), kRecordPurpose);
    const auto body = open(rows.text(2), kTextPurpose);
    if (!record) continue;
    const json doc = json::parse(*record, nullptr, false);
    if (doc.is_object()) index_row(rows.integer(0), doc, body.value_or(""));
  }
  tx.commit();
}

// Adds or replaces one item in all the in-memory maps; the caller holds cache_mutex_ exclusively.
// A replaced item keeps its place in order_, and a new one goes to the end, so ids must arrive in
// ascending order for items() to return the newest first.
void ArchiveStore::cache_put(std::int64_t id, const json& record) {
  const std::string path = text_member(record, "path");
  if (const auto old = by_id_.find(id); old == by_id_.end()) {
    order_.push_back(id);
  } else {
    // public_text_ is keyed by the record's address, so the entry has to go while the old record
    // is still at hand; left behind, it could be matched to another record allocated at that
    // address.
    public_text_.erase(old->second.get());
  }
  auto stored = std::make_shared<const json>(record);
  // The replace handler puts a substitute character in place of invalid UTF-8, where the default
  // handler would throw.
  public_text_[stored.get()] = std::make_shared<const std::string>(
      public_record(record).dump(-1, ' ', false, json::error_handler_t::replace));
  by_id_[id] = std::move(stored);
  id_by_path_[path] = id;
  // The old features are taken out of holders_ before the new ones go in, otherwise a feature the
  // item has lost would still count in related(). For a new id this list is empty.
  for (const auto& [key, w] : features_by_id_[id]) {
    auto it = holders_.find(key);
    if (it == holders_.end()) continue;
    it->second.erase(id);
    if (it->second.empty()) holders_.erase(it);
  }
  auto features = item_features(record);
  for (const auto& [key, w] : features) holders_[key][id] = w;
  features_by_id_[id] = std::move(features);
}

// Undoes cache_put and does nothing for an unknown id, so commit_group can call it for rows it
// rolls back. The caller holds cache_mutex_ exclusively. The path is read from the record, so it
// must be erased before by_id_ lets the record go.
void ArchiveStore::cache_drop(std::int64_t id) {
  const auto it = by_id_.find(id);
  if (it == by_id_.end()) return;
  public_text_.erase(it->second.get());
  id_by_path_.erase(text_member(*it->second, "path"));
  by_id_.erase(it);
  std::erase(order_, id);
  for (const auto& [key, w] : features_by_id_[id]) {
    if (auto h = holders_.find(key); h != holders_.end()) h->second.erase(id);
  }
  features_by_id_.erase(id);
}

// Scores other items by the features they share with the record, walking only the holders of its
// own features instead of the whole library. The record need not be stored: it is matched by path
// only to leave itself out.
std::vector<std::pair<Record, double>> ArchiveStore::related(const json& record,
                                                             std::size_t limit) const {
  constexpr std::size_t kNoise = 2000;  // a feature most items share says little
  const auto mine = item_features(record);
  const std::string self = text_member(record, "path");
  std::shared_lock cache(cache_mutex_);
  std::map<std::int64_t, double> score;
  for (const auto& [key, w] : mine) {
    const auto it = holders_.find(key);
    if (it == holders_.end() || it->second.size() > kNoise) continue;
    // A shared feature counts for the smaller of the two weights. With a at 0.5 and b at 0.2 here,
    // and a at 0.3 and b at 0.4 there, the score is 0.3 + 0.2 = 0.5.
    for (const auto& [id, other_w] : it->second) score[id] += std::min(w, other_w);
  }
  const auto self_it = id_by_path_.find(self);
  // Row ids start at 1, so -1 excludes nothing when the path is not in the cache.
  const std::int64_t self_id = self_it == id_by_path_.end() ? -1 : self_it->second;
  std::vector<std::pair<std::int64_t, double>> ranked;
  ranked.reserve(score.size());
  for (const auto& [id, s] : score) {
    if (id != self_id) ranked.emplace_back(id, s);
  }
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first > b.first;
  });
  if (ranked.size() > limit) ranked.resize(limit);
  std::vector<std::pair<Record, double>> out;
  for (const auto& [id, s] : ranked) out.emplace_back(by_id_.at(id), s);
  return out;
}

void ArchiveStore::clear_cache() {
  order_.clear();
  by_id_.clear();
  public_text_.clear();
  id_by_path_.clear();
  holders_.clear();
  features_by_id_.clear();
}

// Does nothing while an enabled vault is locked, leaving loaded() as it was. Otherwise it builds
// the cache from scratch in id order, skipping records that cannot be opened or parsed.
void ArchiveStore::load() {
  if (vault_.enabled() && !vault_.unlocked()) return;
  // Lock order everywhere: the database first, then the cache.
  std::lock_guard lock(db_mutex_);
  std::unique_lock cache(cache_mutex_);
  clear_cache();
  auto rows = db_.prepare("SELECT id, record FROM items ORDER BY id");
  while (rows.step()) {
    const auto record = open(rows.text(1), kRecordPurpose);
    if (!record) continue;
    json doc = json::parse(*record, nullptr, false);
    if (doc.is_object()) cache_put(rows.integer(0), doc);
  }
  std::int64_t indexed = 0;
  {
    auto c = db_.prepare("SELECT count(*) FROM idx.search");
    if (c.step()) indexed = c.integer(0);
  }
  // With the vault enabled the index lives in memory and has to be filled on each load. An index
  // file is reused when its row count equals the number of cached items: 120 rows for 121 items
  // causes a rebuild.
  if (vault_.enabled() || indexed != static_cast<std::int64_t>(order_.size())) rebuild_index();
  loaded_ = true;
}

// Empties the cache and, with the vault enabled, the memory index too, since both hold readable
// contents. The next load fills them again.
void ArchiveStore::unload() {
  std::lock_guard lock(db_mutex_);
  {
    std::unique_lock cache(cache_mutex_);
    clear_cache();
    loaded_ = false;
  }
  if (vault_.enabled()) db_.exec("DELETE FROM idx.search");
}

void ArchiveStore::seal_everything() {
  // The index moves into memory first; the plain index file goes once everything is sealed.
  attach_index(true);
  {
    std::lock_guard lock(db_mutex_);
    rebuild_index();
    Transaction tx(db_);
    {
      auto rows = db_.prepare("SELECT id, record, body, sha FROM items");
      auto upd = db_.prepare("UPDATE items SET record = ?, body = ?, sha = ? WHERE id = ?");
      while (rows.step()) {
        const std::string record = rows.text(1);
        const std::string body = rows.text(2);
        // A sealed row is passed over, so a second run does not seal it twice.
        if (Vault::is_sealed(record)) continue;
        const json doc = json::parse(record, nullptr, false);
        // insert_one and find_by_sha256 compare the sha column with lookup_hash, so the column has
        // to change to that form along with the sealing. A record without its own hash keeps the
        // stored value.
        const std::string sha = doc.is_object()
                                    ? doc.value("/_internal/sha256"_json_pointer, std::string())
                                    : std::string();
        upd.bind(1, seal(record, kRecordPurpose))
            .bind(2, seal(body, kTextPurpose))
            .bind(3, sha.empty() ? rows.text(3) : vault_.lookup_hash(sha))
            .bind(4, rows.integer(0));
        upd.run();
        upd.reset();
      }
    }
    {
      auto rows = db_.prepare("SELECT seq, record FROM entities");
      auto upd = db_.prepare("UPDATE entities SET record = ? WHERE seq = ?");
      while (rows.step()) {
        if (Vault::is_sealed(rows.text(1))) continue;
        upd.bind(1, seal(rows.text(1), kEntityPurpose)).bind(2, rows.integer(0));
        upd.run();
        upd.reset();
      }
    }
    {
      auto rows = db_.prepare("SELECT seq, params, error FROM jobs");
      auto upd = db_.prepare("UPDATE jobs SET params = ?, error = ? WHERE seq = ?");
      while (rows.step()) {
        const std::string params = rows.text(1);
        const std::string error = rows.text(2);
        upd.bind(1, Vault::is_sealed(params) ? params : seal(params, kJobPurpose))
            .bind(2,
                  error.empty() || Vault::is_sealed(error) ? error : seal(error, kJobErrorPurpose))
            .bind(3, rows.integer(0));
        upd.run();
        upd.reset();
      }
    }
    // VACUUM cannot run inside a transaction, so the commit comes first.
    tx.commit();
    // Rewrite the file so no page of the plain records stays behind, then empty the log.
    db_.exec("VACUUM");
    db_.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  std::error_code ec;
  // The side files SQLite keeps next to a database can hold index content as well. The error code
  // keeps a failed removal from throwing.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    fs::remove(index_file_.string() + suffix, ec);
  }
}

bool ArchiveStore::loaded() const {
  std::shared_lock cache(cache_mutex_);
  return loaded_;
}

std::vector<Record> ArchiveStore::items() const {
  std::shared_lock cache(cache_mutex_);
  std::vector<Record> out;
  out.reserve(order_.size());
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) out.push_back(by_id_.at(*it));
  return out;
}

// Walks from the newest item and counts only those that pass keep: offset 2 and limit 3 return the
// third to fifth matches. keep runs under the shared cache lock, so it must not call anything that
// changes the cache.
std::vector<Record> ArchiveStore::items_page(const std::function<bool(const json&)>& keep,
                                             std::size_t offset, std::size_t limit) const {
  std::shared_lock cache(cache_mutex_);
  std::vector<Record> out;
  for (auto it = order_.rbegin(); it != order_.rend() && out.size() < limit; ++it) {
    const Record& item = by_id_.at(*it);
    if (!keep(*item)) continue;
    if (offset > 0) {
      --offset;
      continue;
    }
    out.push_back(item);
  }
  return out;
}

// Sorting by sha puts equal hashes next to each other, so a new group starts whenever the value
// changes: (x,9), (x,4), (y,7), (y,2) give {9,4} and {7,2}, newest first. Rows with an empty sha
// are ignored.
std::vector<std::vector<Record>> ArchiveStore::duplicate_groups() const {
  std::vector<std::vector<std::int64_t>> ids;
  {
    std::lock_guard lock(db_mutex_);
    auto q = db_.prepare(
        "SELECT sha, id FROM items WHERE sha IN "
        "(SELECT sha FROM items WHERE sha <> '' GROUP BY sha HAVING count(*) > 1) "
        "ORDER BY sha, id DESC");
    std::string current;
    while (q.step()) {
      std::string sha = q.text(0);
      if (ids.empty() || sha != current) {
        ids.emplace_back();
        current = std::move(sha);
      }
      ids.back().push_back(q.integer(1));
    }
  }
  std::shared_lock cache(cache_mutex_);
  std::vector<std::vector<Record>> out;
  for (const auto& group : ids) {
    std::vector<Record> records;
    for (auto id : group) {
      if (const auto it = by_id_.find(id); it != by_id_.end()) records.push_back(it->second);
    }
    // Items absent from the cache may have shrunk a group to one record, which is no duplicate any
    // more.
    if (records.size() > 1) out.push_back(std::move(records));
  }
  return out;
}

// Finds the prepared text by the record's address. A record that was replaced since the caller got
// it is no longer in the map, so its text is made afresh from the caller's own copy.
std::shared_ptr<const std::string> ArchiveStore::public_text(const Record& record) const {
  {
    std::shared_lock cache(cache_mutex_);
    if (const auto it = public_text_.find(record.get()); it != public_text_.end())
      return it->second;
  }
  return std::make_shared<const std::string>(
      public_record(*record).dump(-1, ' ', false, json::error_handler_t::replace));
}

// Counts database rows, including those the cache could not open, so it can exceed items().size()
// and works before load.
std::size_t ArchiveStore::count() const {
  std::lock_guard lock(db_mutex_);
  auto c = db_.prepare("SELECT count(*) FROM items");
  return c.step() ? static_cast<std::size_t>(c.integer(0)) : 0;
}

Record ArchiveStore::find(const std::string& path) const {
  std::shared_lock cache(cache_mutex_);
  const auto it = id_by_path_.find(path);
  return it == id_by_path_.end() ? nullptr : by_id_.at(it->second);
}

std::vector<Record> ArchiveStore::find_by_sha256(const std::string& sha256_hex) const {
  std::vector<std::int64_t> ids;
  {
    std::lock_guard lock(db_mutex_);
    auto q = db_.prepare("SELECT id FROM items WHERE sha = ? ORDER BY id");
    q.bind(1, vault_.lookup_hash(sha256_hex));
    while (q.step()) ids.push_back(q.integer(0));
  }
  std::shared_lock cache(cache_mutex_);
  std::vector<Record> out;
  for (auto id : ids) {
    if (const auto it = by_id_.find(id); it != by_id_.end()) out.push_back(it->second);
  }
  return out;
}

// Returns nullopt both for an unknown path and for a text that cannot be opened.
std::optional<std::string> ArchiveStore::text_of(const std::string& path) const {
  std::lock_guard lock(db_mutex_);
  auto q = db_.prepare("SELECT body FROM items WHERE path = ?");
  q.bind(1, path);
  if (!q.step()) return std::nullopt;
  return open(q.text(0), kTextPurpose);
}

namespace {
// The most items one transaction takes. With 300 waiting, the first group takes 256 and the next
// caller to lead finds the other 44 and whatever has arrived since.
constexpr std::size_t kGroupItems = 256;
}  // namespace

// Lives on the stack of the thread in insert_item. The queue's pointers to it stay valid because
// that thread does not return until finished is set, under group_mutex_.
struct ArchiveStore::PendingInsert {
  const NewItem* item = nullptr;
  InsertOutcome outcome;
  std::exception_ptr error;
  bool finished = false;
};

// Blocks until the item's group has been written, then returns its outcome or rethrows its error
// in the caller's own thread. One caller at a time leads and the rest wait. The leader may find
// its own item beyond the cap, so it loops until that item is done.
InsertOutcome ArchiveStore::insert_item(const NewItem& item) {
  PendingInsert mine;
  mine.item = &item;
  std::unique_lock group(group_mutex_);
  group_queue_.push_back(&mine);
  while (!mine.finished) {
    if (group_committing_) {
      group_cv_.wait(group);
      continue;
    }
    // This caller commits what has gathered while the last group was being written: a lone
    // writer waits for nobody, many writers share one sync to disk.
    group_committing_ = true;
    std::vector<PendingInsert*> batch;
    const std::size_t take = std::min(group_queue_.size(), kGroupItems);
    batch.assign(group_queue_.begin(), group_queue_.begin() + static_cast<std::ptrdiff_t>(take));
    group_queue_.erase(group_queue_.begin(),
                       group_queue_.begin() + static_cast<std::ptrdiff_t>(take));
    // The queue is unlocked during the write so that other callers can line up for the next group.
    group.unlock();
    commit_group(batch);
    group.lock();
    for (auto* pending : batch) pending->finished = true;
    group_committing_ = false;
    group_cv_.notify_all();
  }
  if (mine.error) std::rethrow_exception(mine.error);
  return mine.outcome;
}

// One transaction for the group; an item that fails is rolled back alone.
void ArchiveStore::commit_group(const std::vector<PendingInsert*>& group) {
  std::vector<std::pair<std::int64_t, PendingInsert*>> stored;
  try {
    std::lock_guard lock(db_mutex_);
    Transaction tx(db_);
    for (auto* pending : group) {
      db_.exec("SAVEPOINT item");
      std::int64_t id = 0;
      try {
        pending->outcome = insert_one(*pending->item, id);
        if (pending->outcome.stored) {
          index_row(id, pending->item->record, pending->item->text);
          stored.emplace_back(id, pending);
        }
        db_.exec("RELEASE item");
      } catch (...) {
        pending->error = std::current_exception();
        // A stored outcome means insert_one has already put the record in the cache, so a later
        // failure in indexing must take it out again.
        if (pending->outcome.stored) {
          std::unique_lock cache(cache_mutex_);
          cache_drop(id);
          pending->outcome = {};
        }
        // ROLLBACK TO undoes the item's changes but leaves the savepoint open, so RELEASE must
        // follow to close it.
        db_.exec("ROLLBACK TO item");
        db_.exec("RELEASE item");
      }
    }
    tx.commit();
  } catch (...) {
    const auto error = std::current_exception();
    std::unique_lock cache(cache_mutex_);
    // When the group as a whole fails, items with an error of their own keep it and the rest get
    // the common one. None of the rows exist now, so those already cached are dropped.
    for (auto* pending : group) {
      if (!pending->error) pending->error = error;
    }
    for (const auto& [id, pending] : stored) cache_drop(id);
    return;
  }
  // The live progress goes only after the commit. In between, job() already ignores it because the
  // row says done.
  std::lock_guard live(live_mutex_);
  for (const auto& [id, pending] : stored) live_.erase(pending->item->job_id);
}

// Inside the group's transaction: the duplicate check, the row and the job's end.
InsertOutcome ArchiveStore::insert_one(const NewItem& item, std::int64_t& id) {
  const std::string path = text_member(item.record, item_key::kPath);
  const std::string lookup_sha = vault_.lookup_hash(item.sha256);
  if (!item.allow_duplicate) {
    auto holder = db_.prepare("SELECT id FROM items WHERE sha = ? ORDER BY id LIMIT 1");
    holder.bind(1, lookup_sha);
    // Items stored earlier in the same group are seen too, since they share the transaction. The
    // caller gets the oldest holder, or null if that is not in the cache, and id stays untouched.
    if (holder.step()) {
      std::shared_lock cache(cache_mutex_);
      const auto it = by_id_.find(holder.integer(0));
      return {false, it == by_id_.end() ? nullptr : it->second};
    }
  }
  auto ins = db_.prepare(
      "INSERT INTO items(path, sha, job_id, record, body, created_at) VALUES(?,?,?,?,?,?)");
  ins.bind(1, path)
      .bind(2, lookup_sha)
      .bind(3, item.job_id)
      .bind(4, seal(item.record.dump(), kRecordPurpose))
      .bind(5, seal(item.text, kTextPurpose))
      .bind(6, iso_utc_now());
  ins.run();
  id = db_.last_insert_id();
  if (!item.job_id.empty()) {
    auto job = db_.prepare(
        "UPDATE jobs SET status = 'done', progress = 'Done', item_path = ?, updated_at = ? WHERE "
        "id = ?");
    job.bind(1, path).bind(2, iso_utc_now()).bind(3, item.job_id).run();
  }
  // The record is readable before the job reads as done, so a finished job always has its result.
  std::unique_lock cache(cache_mutex_);
  cache_put(id, item.record);
  return {true, nullptr};
}

void ArchiveStore::update_item(const json& record) { update_items({record}); }

// All paths are resolved before any write, so one unknown path throws and changes nothing. The
// rows then change in one transaction, and the cache follows only after the commit, so a failed
// write leaves the old records readable. The path must stay the same, as it is what finds the
// item.
void ArchiveStore::update_items(const std::vector<json>& records) {
  std::vector<std::int64_t> ids;
  {
    std::shared_lock cache(cache_mutex_);
    for (const auto& record : records) {
      const auto it = id_by_path_.find(text_member(record, "path"));
      if (it == id_by_path_.end()) throw std::runtime_error("unknown item");
      ids.push_back(it->second);
    }
  }
  {
    std::lock_guard lock(db_mutex_);
    Transaction tx(db_);
    auto upd = db_.prepare("UPDATE items SET record = ? WHERE id = ?");
    auto body = db_.prepare("SELECT body FROM items WHERE id = ?");
    for (std::size_t i = 0; i < records.size(); ++i) {
      upd.bind(1, seal(records[i].dump(), kRecordPurpose)).bind(2, ids[i]);
      upd.run();
      upd.reset();
      body.bind(1, ids[i]);
      // The text itself does not change, but index_row replaces the whole index row and needs it
      // again.
      const std::string text = body.step() ? open(body.text(0), kTextPurpose).value_or("") : "";
      body.reset();
      index_row(ids[i], records[i], text);
    }
    tx.commit();
  }
  std::unique_lock cache(cache_mutex_);
  for (std::size_t i = 0; i < records.size(); ++i) cache_put(ids[i], records[i]);
}

// bm25 gives better matches lower values, so the ascending order puts the best first. The weights
// follow the column order in attach_index, from 10 for the title to 1 for the body, and must
// change with it. The result can be shorter than limit when an id is not cached.
std::vector<Record> ArchiveStore::search(const std::string& match_expression,
                                         std::size_t limit) const {
  std::vector<std::int64_t> ids;
  {
    std::lock_guard lock(db_mutex_);
    auto q = db_.prepare(
        "SELECT rowid FROM idx.search WHERE search MATCH ? "
        "ORDER BY bm25(search, 10.0, 6.0, 4.0, 4.0, 4.0, 2.0, 2.0, 1.0) LIMIT ?");
    q.bind(1, match_expression).bind(2, static_cast<std::int64_t>(limit));
    while (q.step()) ids.push_back(q.integer(0));
  }
  std::shared_lock cache(cache_mutex_);
  std::vector<Record> out;
  for (auto id : ids) {
    if (const auto it = by_id_.find(id); it != by_id_.end()) out.push_back(it->second);
  }
  return out;
}

std::vector<json> ArchiveStore::entities() const {
  std::lock_guard lock(db_mutex_);
  std::vector<json> out;
  auto q = db_.prepare("SELECT record FROM entities ORDER BY seq");
  while (q.step()) {
    const auto text = open(q.text(0), kEntityPurpose);
    if (!text) continue;
    json doc = json::parse(*text, nullptr, false);
    if (doc.is_object()) out.push_back(std::move(doc));
  }
  return out;
}

std::optional<json> ArchiveStore::entity(const std::string& id) const {
  std::lock_guard lock(db_mutex_);
  auto q = db_.prepare("SELECT record FROM entities WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  const auto text = open(q.text(0), kEntityPurpose);
  if (!text) return std::nullopt;
  json doc = json::parse(*text, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  return doc;
}

// The id column is unique, so inserting an entity_id a second time fails instead of replacing the
// first.
void ArchiveStore::insert_entity(const json& entity) {
  std::lock_guard lock(db_mutex_);
  auto ins = db_.prepare("INSERT INTO entities(id, record) VALUES(?, ?)");
  ins.bind(1, entity.value("entity_id", std::string()))
      .bind(2, seal(entity.dump(), kEntityPurpose))
      .run();
}

// One transaction covers the list, so either every job is queued or none is.
void ArchiveStore::create_jobs(const std::vector<std::pair<std::string, json>>& jobs) {
  if (jobs.empty()) return;
  std::lock_guard lock(db_mutex_);
  const std::string now = iso_utc_now();
  Transaction tx(db_);
  auto ins = db_.prepare(
      "INSERT INTO jobs(id, status, progress, params, created_at, updated_at) VALUES(?, 'queued', "
      "'', ?, ?, ?)");
  for (const auto& [id, params] : jobs) {
    ins.bind(1, id).bind(2, seal(params.dump(), kJobPurpose)).bind(3, now).bind(4, now);
    ins.run();
    ins.reset();
  }
  tx.commit();
}

// A running state is kept in memory only, which spares a database write for each progress step.
// The row still says queued meanwhile, so unfinished_jobs finds the job again after a restart. Any
// other state removes the live entry and is written to the row.
void ArchiveStore::set_job_state(const std::string& id, const std::string& status,
                                 const std::string& progress) {
  {
    std::lock_guard live(live_mutex_);
    if (status == "running") {
      live_[id] = {status, progress};
      return;
    }
    live_.erase(id);
  }
  std::lock_guard lock(db_mutex_);
  auto upd = db_.prepare("UPDATE jobs SET status = ?, progress = ?, updated_at = ? WHERE id = ?");
  upd.bind(1, status).bind(2, progress).bind(3, iso_utc_now()).bind(4, id).run();
}

void ArchiveStore::fail_job(const std::string& id, const std::string& error, const json& metadata) {
  std::string progress;  // the step the job failed in
  {
    std::lock_guard live(live_mutex_);
    if (const auto it = live_.find(id); it != live_.end()) progress = it->second.second;
    live_.erase(id);
  }
  std::lock_guard lock(db_mutex_);
  auto upd = db_.prepare(
      "UPDATE jobs SET status = 'failed', progress = ?, error = ?, metadata = ?, updated_at = ? "
      "WHERE id = ?");
  std::string stored_error = error;
  // The job must end as failed even when its error cannot be sealed, so a fixed sentence without
  // the details is stored instead.
  try {
    stored_error = seal(error, kJobErrorPurpose);
  } catch (const std::exception&) {
    stored_error = "The job failed while the vault was locked.";
  }
  upd.bind(1, progress)
      .bind(2, stored_error)
      .bind(3, metadata.dump())
      .bind(4, iso_utc_now())
      .bind(5, id)
      .run();
}

// Reads the row and lays the live progress over it: a row saying queued with a live entry of
// running is reported as running, with its current step. Parameters that cannot be opened give
// readable = false and an empty object.
std::optional<JobRow> ArchiveStore::job(const std::string& id) const {
  std::lock_guard lock(db_mutex_);
  auto q = db_.prepare(
      "SELECT id, status, progress, error, item_path, params, metadata FROM jobs WHERE id = ?");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  JobRow row;
  row.id = q.text(0);
  row.status = q.text(1);
  row.progress = q.text(2);
  row.error = open(q.text(3), kJobErrorPurpose).value_or("");
  row.item_path = q.text(4);
  const auto params = open(q.text(5), kJobPurpose);
  row.readable = params.has_value();
  row.params = params ? json::parse(*params, nullptr, false) : json::object();
  if (!row.params.is_object()) row.params = json::object();
  row.metadata = json::parse(q.text(6), nullptr, false);
  if (!row.metadata.is_object()) row.metadata = json::object();
  std::lock_guard live(live_mutex_);
  if (const auto it = live_.find(id);
      it != live_.end() && (row.status == "queued" || row.status == "running")) {
    row.status = it->second.first;
    row.progress = it->second.second;
  }
  return row;
}

// Returned in the order the jobs were created.
std::vector<std::string> ArchiveStore::unfinished_jobs() const {
  std::lock_guard lock(db_mutex_);
  std::vector<std::string> out;
  auto q = db_.prepare("SELECT id FROM jobs WHERE status IN ('queued', 'running') ORDER BY seq");
  while (q.step()) out.push_back(q.text(0));
  return out;
}

}  // namespace velmora
