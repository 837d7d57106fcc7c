/*
 * Keeps items, entities and jobs in a SQLite database, passing their records, item texts and job
 * parameters through the vault, and answers listings, searches and relations from an index derived
 * from the items. New items go from the caller into a queue, from which one committer thread
 * writes them in groups and then runs each caller's callback. The index is attached to the writing
 * connection as idx, and parts of it are mirrored in memory for relations, near copies and
 * ready-made public texts. Several reads give nothing until load() has run with the vault
 * unlocked. Where locks nest, db_mutex_ comes before relations_mutex_, and that before
 * terms_mutex_.
 */
#include "archive/archive_store.hpp"

#include "archive/item_edits.hpp"
#include "archive/relations.hpp"
#include "base/bounded_json.hpp"
#include "base/file_util.hpp"

#include "content/atomic_file.hpp"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <limits>
#include <set>

namespace velmora {
using nlohmann::json;
namespace fs = std::filesystem;
namespace {

// The code passes the same string when it seals a column and when it opens it, so the two calls
// have to be changed together.
constexpr const char* kRecordPurpose = "item-record";
constexpr const char* kTextPurpose = "item-text";
constexpr const char* kEntityPurpose = "entity-record";
constexpr const char* kJobPurpose = "job-params";
constexpr const char* kJobErrorPurpose = "job-error";

// Raised whenever the index database's tables change.
constexpr std::int64_t kIndexLayout = 3;
// The weights go by the column order of idx.search: title 10, file_name 6, then summary, tags and
// key_concepts 4 each, document_form and domain 2, body 1. SQLite's bm25() gives better matches
// smaller values, so a plain ascending ORDER BY puts the best first.
constexpr const char* kRanked = "bm25(search, 10.0, 6.0, 4.0, 4.0, 4.0, 2.0, 2.0, 1.0)";

// Null stands both for text that could not be had and for JSON that is not an object, so callers
// have one test to make before they use a record.
Record parsed_record(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  json doc = parse_json(*text, kOwnJson);
  if (!doc.is_object()) return nullptr;
  return std::make_shared<const json>(std::move(doc));
}

}  // namespace

// The thread starts last because it works on the tables and the attached index at once. With the
// vault enabled the index lives in memory, since its rows hold the opened text of the items.
ArchiveStore::ArchiveStore(const fs::path& db_file, const fs::path& index_file, Vault& vault)
    : vault_(vault),
      index_file_(index_file),
      db_(db_file),
      reader_(db_file),
      examples_(db_file, vault) {
  create_schema();
  attach_index(vault_.enabled());
  committer_ = std::thread([this] { run_committer(); });
}

// AUTOINCREMENT keeps SQLite from giving a deleted row's number out again, so a higher items.id is
// a later insert. The listings lean on that when they order by id or rowid to get the newest
// first.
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
  examples_.create_schema();
}

void ArchiveStore::attach_index(bool in_memory) {
  // Every read lent a connection of the old index is over once this is held.
  std::unique_lock readers(index_readers_mutex_);
  index_readers_.reset();
  std::lock_guard lock(db_mutex_);
  // Cached statements may still refer to the old idx, and SQLite refuses to detach a database that
  // a statement is still reading.
  db_.forget_cached();
  try {
    db_.exec("DETACH DATABASE idx");
  } catch (const std::exception&) {
    // Not attached yet.
  }
  // The file name is bound as a value, so a quote in the path needs no escaping.
  auto attach = db_.prepare("ATTACH DATABASE ? AS idx");
  attach.bind(1, in_memory ? std::string(":memory:") : index_file_.string());
  attach.run();
  if (!in_memory) {
    db_.exec("PRAGMA idx.journal_mode=WAL");
    // The index is made again from the items whenever it lacks some, so its commits need not
    // wait for the disk (a crash of the server loses nothing; a power cut only recent rows).
    db_.exec("PRAGMA idx.synchronous=NORMAL");
    // Room for the upper levels of the index's trees (a bounded 32 MiB), so that a search's
    // lookups read only leaf pages.
    db_.exec("PRAGMA idx.cache_size=-32768");
  }
  // The index holds only what the items give, so an index of another layout is dropped and
  // made again from them (load() refills it).
  const std::int64_t layout = [this] {
    // A new index file reports 0 here, so it takes the same path as an outdated one: the drops
    // find nothing and the current layout is stamped.
    auto version = db_.prepare("PRAGMA idx.user_version");
    return version.step() ? version.integer(0) : 0;
  }();
  if (layout != kIndexLayout) {
    db_.exec("DROP TABLE IF EXISTS idx.search");
    db_.exec("DROP TABLE IF EXISTS idx.facts");
    db_.exec("DROP TABLE IF EXISTS idx.public");
    db_.exec("DROP TABLE IF EXISTS idx.terms");
    db_.exec("PRAGMA idx.user_version = " + std::to_string(kIndexLayout));
  }
  // Column order matters: the weights in kRanked are matched to it by position. The tokenizer
  // strips diacritics, so a search for cafe also finds café.
  db_.exec(
      "CREATE VIRTUAL TABLE IF NOT EXISTS idx.search USING fts5("
      "title, file_name, summary, tags, key_concepts, document_form, domain, body, "
      "tokenize='unicode61 remove_diacritics 2')");
  // Each rowid here is the id of the item in the main database, which is what ties the four index
  // tables together. The index on (category, rowid) lets a category's page be read newest first
  // without a sort.
  db_.exec(R"sql(
    CREATE TABLE IF NOT EXISTS idx.facts(
      rowid INTEGER PRIMARY KEY,
      path TEXT NOT NULL,
      title TEXT NOT NULL,
      category TEXT NOT NULL,
      media_kind TEXT NOT NULL,
      original_path TEXT NOT NULL,
      imported_at TEXT NOT NULL,
      context TEXT NOT NULL,
      features TEXT NOT NULL);
    CREATE INDEX IF NOT EXISTS idx.facts_category ON facts(category, rowid);
    CREATE INDEX IF NOT EXISTS idx.facts_media_kind ON facts(media_kind);
    CREATE INDEX IF NOT EXISTS idx.facts_original ON facts(original_path);
    CREATE TABLE IF NOT EXISTS idx.public(rowid INTEGER PRIMARY KEY, text TEXT NOT NULL);
    CREATE TABLE IF NOT EXISTS idx.terms(rowid INTEGER PRIMARY KEY, terms TEXT NOT NULL);
  )sql");
  // A :memory: database belongs to the connection that attached it, so no other connection could
  // read this index; read_index() then falls back to db_.
  if (in_memory) return;
  // hardware_concurrency() may return 0 when the number is not known; the clamp makes that 2
  // connections, and a 64-thread machine gets 16.
  index_readers_ = std::make_unique<ReadConnections>(
      [file = index_file_] {
        // The main database of such a connection is empty and only idx is attached, so a query
        // lent one can reach the index tables but not items or jobs.
        auto db = std::make_unique<Database>(":memory:");
        db->prepare("ATTACH DATABASE ? AS idx").bind(1, file.string()).run();
        // A negative cache_size counts KiB, so each connection may keep 2 MiB of pages, or 32 MiB
        // over the full 16.
        db->exec("PRAGMA idx.cache_size=-2048");
        db->exec("PRAGMA query_only=1");
        return db;
      },
      std::clamp(std::thread::hardware_concurrency(), 2u, 16u));
}

// The shared lock is held for the whole read, so attach_index() cannot take the connections away
// under it. The read transaction gives all queries of one callback the same state, so the ids it
// selects and the texts it fetches for them agree. The callback has to use the connection it is
// given, because db_mutex_ is held only on the fallback path.
std::string ArchiveStore::read_index(const std::function<std::string(Database&)>& read) const {
  std::shared_lock readers(index_readers_mutex_);
  if (index_readers_) {
    const auto lease = index_readers_->lend();
    const ReadTransaction snapshot(*lease);
    return read(*lease);
  }
  std::lock_guard lock(db_mutex_);
  return read(db_);
}

std::string ArchiveStore::seal(const std::string& plain, const char* purpose) const {
  return vault_.seal(plain, purpose);
}

std::optional<std::string> ArchiveStore::open(const std::string& stored,
                                              const char* purpose) const {
  return vault_.open(stored, purpose);
}

// Called with db_mutex_ held and inside the caller's transaction, so that an item and its index
// rows are kept or dropped together.
void ArchiveStore::write_index_row(std::int64_t rowid, const IndexRow& row, const std::string& text,
                                   bool replacing) {
  // The insert below has no OR REPLACE, so an existing search row has to go first. New items and a
  // rebuild skip this step, as they have no old row.
  if (replacing) db_.cached("DELETE FROM idx.search WHERE rowid = ?").bind(1, rowid).run();
  auto& ins = db_.cached(
      "INSERT INTO idx.search(rowid, title, file_name, summary, tags, key_concepts, document_form, "
      "domain, body) VALUES(?,?,?,?,?,?,?,?,?)");
  ins.bind(1, rowid)
      .bind(2, row.title)
      .bind(3, row.file_name)
      .bind(4, row.summary)
      .bind(5, row.tags)
      .bind(6, row.key_concepts)
      .bind(7, row.document_form)
      .bind(8, row.domain)
      .bind(9, text);
  ins.run();
  auto& facts = db_.cached(
      "INSERT OR REPLACE INTO idx.facts(rowid, path, title, category, media_kind, original_path, "
      "imported_at, context, features) VALUES(?,?,?,?,?,?,?,?,?)");
  facts.bind(1, rowid)
      .bind(2, row.path)
      .bind(3, row.title)
      .bind(4, row.category)
      .bind(5, row.media_kind)
      .bind(6, row.original_path)
      .bind(7, row.imported_at)
      .bind(8, row.context_text)
      .bind(9, row.features_text);
  facts.run();
  db_.cached("INSERT OR REPLACE INTO idx.public(rowid, text) VALUES(?, ?)")
      .bind(1, rowid)
      .bind(2, row.public_text)
      .run();
}

// Kept apart from write_index_row() because the terms depend on the body alone: update_items()
// changes a record but not its body, and so leaves this row as it is.
void ArchiveStore::write_terms(std::int64_t rowid, const std::string& terms_text) {
  db_.cached("INSERT OR REPLACE INTO idx.terms(rowid, terms) VALUES(?, ?)")
      .bind(1, rowid)
      .bind(2, terms_text)
      .run();
}

// Expects db_mutex_ to be held. The cached public texts are cleared along with the tables they
// were read from.
void ArchiveStore::rebuild_index() {
  db_.exec("DELETE FROM idx.search");
  db_.exec("DELETE FROM idx.facts");
  db_.exec("DELETE FROM idx.public");
  db_.exec("DELETE FROM idx.terms");
  public_cache_.clear();
  Transaction tx(db_);
  auto rows = db_.prepare("SELECT id, record, body FROM items ORDER BY id");
  while (rows.step()) {
    const auto record = open(rows.text(1), kRecordPurpose);
    const auto body = open(rows.text(2), kTextPurpose);
    // An item whose record cannot be opened, or is not a JSON object, stays in items but gets no
    // index row, so listings and searches pass over it. A body that cannot be opened is indexed as
    // empty text instead.
    if (!record) continue;
    const json doc = parse_json(*record, kOwnJson);
    if (doc.is_object()) {
      write_index_row(rows.integer(0), index_row_of(doc), body.value_or(""), false);
      write_terms(rows.integer(0), content::vector_text(content::term_vector(body.value_or(""))));
    }
  }
  tx.commit();
}

// The relation index from the features kept in the index database: no record is parsed.
void ArchiveStore::load_relations() {
  relations_.clear();
  auto rows = db_.prepare("SELECT rowid, path, title, features FROM idx.facts ORDER BY rowid");
  while (rows.step()) {
    relations_.put(rows.integer(0), features_from_text(rows.text(3)), rows.text(1), rows.text(2));
  }
  // load() already holds relations_mutex_ at this point, so this lock comes second, as in
  // unload(). Taking the two in the opposite order elsewhere could deadlock.
  std::unique_lock lock(terms_mutex_);
  item_terms_.clear();
  auto terms = db_.prepare("SELECT rowid, terms FROM idx.terms ORDER BY rowid");
  while (terms.step()) {
    item_terms_.put(terms.integer(0), content::vector_from_text(terms.text(1)));
  }
}

void ArchiveStore::load() {
  // With a locked vault nothing can be indexed, so this returns without an error and leaves
  // loaded_ as it was; it has to be called again after unlocking.
  if (vault_.enabled() && !vault_.unlocked()) return;
  std::lock_guard lock(db_mutex_);
  std::unique_lock relations(relations_mutex_);
  const auto count_of = [this](const char* sql) {
    auto c = db_.prepare(sql);
    return c.step() ? c.integer(0) : 0;
  };
  const auto items = count_of("SELECT count(*) FROM items");
  // With the vault enabled the index is in memory and is filled afresh each time. Otherwise one
  // table out of step is enough: with 1000 items and 998 rows in idx.facts, all four tables are
  // made again. Only the numbers of rows are compared, so a change in what a row holds is not
  // noticed here.
  if (vault_.enabled() || count_of("SELECT count(*) FROM idx.search") != items ||
      count_of("SELECT count(*) FROM idx.facts") != items ||
      count_of("SELECT count(*) FROM idx.public") != items ||
      count_of("SELECT count(*) FROM idx.terms") != items) {
    rebuild_index();
  }
  load_relations();
  examples_.load();
  // Set last, with db_mutex_ and relations_mutex_ both held, so a reader holding either one sees
  // the flag and the filled index change together.
  loaded_ = true;
}

// Takes back what load() built, and load() may follow again. Without a vault the index file keeps
// its rows, so the next load() can find the counts equal and skip the rebuild.
void ArchiveStore::unload() {
  std::lock_guard lock(db_mutex_);
  {
    std::unique_lock relations(relations_mutex_);
    std::unique_lock terms(terms_mutex_);
    relations_.clear();
    item_terms_.clear();
    loaded_ = false;
  }
  examples_.unload();
  public_cache_.clear();
  // In this case the index tables hold opened text in memory, so they are emptied as well.
  if (vault_.enabled()) {
    db_.exec("DELETE FROM idx.search");
    db_.exec("DELETE FROM idx.facts");
    db_.exec("DELETE FROM idx.public");
    db_.exec("DELETE FROM idx.terms");
  }
}

// Turns a plain store into a sealed one in place. Rows that are sealed already are passed over, so
// it can run again on a store that is partly done.
void ArchiveStore::seal_everything() {
  // Sealed before the vacuum below rewrites the file.
  examples_.seal_everything();
  // The index moves into memory first; the plain index file goes once everything is sealed.
  attach_index(true);
  {
    std::lock_guard lock(db_mutex_);
    // attach_index() left an empty index behind, so it is filled here for searches to keep working
    // after the change.
    rebuild_index();
    // One transaction covers items, entities and jobs, so a failure in any of them leaves all
    // three tables as they were.
    Transaction tx(db_);
    {
      auto rows = db_.prepare("SELECT id, record, body, sha FROM items");
      auto upd = db_.prepare("UPDATE items SET record = ?, body = ?, sha = ? WHERE id = ?");
      while (rows.step()) {
        const std::string record = rows.text(1);
        const std::string body = rows.text(2);
        if (Vault::is_sealed(record)) continue;
        const json doc = parse_json(record, kOwnJson);
        // The column must end up holding what insert_one() would have written, which is the lookup
        // hash of the item's own hash. That hash is taken from the record; an item whose record
        // has none keeps its present column value.
        const std::string sha = doc.is_object()
                                    ? doc.value("/_internal/sha256"_json_pointer, std::string())
                                    : std::string();
        upd.bind(1, seal(record, kRecordPurpose))
            .bind(2, seal(body, kTextPurpose))
            .bind(3, sha.empty() ? rows.text(3) : vault_.lookup_hash(sha))
            .bind(4, rows.integer(0));
        upd.run();
        // SQLite takes no new bindings on a statement that has been stepped until it is reset.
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
        // The two columns are tested apart, so a row with one of them sealed gets just the other
        // one sealed. An empty error stays empty.
        upd.bind(1, Vault::is_sealed(params) ? params : seal(params, kJobPurpose))
            .bind(2,
                  error.empty() || Vault::is_sealed(error) ? error : seal(error, kJobErrorPurpose))
            .bind(3, rows.integer(0));
        upd.run();
        upd.reset();
      }
    }
    tx.commit();
    // Rewrite the file so no page of the plain records stays behind, then empty the log.
    db_.forget_cached();
    // VACUUM cannot run inside a transaction or while statements are in progress. That is why it
    // follows the commit, and why the statements above live in blocks that have ended by now.
    db_.exec("VACUUM");
    db_.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  std::error_code ec;
  // Side files such as -wal need not exist. The error_code overload keeps remove() from throwing,
  // and removing a file that is not there does not count as an error.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    fs::remove(index_file_.string() + suffix, ec);
  }
}

bool ArchiveStore::loaded() const {
  std::shared_lock relations(relations_mutex_);
  return loaded_;
}

// Takes no lock and touches no connection, so it serves rows read through db_ and through reader_
// alike.
Record ArchiveStore::record_of(const std::string& stored) const {
  return parsed_record(open(stored, kRecordPurpose));
}

// Reads through db_ without locking, so the caller must hold db_mutex_, as write_group() does
// around insert_one().
Record ArchiveStore::record_by_id(std::int64_t id) const {
  auto q = db_.prepare("SELECT record FROM items WHERE id = ?");
  q.bind(1, id);
  return q.step() ? record_of(q.text(0)) : nullptr;
}

// Each slice continues below the lowest id of the one before. With ids 1 to 1200 the slices are
// 1200 to 701, 700 to 201 and 200 to 1, and a fourth, empty one ends the walk. Items added
// meanwhile have higher ids and are not visited.
void ArchiveStore::each_item(const std::function<void(const Record&)>& visit) const {
  // Read in slices, newest first, so that the database is not held while the caller works.
  constexpr std::int64_t kSlice = 500;
  std::int64_t below = std::numeric_limits<std::int64_t>::max();
  for (;;) {
    std::vector<std::pair<std::int64_t, Record>> slice;
    {
      std::lock_guard lock(db_mutex_);
      // Tested again for each slice, because unload() may run between two of them; the walk then
      // simply stops.
      if (!loaded_) return;
      auto q = db_.prepare("SELECT id, record FROM items WHERE id < ? ORDER BY id DESC LIMIT ?");
      q.bind(1, below).bind(2, kSlice);
      while (q.step()) {
        slice.emplace_back(q.integer(0), record_of(q.text(1)));
      }
    }
    if (slice.empty()) return;
    // Unreadable records are in the slice too, as null, so the walk moves past them even when a
    // whole slice is unreadable.
    below = slice.back().first;
    // The lock is released by now, so the visitor may call methods that take db_mutex_.
    for (const auto& [id, record] : slice) {
      if (record) visit(record);
    }
  }
}

// Holds all readable records in memory at once, newest first; each_item() does the same walk a
// slice at a time.
std::vector<Record> ArchiveStore::items() const {
  std::vector<Record> out;
  each_item([&out](const Record& record) { out.push_back(record); });
  return out;
}

// Keeps the order of the ids. An id without a row in idx.public is left out, so the array may be
// shorter than the list, and a caller that pairs the two by position has to compare the sizes, as
// related() does.
std::string ArchiveStore::public_array_text(Database& db,
                                            const std::vector<std::int64_t>& ids) const {
  std::vector<TextCache::Text> texts;
  texts.reserve(ids.size());
  // Two brackets and one byte per id for the commas. Three texts of 10 bytes reserve 35 bytes and
  // fill 34, so the string is built without growing.
  std::size_t size = 2 + ids.size();
  std::optional<Statement> read;
  // Taken before any text is read: a write meanwhile keeps its own text in the cache.
  const auto generation = public_cache_.generation();
  for (const auto id : ids) {
    auto text = public_cache_.get(id);
    if (!text) {
      // Prepared at the first text the cache lacks, so a page that is wholly cached costs no
      // statement.
      if (!read) read.emplace(db.handle(), "SELECT text FROM idx.public WHERE rowid = ?");
      read->bind(1, id);
      if (read->step()) text = std::make_shared<const std::string>(read->text(0));
      read->reset();
      if (!text) continue;
      public_cache_.put_unless_changed(id, text, generation);
    }
    size += text->size();
    texts.push_back(std::move(text));
  }
  std::string out;
  out.reserve(size);
  out += '[';
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ',';
    out += *texts[i];
  }
  out += ']';
  return out;
}

std::string ArchiveStore::page_text(const ItemFilter& filter, std::size_t offset,
                                    std::size_t limit) const {
  return read_index([&](Database& db) {
    std::vector<std::int64_t> ids;
    if (!loaded_) return std::string("[]");
    const std::string where = filter.category.empty() ? "" : " WHERE category = ?";
    if (filter.context.empty()) {
      auto q = db.prepare("SELECT rowid FROM idx.facts" + where +
                          " ORDER BY rowid DESC LIMIT ? OFFSET ?");
      // Positions shift with the filter: without a category LIMIT and OFFSET are parameters 1 and
      // 2, with one they are 2 and 3.
      const int n = filter.category.empty() ? 1 : 2;
      if (!filter.category.empty()) q.bind(1, filter.category);
      q.bind(n, static_cast<std::int64_t>(limit));
      q.bind(n + 1, static_cast<std::int64_t>(offset));
      while (q.step()) ids.push_back(q.integer(0));
      return public_array_text(db, ids);
    }
    // The context rule reads several fields: walk newest first only as far as the page reaches.
    auto q = db.prepare("SELECT rowid, context FROM idx.facts" + where + " ORDER BY rowid DESC");
    if (!filter.category.empty()) q.bind(1, filter.category);
    // The offset counts matching items, not rows. With offset 2 and limit 2, matches at rows 9, 7,
    // 4 and 1 give the page 4, 1.
    std::size_t skip = offset;
    // The size is tested before the step, so a full page reads no further row and a limit of 0
    // reads none.
    while (ids.size() < limit && q.step()) {
      const json context = parse_json(q.text(1), kOwnJson);
      if (!context.is_object() ||
          !content::context_matches(context_fields_of(context), filter.context)) {
        continue;
      }
      if (skip > 0) {
        --skip;
        continue;
      }
      ids.push_back(q.integer(0));
    }
    return public_array_text(db, ids);
  });
}

// Reads the texts straight from the table without touching public_cache_, and holds db_mutex_
// until the whole array is built, so writers wait for it.
std::string ArchiveStore::all_text() const {
  std::string out = "[";
  std::lock_guard lock(db_mutex_);
  if (!loaded_) return "[]";
  auto q = db_.prepare("SELECT text FROM idx.public ORDER BY rowid DESC");
  bool first = true;
  while (q.step()) {
    if (!first) out += ',';
    first = false;
    out += q.text(0);
  }
  out += ']';
  return out;
}

// The expression is bound as a value, but FTS5 still parses it as its query language, so the
// caller has to hand over a well-formed one; a syntax error surfaces as a failed query.
std::string ArchiveStore::search_text(const std::string& match_expression, std::size_t limit,
                                      const std::string& category) const {
  return read_index([&](Database& db) {
    if (!loaded_) return std::string("[]");
    std::vector<std::int64_t> ids;
    // The name search in MATCH and in bm25() is the hidden column that FTS5 gives a table under
    // the table's own name, so it also works where the table has the alias s. The join is made
    // only when a category has to be tested.
    auto q = category.empty()
                 ? db.prepare(std::string("SELECT rowid FROM idx.search WHERE search MATCH ? "
                                          "ORDER BY ") +
                              kRanked + " LIMIT ?")
                 : db.prepare(std::string("SELECT s.rowid FROM idx.search s JOIN idx.facts f ON "
                                          "f.rowid = s.rowid WHERE search MATCH ? AND "
                                          "f.category = ? ORDER BY ") +
                              kRanked + " LIMIT ?");
    q.bind(1, match_expression);
    if (!category.empty()) q.bind(2, category);
    q.bind(category.empty() ? 2 : 3, static_cast<std::int64_t>(limit));
    while (q.step()) ids.push_back(q.integer(0));
    return public_array_text(db, ids);
  });
}

ArchiveStore::FacetCounts ArchiveStore::facet_counts() const {
  FacetCounts out;
  std::lock_guard lock(db_mutex_);
  if (!loaded_) return out;
  for (const auto& [column, counts] :
       {std::pair{"category", &out.by_category}, std::pair{"media_kind", &out.by_media_kind}}) {
    // Column names cannot be bound, so they are joined into the text; they come from the fixed
    // pairs above. Items with an empty value are not counted.
    auto q = db_.prepare(std::string("SELECT ") + column + ", count(*) FROM idx.facts WHERE " +
                         column + " <> '' GROUP BY " + column);
    while (q.step()) (*counts)[q.text(0)] = static_cast<int>(q.integer(1));
  }
  return out;
}

// Where several items came from the same original path, the newest one's time is given. A path
// that no item has is absent from the map rather than mapped to an empty time.
std::map<std::string, std::string> ArchiveStore::imported_at_of(
    const std::vector<std::string>& original_paths) const {
  std::map<std::string, std::string> out;
  std::lock_guard lock(db_mutex_);
  if (!loaded_) return out;
  auto q = db_.prepare(
      "SELECT imported_at FROM idx.facts WHERE original_path = ? ORDER BY rowid DESC LIMIT 1");
  for (const auto& path : original_paths) {
    // An empty path would match whichever row has an empty original_path, so it is passed over.
    if (path.empty()) continue;
    q.bind(1, path);
    if (q.step()) out.emplace(path, q.text(0));
    q.reset();
  }
  return out;
}

std::vector<std::vector<Record>> ArchiveStore::duplicate_groups() const {
  std::vector<std::vector<Record>> out;
  // Works on the separate reading connection, so the grouping does not hold db_mutex_ and keep
  // writers waiting.
  std::lock_guard lock(reader_mutex_);
  // The groups come from the hash index alone; only their records are read.
  std::vector<std::vector<std::int64_t>> groups;
  {
    auto q = reader_.prepare(
        "SELECT sha, id FROM items WHERE sha IN "
        "(SELECT sha FROM items WHERE sha <> '' GROUP BY sha HAVING count(*) > 1) "
        "ORDER BY sha, id DESC");
    std::string current;
    while (q.step()) {
      std::string sha = q.text(0);
      // Rows come sorted by hash, so a new hash opens a new group: (a,9), (a,4), (b,7), (b,2)
      // become the groups 9, 4 and 7, 2, each newest first.
      if (groups.empty() || sha != current) {
        groups.emplace_back();
        current = std::move(sha);
      }
      groups.back().push_back(q.integer(1));
    }
  }
  auto read = reader_.prepare("SELECT record FROM items WHERE id = ?");
  for (const auto& ids : groups) {
    std::vector<Record> records;
    for (const auto id : ids) {
      read.bind(1, id);
      if (read.step()) {
        if (auto record = record_of(read.text(0))) {
          records.push_back(std::move(record));
        }
      }
      read.reset();
    }
    // Counted again after reading, since a record may be unreadable or its row gone by now, and
    // one record alone is not a duplicate.
    if (records.size() > 1) out.push_back(std::move(records));
  }
  return out;
}

// Counts rows without opening them, so it does not depend on load() or on the vault being
// unlocked, and it includes items whose records cannot be read.
std::size_t ArchiveStore::count() const {
  std::lock_guard lock(reader_mutex_);
  auto& c = reader_.cached("SELECT count(*) FROM items");
  const auto n = c.step() ? static_cast<std::size_t>(c.integer(0)) : 0;
  // A cached statement is not destroyed at the end of the scope, so its read has to be ended by
  // hand.
  c.reset();
  return n;
}

// Null covers an unknown path, an unreadable record and a store that is not loaded. The separate
// connection sees committed rows only, so an item still in the committer's open transaction is not
// found yet.
Record ArchiveStore::find(const std::string& path) const {
  if (!loaded_) return nullptr;
  std::lock_guard lock(reader_mutex_);
  auto& q = reader_.cached("SELECT record FROM items WHERE path = ?");
  q.bind(1, path);
  Record record = q.step() ? record_of(q.text(0)) : nullptr;
  q.reset();
  return record;
}

std::vector<Record> ArchiveStore::find_by_sha256(const std::string& sha256_hex) const {
  std::vector<Record> out;
  std::lock_guard lock(db_mutex_);
  if (!loaded_) return out;
  auto q = db_.prepare("SELECT record FROM items WHERE sha = ? ORDER BY id");
  // The column holds what insert_one() put there, so the hash goes through the same lookup_hash()
  // before it is compared.
  q.bind(1, vault_.lookup_hash(sha256_hex));
  while (q.step()) {
    if (auto record = record_of(q.text(0))) {
      out.push_back(std::move(record));
    }
  }
  return out;
}

std::vector<ArchiveStore::RelatedItem> ArchiveStore::related(const json& record,
                                                             std::size_t limit) const {
  const std::string self = text_member(record, item_key::kPath);
  std::vector<ScoredItem> scored;
  {
    std::shared_lock relations(relations_mutex_);
    // One more than the limit is asked for, because the item itself may be among the results. With
    // a limit of 5, six come back: either the item drops out and five remain, or the size test
    // leaves out the sixth.
    for (const auto& s :
         relations_.related(item_features(record), -1, limit + 1, kRelatedNoiseLimit)) {
      if (relations_.path(s.id) != self && scored.size() < limit) scored.push_back(s);
    }
  }
  std::vector<std::int64_t> ids;
  for (const auto& s : scored) ids.push_back(s.id);
  json items;
  {
    // Taken only after relations_mutex_ is released. Writers lock the two the other way round, so
    // holding both here could deadlock.
    std::lock_guard lock(db_mutex_);
    items = parse_json(public_array_text(db_, ids), kOwnJson);
  }
  std::vector<RelatedItem> out;
  // Scores and texts are paired by position. If a text was missing, the positions no longer agree,
  // and an empty result is better than weights on the wrong items.
  if (!items.is_array() || items.size() != scored.size()) return out;
  for (std::size_t i = 0; i < scored.size(); ++i) out.push_back({items[i], scored[i].weight});
  return out;
}

// Picks as related() does, but takes the titles from the relation index, so it needs neither the
// database nor db_mutex_.
std::vector<std::string> ArchiveStore::related_titles(const json& record, std::size_t limit) const {
  const std::string self = text_member(record, item_key::kPath);
  std::shared_lock relations(relations_mutex_);
  std::vector<std::string> out;
  for (const auto& s :
       relations_.related(item_features(record), -1, limit + 1, kRelatedNoiseLimit)) {
    if (relations_.path(s.id) != self && out.size() < limit) out.push_back(relations_.title(s.id));
  }
  return out;
}

std::vector<GraphEdge> ArchiveStore::graph_edges(std::size_t per_node,
                                                 std::size_t max_edges) const {
  std::shared_lock relations(relations_mutex_);
  // The shared lock lets several threads in at once, so this second lock keeps them from refilling
  // and reading the cached edges at the same time.
  std::lock_guard graph(graph_mutex_);
  if (graph_version_ != relations_.version()) {
    graph_edges_ = relations_.edges(per_node, max_edges, kCommonFeatureLimit);
    graph_version_ = relations_.version();
  }
  std::vector<GraphEdge> out;
  out.reserve(graph_edges_.size());
  // The cached edges hold ids; paths are looked up on each call, while the relations are still
  // locked.
  for (const auto& e : graph_edges_) {
    out.push_back({relations_.path(e.source), relations_.path(e.target), e.weight});
  }
  return out;
}

// Each lock is released before the next is taken, and only the id and then the path are carried
// on. find() does its own locking.
Record ArchiveStore::near_copy_of(const content::TermVector& terms) const {
  std::optional<std::int64_t> id;
  {
    std::shared_lock lock(terms_mutex_);
    for (const auto& near : item_terms_.nearest(terms, 4, kNearCopySimilarity, -1, true)) {
      // Alike terms are not enough, as a short text can use them in much the same proportions as a
      // long one. The first candidate of similar length is taken.
      if (content::similar_length(near.length, terms.length, kNearCopyLength)) {
        id = near.id;
        break;
      }
    }
  }
  if (!id) return nullptr;
  std::string path;
  {
    std::shared_lock relations(relations_mutex_);
    path = relations_.path(*id);
  }
  return path.empty() ? nullptr : find(path);
}

// The number of items is fixed now, while the function looks up holders at the time it is called
// and takes the lock itself. The result refers to this store, so it must not outlive it, and the
// function must not be called with terms_mutex_ held.
content::LibraryTerms ArchiveStore::library_terms() const {
  std::shared_lock lock(terms_mutex_);
  return {item_terms_.size(), [this](const std::string& term) {
            std::shared_lock held(terms_mutex_);
            return item_terms_.holders(term);
          }};
}

// Hands over the example already kept for this path along with the correction, so the new one can
// build on it. When no example comes of it, the kept one stays unchanged.
void ArchiveStore::learn_correction(const json& before, const json& after) {
  const std::string path = text_member(after, item_key::kPath);
  const auto example = correction_example(before, after, examples_.of(path),
                                          content::term_vector(text_of(path).value_or("")));
  if (example) examples_.put(path, *example);
}

// An unknown path and a body that cannot be opened both give nullopt; an item with an empty body
// gives an empty string.
std::optional<std::string> ArchiveStore::text_of(const std::string& path) const {
  std::lock_guard lock(db_mutex_);
  auto q = db_.prepare("SELECT body FROM items WHERE path = ?");
  q.bind(1, path);
  if (!q.step()) return std::nullopt;
  return open(q.text(0), kTextPurpose);
}

namespace {
// Limits how much one transaction takes on, and with it how long the committer keeps db_mutex_
// from others.
constexpr std::size_t kGroupItems = 256;
}  // namespace

constexpr std::size_t kMaxWaiting = 1024;  // items handed over and not yet committed

// Travels from insert_item_later() to the committer. The index row and the terms are worked out on
// the caller's thread, which leaves the single writing thread less to do; write_group() fills
// outcome and error, and the callback receives them.
struct ArchiveStore::PendingInsert {
  NewItem item;
  IndexRow row;
  std::string terms_text;  // item.terms as idx.terms keeps them
  InsertFinished finished;
  InsertOutcome outcome;
  std::exception_ptr error;
};

// The wait for the committer turns the queued insert into a blocking one, and a failure is thrown
// again on the caller's thread. It must not be called from an insert callback: that runs on the
// committer thread, which would then wait for itself.
InsertOutcome ArchiveStore::insert_item(const NewItem& item) {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  InsertOutcome outcome;
  std::exception_ptr error;
  insert_item_later(item, [&](const InsertOutcome& o, std::exception_ptr e) {
    std::lock_guard lock(mutex);
    outcome = o;
    error = e;
    done = true;
    // Notified with the mutex still held. Otherwise the waiting thread could see done, return and
    // destroy the condition variable before this call has finished with it.
    cv.notify_all();
  });
  std::unique_lock lock(mutex);
  cv.wait(lock, [&] { return done; });
  if (error) std::rethrow_exception(error);
  return outcome;
}

void ArchiveStore::insert_item_later(NewItem item, InsertFinished finished) {
  auto pending = std::make_unique<PendingInsert>();
  // The row is derived before the item is moved into the pending entry below, and before
  // group_mutex_ is taken, so callers do this work in parallel.
  pending->row = index_row_of(item.record);
  if (item.terms.empty()) item.terms = content::term_vector(item.text);
  pending->terms_text = content::vector_text(item.terms);
  pending->item = std::move(item);
  pending->finished = std::move(finished);
  std::unique_lock group(group_mutex_);
  // Holds back callers that are faster than the disk: the 1025th waiting item blocks here until
  // the committer takes a batch out. A callback that ran into this wait would block the very
  // thread that makes room.
  group_room_cv_.wait(group, [this] { return group_queue_.size() < kMaxWaiting; });
  group_queue_.push_back(std::move(pending));
  group_cv_.notify_one();
}

// The in-flight number drops to zero only after the batch's callbacks have run, so they are over
// too when this returns. It must not be called from such a callback.
void ArchiveStore::drain() {
  std::unique_lock group(group_mutex_);
  group_room_cv_.wait(group, [this] { return group_queue_.empty() && group_in_flight_ == 0; });
}

ArchiveStore::~ArchiveStore() {
  {
    std::lock_guard group(group_mutex_);
    // Set under the mutex, so the committer cannot miss it between testing its condition and going
    // to sleep.
    group_stopping_ = true;
  }
  group_cv_.notify_all();
  // The thread uses the members of this object, so it has to end before they are destroyed.
  if (committer_.joinable()) committer_.join();
}

void ArchiveStore::run_committer() {
  constexpr std::size_t kTrimAfterItems = 1000;
  std::size_t committed_since_trim = 0;
  for (;;) {
    std::vector<std::unique_ptr<PendingInsert>> batch;
    {
      std::unique_lock group(group_mutex_);
      const auto has_work = [this] { return group_stopping_ || !group_queue_.empty(); };
      // A large intake leaves the workers' freed memory with the allocator: once nothing has
      // come for a second, it goes back to the system.
      if (committed_since_trim >= kTrimAfterItems &&
          !group_cv_.wait_for(group, std::chrono::seconds(1), has_work)) {
        ::malloc_trim(0);
        committed_since_trim = 0;
      }
      // Without a time limit: once the memory is given back, the thread sleeps until there is work
      // or the store stops.
      group_cv_.wait(group, has_work);
      // Stopping: what was handed over is still written before the thread ends.
      if (group_queue_.empty()) return;
      // With 600 items waiting, the batches are 256, 256 and 88.
      while (!group_queue_.empty() && batch.size() < kGroupItems) {
        batch.push_back(std::move(group_queue_.front()));
        group_queue_.pop_front();
      }
      // Set under the same lock that emptied the queue, so drain() cannot see an empty queue while
      // this batch is still unwritten.
      group_in_flight_ = batch.size();
      group_room_cv_.notify_all();
    }
    std::vector<PendingInsert*> members;
    for (auto& pending : batch) members.push_back(pending.get());
    commit_group(members);
    for (auto& pending : batch) {
      try {
        // No lock of the store is held here, so a callback may read from it. An exception that
        // left the thread's function would end the process, so a standard one is logged and the
        // remaining callbacks still run.
        pending->finished(pending->outcome, pending->error);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "[archive] finishing a stored item failed: %s\n", e.what());
      }
    }
    committed_since_trim += batch.size();
    std::lock_guard group(group_mutex_);
    group_in_flight_ = 0;
    group_room_cv_.notify_all();
  }
}

// One transaction for the group; an item that fails is rolled back alone. The relation index
// learns the group's items once it is on disk, and before any of their jobs reads as done.
void ArchiveStore::commit_group(const std::vector<PendingInsert*>& group) {
  // The names of the group's working copies reach the disk before the jobs can read as done.
  std::set<std::filesystem::path> folders;
  // The set keeps each folder once: 256 items in one folder cost one sync instead of 256. Items
  // that name no folder add nothing.
  for (const auto* pending : group) {
    if (!pending->item.folder_to_sync.empty()) folders.insert(pending->item.folder_to_sync);
  }
  for (const auto& folder : folders) content::sync_folder(folder);
  if (write_group(group)) return;
  // An item failed and took the group's transaction with it: the items are written again one by
  // one, so that only the failing one is refused.
  for (auto* pending : group) write_group({pending});
}

// One transaction for the group, without a savepoint per item: the search index then keeps its
// pending rows for the whole group instead of flushing them at every item. False when an item
// of a larger group failed (nothing of the group is kept); a lone item's failure is its error.
bool ArchiveStore::write_group(const std::vector<PendingInsert*>& group) {
  // Holds only the items that got a row. Refused duplicates are left out, so the steps after the
  // commit do not touch them.
  std::vector<std::pair<std::int64_t, PendingInsert*>> stored;
  try {
    std::lock_guard lock(db_mutex_);
    Transaction tx(db_);
    for (auto* pending : group) {
      std::int64_t id = 0;
      try {
        pending->outcome = insert_one(*pending, id);
        if (pending->outcome.stored) {
          write_index_row(id, pending->row, pending->item.text, false);
          write_terms(id, pending->terms_text);
          stored.emplace_back(id, pending);
        }
      } catch (...) {
        if (group.size() > 1) return false;  // the transaction rolls back as it goes
        pending->outcome = {};
        pending->error = std::current_exception();
        return true;
      }
    }
    // The relations know the group's items before any of their jobs can read as done, so a
    // graph asked for after a job's end holds its item.
    {
      std::unique_lock relations(relations_mutex_);
      for (auto& [id, pending] : stored) {
        relations_.put(id, pending->row.features, pending->row.path, pending->row.title);
      }
    }
    try {
      tx.commit();
    } catch (...) {
      std::unique_lock relations(relations_mutex_);
      // The relations were told before the commit, so they have to forget these items when it
      // fails. The rethrow then takes the error to the outer handler, which gives it to the whole
      // group.
      for (const auto& [id, pending] : stored) relations_.drop(id);
      throw;
    }
    {
      // These two need no undoing, because they are filled after the commit has gone through.
      // db_mutex_ is still held, so update_items() cannot slip in between with a newer text.
      std::unique_lock terms(terms_mutex_);
      for (auto& [id, pending] : stored) item_terms_.put(id, pending->item.terms);
    }
    for (auto& [id, pending] : stored) {
      public_cache_.put(id, std::make_shared<const std::string>(pending->row.public_text));
    }
  } catch (...) {
    const auto error = std::current_exception();
    for (auto* pending : group) {
      // An item may have been marked as stored before the commit failed, so its outcome is cleared
      // along with setting the error.
      pending->outcome = {};
      if (!pending->error) pending->error = error;
    }
    return true;
  }
  // Done after the transaction, and a read in between is still right: job() ignores the live state
  // of a job whose row already says done.
  std::lock_guard live(live_mutex_);
  for (const auto& [id, pending] : stored) live_.erase(pending->item.job_id);
  return true;
}

// Inside the group's transaction: the duplicate check, the row and the job's end.
InsertOutcome ArchiveStore::insert_one(const PendingInsert& pending, std::int64_t& id) {
  const NewItem& item = pending.item;
  const std::string lookup_sha = vault_.lookup_hash(item.sha256);
  // The query runs inside the open transaction, so it also sees items inserted earlier in the same
  // group: of two equal files handed over together, the second is refused.
  if (!item.allow_duplicate) {
    auto& holder = db_.cached("SELECT id FROM items WHERE sha = ? ORDER BY id LIMIT 1");
    holder.bind(1, lookup_sha);
    if (holder.step()) {
      const auto holder_id = holder.integer(0);
      holder.reset();
      // The caller gets the oldest item with this hash. The job's row is not touched on this path,
      // so ending the job is left to the caller.
      return {false, record_by_id(holder_id)};
    }
    holder.reset();
  }
  auto& ins = db_.cached(
      "INSERT INTO items(path, sha, job_id, record, body, created_at) VALUES(?,?,?,?,?,?)");
  ins.bind(1, pending.row.path)
      .bind(2, lookup_sha)
      .bind(3, item.job_id)
      .bind(4, seal(pending.row.record_text, kRecordPurpose))
      .bind(5, seal(item.text, kTextPurpose))
      .bind(6, iso_utc_now());
  ins.run();
  // Read straight after the insert, because the index rows written next are inserts on the same
  // connection and would change it.
  id = db_.last_insert_id();
  if (!item.job_id.empty()) {
    // In the same transaction as the item, so a job is not marked done without its item on disk,
    // nor the item kept with its job still open.
    db_.cached(
           "UPDATE jobs SET status = 'done', progress = ?, item_path = ?, updated_at = ? "
           "WHERE id = ?")
        .bind(1, item.job_note.empty() ? std::string("Done") : "Done. " + item.job_note)
        .bind(2, pending.row.path)
        .bind(3, iso_utc_now())
        .bind(4, item.job_id)
        .run();
  }
  return {true, nullptr};
}

void ArchiveStore::update_item(const json& record) { update_items({record}); }

// Finds the items by path, so a record with a changed path is not a rename but an unknown item.
// All ids are looked up before the transaction starts, so one unknown path refuses the whole list
// with nothing written.
void ArchiveStore::update_items(const std::vector<json>& records) {
  std::vector<IndexRow> rows;
  rows.reserve(records.size());
  for (const auto& record : records) rows.push_back(index_row_of(record));
  std::vector<std::int64_t> ids;
  std::lock_guard lock(db_mutex_);
  {
    auto find_id = db_.prepare("SELECT id FROM items WHERE path = ?");
    for (const auto& row : rows) {
      find_id.bind(1, row.path);
      if (!find_id.step()) throw std::runtime_error("unknown item");
      ids.push_back(find_id.integer(0));
      find_id.reset();
    }
  }
  Transaction tx(db_);
  {
    auto upd = db_.prepare("UPDATE items SET record = ? WHERE id = ?");
    auto body = db_.prepare("SELECT body FROM items WHERE id = ?");
    for (std::size_t i = 0; i < rows.size(); ++i) {
      upd.bind(1, seal(rows[i].record_text, kRecordPurpose)).bind(2, ids[i]);
      upd.run();
      upd.reset();
      body.bind(1, ids[i]);
      // The search row is replaced as a whole, so the unchanged body has to be read back for it;
      // without it the item's text would drop out of the search.
      const std::string text = body.step() ? open(body.text(0), kTextPurpose).value_or("") : "";
      body.reset();
      write_index_row(ids[i], rows[i], text, true);
    }
  }
  tx.commit();
  // Memory follows only after the commit, so a failed update leaves relations and cache as they
  // were. The public text is moved out last, when the row is needed no more.
  std::unique_lock relations(relations_mutex_);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    relations_.put(ids[i], rows[i].features, rows[i].path, rows[i].title);
    public_cache_.put(ids[i], std::make_shared<const std::string>(std::move(rows[i].public_text)));
  }
}

// In order of insertion. Entities that cannot be opened or parsed as objects are left out without
// an error.
std::vector<json> ArchiveStore::entities() const {
  std::lock_guard lock(db_mutex_);
  std::vector<json> out;
  auto q = db_.prepare("SELECT record FROM entities ORDER BY seq");
  while (q.step()) {
    const auto text = open(q.text(0), kEntityPurpose);
    if (!text) continue;
    json doc = parse_json(*text, kOwnJson);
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
  json doc = parse_json(*text, kOwnJson);
  if (!doc.is_object()) return std::nullopt;
  return doc;
}

// The id column is UNIQUE, so a second entity with the same id is an error and does not overwrite
// the first.
void ArchiveStore::insert_entity(const json& entity) {
  std::lock_guard lock(db_mutex_);
  auto ins = db_.prepare("INSERT INTO entities(id, record) VALUES(?, ?)");
  ins.bind(1, entity.value("entity_id", std::string()))
      .bind(2, seal(entity.dump(), kEntityPurpose))
      .run();
}

// One transaction for the list, so either all jobs are queued or none. Their seq follows the list,
// and unfinished_jobs() later returns them in that order.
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

void ArchiveStore::set_job_state(const std::string& id, const std::string& status,
                                 const std::string& progress) {
  {
    std::lock_guard live(live_mutex_);
    // The running state and its progress stay in memory, so frequent progress reports cost no disk
    // write. The row keeps its earlier status, such as queued, and job() lays the live state over
    // it.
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
    // Read before the entry is erased, since the progress of a running job is held nowhere else. A
    // job that never ran gets an empty one.
    if (const auto it = live_.find(id); it != live_.end()) progress = it->second.second;
    live_.erase(id);
  }
  std::lock_guard lock(db_mutex_);
  auto upd = db_.prepare(
      "UPDATE jobs SET status = 'failed', progress = ?, error = ?, metadata = ?, updated_at = ? "
      "WHERE id = ?");
  std::string stored_error = error;
  try {
    stored_error = seal(error, kJobErrorPurpose);
  } catch (const std::exception&) {
    // A failure has to be recorded even when its text cannot be sealed. A fixed sentence takes its
    // place, so the real error text does not reach the database unsealed.
    stored_error = "The job failed while the vault was locked.";
  }
  upd.bind(1, progress)
      .bind(2, stored_error)
      .bind(3, metadata.dump())
      .bind(4, iso_utc_now())
      .bind(5, id)
      .run();
}

std::optional<JobRow> ArchiveStore::job(const std::string& id) const {
  std::lock_guard lock(reader_mutex_);
  auto& q = reader_.cached(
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
  // Parameters that cannot be opened do not hide the job: it is still returned with its status, an
  // empty object as params, and this flag to tell the two cases apart.
  row.readable = params.has_value();
  row.params = params ? parse_json(*params, kOwnJson) : json::object();
  if (!row.params.is_object()) row.params = json::object();
  row.metadata = parse_json(q.text(6), kOwnJson);
  if (!row.metadata.is_object()) row.metadata = json::object();
  q.reset();  // ends the read, so the log can be checkpointed past it
  std::lock_guard live(live_mutex_);
  // The live state counts only while the row is unfinished. If the row already says done or failed
  // and the live entry has not been erased yet, the row wins.
  if (const auto it = live_.find(id);
      it != live_.end() && (row.status == "queued" || row.status == "running")) {
    row.status = it->second.first;
    row.progress = it->second.second;
  }
  return row;
}

// Oldest first. A job that was running when the process ended is normally found here as queued,
// because set_job_state() does not write the running state to the row.
std::vector<std::string> ArchiveStore::unfinished_jobs() const {
  std::lock_guard lock(db_mutex_);
  std::vector<std::string> out;
  auto q = db_.prepare("SELECT id FROM jobs WHERE status IN ('queued', 'running') ORDER BY seq");
  while (q.step()) out.push_back(q.text(0));
  return out;
}

}  // namespace velmora
