// Routes of local files: folder browsing, the two previews, and opening or revealing a path.
#include "route_table.hpp"
#include "server_app.hpp"

#include "content/browse.hpp"
#include "content/preview.hpp"
#include "content/text_util.hpp"

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace velmora {
using nlohmann::json;
namespace fs = std::filesystem;
namespace {

// Turns one listed entry into its answer. `imported` is keyed by path and the lookup is exact, so
// it must have been built from the same path texts as the entries.
json entry_json(const content::FileEntry& e, const std::map<std::string, std::string>& imported) {
  json out = {{"name", e.name},
              {"path", e.path},
              {"kind", e.kind},
              {"extension", e.extension},
              {"size", e.size},
              {"file_count", e.file_count},
              {"folder_count", e.folder_count},
              {"percent_of_parent", e.percent_of_parent},
              {"cached", e.cached},
              {"truncated", e.truncated},
              {"errors", e.errors},
              {"can_import", e.can_import}};
  // Empty texts are left out rather than sent as "", so a client tests for the key.
  if (!e.mime_type.empty()) out["mime_type"] = e.mime_type;
  if (!e.created_at.empty()) out["created_at"] = e.created_at;
  if (!e.modified_at.empty()) out["modified_at"] = e.modified_at;
  // Both keys carry the same import time; entries that were not imported have neither.
  if (const auto it = imported.find(e.path); it != imported.end()) {
    out["imported_at"] = it->second;
    out["date_archived"] = it->second;
  }
  return out;
}

// When each of the listed files was imported, for those that were.
std::map<std::string, std::string> imported_sources(
    ServerApp& app, const std::vector<content::FileEntry>& entries) {
  std::vector<std::string> paths;
  paths.reserve(entries.size());
  // The paths are gathered first so that the archive is asked once per listing, not once per
  // entry.
  for (const auto& e : entries) paths.push_back(e.path);
  return app.archive.imported_at_of(paths);
}

// Sends a file in one of three ways: text extracted from a docx, the head of a text file above the
// limit, or the file itself streamed in pieces. The type is chosen from `name` alone; the bytes
// come from `file`.
void serve_preview(httplib::Response& res, const fs::path& file, const std::string& name) {
  const auto type = content::preview_type_for(name);
  // nosniff holds the browser to the declared type, so a text file full of HTML is not rendered as
  // a page. no-store keeps previews out of its cache.
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Cache-Control", "no-store");
  res.set_header("Referrer-Policy", "no-referrer");
  if (type.mode == content::PreviewMode::DocxText) {
    res.set_header("Content-Security-Policy", "sandbox");
    std::string text = content::docx_preview_text(file);
    // Taken before the call, because the order in which arguments are evaluated is not fixed and
    // the move could empty the text before its size is read.
    const auto size = text.size();
    res.set_content(content::bounded_text_preview(std::move(text), size), type.content_type);
    return;
  }
  if (type.mode == content::PreviewMode::Text) res.set_header("Content-Security-Policy", "sandbox");
  // The error_code form reports a file that vanished since the caller's check as a 400 instead of
  // throwing.
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec) {
    send_error(res, 400, "The file cannot be read.");
    return;
  }
  // Shared because the content provider below runs after this function has returned, and because
  // the std::function that holds it must be copyable, which an ifstream is not.
  auto stream = std::make_shared<std::ifstream>(file, std::ios::binary);
  if (!*stream) {
    send_error(res, 400, "The file cannot be read.");
    return;
  }
  // Only the first kTextPreviewLimit bytes are read into memory, while the full size is passed
  // along with them. A text of exactly the limit is not cut and takes the streaming path below.
  if (type.mode == content::PreviewMode::Text && size > content::kTextPreviewLimit) {
    std::string head(content::kTextPreviewLimit, '\0');
    stream->read(head.data(), static_cast<std::streamsize>(head.size()));
    // The read can come up short if the file shrank after its size was taken; without this the
    // head would end in zero bytes.
    head.resize(static_cast<std::size_t>(stream->gcount()));
    res.set_content(content::bounded_text_preview(std::move(head), size), type.content_type);
    return;
  }
  // A text file sent whole is declared plain text here, whatever content type the preview type
  // names.
  const std::string content_type = type.mode == content::PreviewMode::Text
                                       ? std::string("text/plain; charset=utf-8")
                                       : type.content_type;
  if (type.range_requests) res.set_header("Accept-Ranges", "bytes");
  res.set_content_provider(
      static_cast<std::size_t>(size), content_type,
      [stream](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        // Each call sends at most 256 KiB, and httplib calls again with the next offset until the
        // length is covered. A 600 KiB file goes out as 256, 256 and 88 KiB.
        std::vector<char> buf(std::min<std::size_t>(length, 256 * 1024));
        // A read that met the end of the file leaves the fail bit set, and seekg would then do
        // nothing. Clearing it first lets the same stream serve a later range.
        stream->clear();
        stream->seekg(static_cast<std::streamoff>(offset));
        stream->read(buf.data(), static_cast<std::streamsize>(buf.size()));
        const auto got = static_cast<std::size_t>(stream->gcount());
        // Nothing left to read although bytes are still owed means the file shrank. Returning
        // false ends the response; returning true without progress would have httplib ask for the
        // same offset again.
        if (got == 0) return false;
        return sink.write(buf.data(), got);
      });
}

// Takes the path from the body of an open or reveal request. `verb` only completes the refusal, as
// in "Name a path to open."
Checked<fs::path> local_path(const json& body, const char* verb) {
  const auto it = body.find("path");
  if (it == body.end() || !it->is_string() || it->get<std::string>().empty()) {
    return Refusal{400, std::string("Name a path to ") + verb + "."};
  }
  // Normalising works on the text alone: "/a/b/../c" becomes "/a/c", and symbolic links are not
  // resolved.
  const fs::path path = fs::path(it->get<std::string>()).lexically_normal();
  std::error_code ec;
  // With the error_code form, a path whose existence cannot be determined is refused like a
  // missing one.
  if (!path.is_absolute() || !fs::exists(path, ec)) {
    return Refusal{400, "That path does not exist on this machine."};
  }
  return path;
}

// Lists the starting places when no path is given, otherwise one folder. Both answers share
// home_path, library_root, cache and entries; truncated, and parent_path where there is one, come
// only with a folder.
void browse(ServerApp& app, const httplib::Request& req, httplib::Response& res) {
  const std::string raw = query_text(req, "path");
  // Trimmed so that a path of blanks counts as no path and lists the roots.
  const std::string path = std::string(content::trim(raw));
  json out = {{"home_path", app.config().home.string()},
              {"library_root", app.settings.library_root().string()}};
  json entries = json::array();
  if (path.empty()) {
    const auto roots = content::list_roots(app.config().home);
    const auto imported = imported_sources(app, roots);
    for (const auto& e : roots) entries.push_back(entry_json(e, imported));
    out["current_path"] = "";
    // Listing the roots is not given the cache, so it reports the present size and no update.
    out["cache"] = {{"entries", app.browse_cache.size()}, {"updated", false}};
    out["entries"] = entries;
    return send_json(res, out);
  }
  if (!fs::path(path).is_absolute()) return send_error(res, 400, "Use a full folder path.");
  content::ListOptions options;
  options.scan = query_flag(req, "scan");
  options.limit = static_cast<std::size_t>(query_int(req, "limit", 5000, 1, 20000));
  // The answer is sent as the last step, so a listing that throws halfway yields a plain 400 and
  // not a partial list.
  try {
    const auto listing =
        content::list_folder(fs::path(path).lexically_normal(), options, &app.browse_cache);
    const auto imported = imported_sources(app, listing.entries);
    for (const auto& e : listing.entries) entries.push_back(entry_json(e, imported));
    out["current_path"] = listing.current_path;
    // Left out when the folder has no parent to go up to.
    if (listing.parent_path) out["parent_path"] = *listing.parent_path;
    out["cache"] = {{"entries", listing.cache_entries}, {"updated", listing.cache_updated}};
    out["entries"] = entries;
    out["truncated"] = listing.truncated;
    send_json(res, out);
  } catch (const std::exception& e) {
    send_error(res, 400, e.what());
  }
}

void preview_file(ServerApp&, const httplib::Request& req, httplib::Response& res) {
  const std::string path = query_text(req, "path");
  const fs::path file = fs::path(path).lexically_normal();
  std::error_code ec;
  // The empty, absolute and regular-file checks come before serve_preview, which makes none of
  // them itself. Folders and devices fail the last one.
  if (path.empty() || !file.is_absolute() || !fs::is_regular_file(file, ec)) {
    return send_error(res, 400, "Preview needs the full path of an existing file.");
  }
  serve_preview(res, file, file.filename().string());
}

// Tells two absences apart: 404 when the archive has no such record, 410 when the record exists
// but its file is gone. A record without a path gives an empty path and so also 410.
void preview_item(ServerApp& app, const httplib::Request& req, httplib::Response& res) {
  const auto item = app.archive.find(query_text(req, "path"));
  if (!item) return send_error(res, 404, "The archive holds no item at that path.");
  // The file comes from the stored record, never from the request.
  const fs::path file = item->value("path", "");
  std::error_code ec;
  if (!fs::is_regular_file(file, ec))
    return send_error(res, 410, "The working copy is missing from the library.");
  serve_preview(res, file, file.filename().string());
}

void open_path(ServerApp& app, const httplib::Request& req, httplib::Response& res) {
  const auto body = json_body(req);
  if (!body) return send_refusal(res, body.refusal());
  const auto path = local_path(*body, "open");
  if (!path) return send_refusal(res, path.refusal());
  // Set by the opener through the reference, since a request to open may end in revealing the path
  // instead; the answer names what was actually done.
  bool revealed = false;
  if (const auto error = app.opener.open(*path, revealed); !error.empty())
    return send_error(res, 400, error);
  send_json(res,
            {{"ok", true}, {"action", revealed ? "revealed" : "opened"}, {"path", path->string()}});
}

void reveal_path(ServerApp& app, const httplib::Request& req, httplib::Response& res) {
  const auto body = json_body(req);
  if (!body) return send_refusal(res, body.refusal());
  const auto path = local_path(*body, "reveal");
  if (!path) return send_refusal(res, path.refusal());
  if (const auto error = app.opener.reveal(*path); !error.empty())
    return send_error(res, 400, error);
  send_json(res, {{"ok", true}, {"action", "revealed"}, {"path", path->string()}});
}

}  // namespace

// Opening and revealing act on the machine, so they are POSTs under the change guard, while
// browsing and previews are GETs.
RouteTable files_routes() {
  return {
      {"GET", "/api/files/browse", kVault, browse},
      {"GET", "/api/files/preview", kVaultPreview, preview_file},
      {"GET", "/api/frameworks/preview", kVaultPreview, preview_item},
      {"POST", "/api/system/open-path", kVaultChange, open_path},
      {"POST", "/api/system/reveal-path", kVaultChange, reveal_path},
  };
}

}  // namespace velmora
