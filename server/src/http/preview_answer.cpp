/*
 * Sends a file as a preview in a form chosen by its name. Extracted document text and oversized
 * text are built in memory and bounded; everything else is streamed from disk in pieces while
 * httplib writes the answer. The protective headers are set first, so error answers carry them
 * too.
 */
#include "http/preview_answer.hpp"

#include "http/http_support.hpp"

#include "content/preview.hpp"

#include <fstream>
#include <memory>
#include <vector>

namespace velmora {
namespace fs = std::filesystem;

void serve_preview(httplib::Response& res, const fs::path& file, const std::string& name) {
  const auto type = content::preview_type_for(name);
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Cache-Control", "no-store");
  res.set_header("Referrer-Policy", "no-referrer");
  // The size passed on is that of the extracted text, not of the file, and the file's own bytes
  // are never sent.
  if (type.mode == content::PreviewMode::DocxText) {
    res.set_header("Content-Security-Policy", "sandbox");
    std::string text = content::docx_preview_text(file);
    const auto size = text.size();
    res.set_content(content::bounded_text_preview(std::move(text), size), type.content_type);
    return;
  }
  if (type.mode == content::PreviewMode::Text) res.set_header("Content-Security-Policy", "sandbox");
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec) {
    send_error(res, 400, "The file cannot be read.");
    return;
  }
  auto stream = std::make_shared<std::ifstream>(file, std::ios::binary);
  if (!*stream) {
    send_error(res, 400, "The file cannot be read.");
    return;
  }
  if (type.mode == content::PreviewMode::Text && size > content::kTextPreviewLimit) {
    std::string head(content::kTextPreviewLimit, '\0');
    stream->read(head.data(), static_cast<std::streamsize>(head.size()));
    // Trims the buffer to what was really read, in case the file shrank after its size was taken.
    // The full size is still passed along with the shortened text.
    head.resize(static_cast<std::size_t>(stream->gcount()));
    res.set_content(content::bounded_text_preview(std::move(head), size), type.content_type);
    return;
  }
  const std::string content_type = type.mode == content::PreviewMode::Text
                                       ? std::string("text/plain; charset=utf-8")
                                       : type.content_type;
  if (type.range_requests) res.set_header("Accept-Ranges", "bytes");
  // httplib calls this after the function has returned, so the lambda shares ownership of the
  // stream. It repeats the call with a higher offset until all is sent: a 1 MiB file takes four
  // calls of 256 KiB.
  res.set_content_provider(
      static_cast<std::size_t>(size), content_type,
      [stream](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        std::vector<char> buf(std::min<std::size_t>(length, 256 * 1024));
        // A read that reached the end leaves failure flags set, and seekg would then fail.
        stream->clear();
        stream->seekg(static_cast<std::streamoff>(offset));
        stream->read(buf.data(), static_cast<std::streamsize>(buf.size()));
        const auto got = static_cast<std::size_t>(stream->gcount());
        // Nothing read means that the file is now shorter than the announced length; false ends
        // the transfer.
        if (got == 0) return false;
        return sink.write(buf.data(), got);
      });
}

}  // namespace velmora
