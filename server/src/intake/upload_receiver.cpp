#include "intake/upload_receiver.hpp"

#include "intake/ingest_request.hpp"

#include "content/text_util.hpp"

#include <algorithm>
#include <map>
#include <optional>

namespace velmora {
namespace fs = std::filesystem;
namespace {

constexpr const char* kNoFile = "Attach the file to ingest as the form field file.";
// Form fields are short texts; what lies beyond this is not kept.
constexpr std::size_t kFieldBytes = 64 * 1024;

// The parts as they arrive: the first part named `file` is written to the spool, the known fields
// are kept, other parts are read past.
class PartSink {
 public:
  PartSink(const fs::path& spool, std::uint64_t limit) : spool_(spool), limit_(limit) {}

  bool begin(const httplib::MultipartFormData& part) {
    current_ = Target::skip;
    if (refused()) return true;
    // The first part of each name counts, as for a form read whole.
    if (part.name == "file" && !file_seen_) {
      file_seen_ = true;
      try {
        file_.emplace(spool_);
      } catch (const std::exception& e) {
        write_error_ = content::plain_message(e.what());
        return true;
      }
      name_ = part.filename;
      content_type_ = part.content_type;
      current_ = Target::file;
    } else if ((part.name == "context_hint" || part.name == "folder_hint" ||
                part.name == "allow_duplicate") &&
               !fields_.contains(part.name)) {
      field_ = &fields_[part.name];
      current_ = Target::field;
    }
    return true;
  }

  // Once the upload is refused (too large, or its file cannot be written) the partial file is
  // gone at once and the rest of the body is read past, so the connection stays in step.
  bool take(const char* data, std::size_t size) {
    received_ += size;
    if (refused()) return true;
    if (received_ > limit_) {
      too_large_ = true;
      file_.reset();
      return true;
    }
    if (current_ == Target::file) {
      try {
        file_->write(std::string_view(data, size));
      } catch (const std::exception& e) {
        write_error_ = content::plain_message(e.what());
        file_.reset();
      }
    } else if (current_ == Target::field && field_->size() < kFieldBytes) {
      field_->append(data, std::min(size, kFieldBytes - field_->size()));
    }
    return true;
  }

  std::optional<Refusal> refusal() const {
    if (too_large_) return Refusal{413, "The upload is too large."};
    if (!write_error_.empty())
      return Refusal{500, "The upload could not be stored: " + write_error_};
    return std::nullopt;
  }
  bool has_file() const { return file_.has_value(); }

  UploadForm form() {
    const auto field = [&](const char* key) {
      const auto it = fields_.find(key);
      return it == fields_.end() ? std::string() : it->second;
    };
    UploadForm form{std::move(*file_), {}, {}, {}, {}, false};
    form.name = content::cut_utf8(content::to_valid_utf8(fs::path(name_).filename().string()), 255);
    form.content_type = content::cut_utf8(content_type_, 120);
    form.context_hint = hint_of(field("context_hint"));
    form.folder_hint = hint_of(field("folder_hint"));
    form.allow_duplicate = content::ascii_lower(content::trim(field("allow_duplicate"))) == "true";
    return form;
  }

 private:
  enum class Target { skip, file, field };
  bool refused() const { return too_large_ || !write_error_.empty(); }

  fs::path spool_;
  std::uint64_t limit_;
  std::uint64_t received_ = 0;
  bool too_large_ = false;
  std::string write_error_;
  Target current_ = Target::skip;
  std::optional<content::IncomingFile> file_;
  bool file_seen_ = false;
  std::string name_, content_type_;
  std::map<std::string, std::string> fields_;
  std::string* field_ = nullptr;
};

}  // namespace

Checked<UploadForm> receive_upload(const httplib::Request& req,
                                   const httplib::ContentReader& reader, const fs::path& spool,
                                   std::uint64_t limit) {
  if (!req.is_multipart_form_data()) {
    // The body is read past, so the connection stays in step for the next request.
    reader([](const char*, std::size_t) { return true; });
    return Refusal{400, kNoFile};
  }
  PartSink sink(spool, limit);
  const bool whole =
      reader([&](const httplib::MultipartFormData& part) { return sink.begin(part); },
             [&](const char* data, std::size_t size) { return sink.take(data, size); });
  if (const auto refusal = sink.refusal()) return *refusal;
  // The library refuses a declared length over the limit before any of it is read.
  if (!whole && req.get_header_value<std::uint64_t>("Content-Length") > limit)
    return Refusal{413, "The upload is too large."};
  if (!whole) return Refusal{400, "The upload did not arrive whole."};
  if (!sink.has_file()) return Refusal{400, kNoFile};
  return sink.form();
}

}  // namespace velmora
