// Baseline of bench/continuity_bench.py: the raw work under "Write manifest". Every item row is
// read from the archive's SQLite file, and as many bytes as the manifest has are written with the
// same atomic replacement the server uses.
//
// Usage: velmora-manifest-baseline <archive.sqlite> <bytes> <target file> <repeats>
// Prints one JSON line: {"rows": n, "median_ms": m}
#include "content/atomic_file.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct CloseDb {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};

std::size_t read_item_rows(sqlite3* db) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT path, record FROM items ORDER BY id", -1, &raw, nullptr) !=
      SQLITE_OK) {
    throw std::runtime_error(sqlite3_errmsg(db));
  }
  std::unique_ptr<sqlite3_stmt, FinalizeStatement> st(raw);
  std::size_t rows = 0;
  std::string last;
  while (sqlite3_step(st.get()) == SQLITE_ROW) {
    // Each record's text is taken out of SQLite, as a reader of the rows must.
    const auto* record = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 1));
    last.assign(record ? record : "", static_cast<std::size_t>(sqlite3_column_bytes(st.get(), 1)));
    ++rows;
  }
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <archive.sqlite> <bytes> <target file> <repeats>\n", argv[0]);
    return 2;
  }
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(argv[1], &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  std::unique_ptr<sqlite3, CloseDb> db(raw);
  const std::string bytes(std::stoul(argv[2]), 'x');
  const int repeats = std::max(1, std::stoi(argv[4]));
  std::vector<double> ms;
  std::size_t rows = 0;
  for (int i = 0; i < repeats; ++i) {
    const auto start = std::chrono::steady_clock::now();
    rows = read_item_rows(db.get());
    velmora::content::replace_file_atomically(argv[3], bytes);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("{\"rows\": %zu, \"median_ms\": %.3f}\n", rows, ms[ms.size() / 2]);
  return 0;
}
