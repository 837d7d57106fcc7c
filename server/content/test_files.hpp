#pragma once
// Test helpers: a temporary folder removed at the end, and small files written by the tests.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::content::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path write(const std::string& relative, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& file);
// Writes `bytes` to `path`, making its folders; gives the path.
std::filesystem::path write_file(const std::filesystem::path& path, std::string_view bytes);

// A zip archive with the given entries (name, content), made with libzip.
void write_zip(const std::filesystem::path& file,
               const std::vector<std::pair<std::string, std::string>>& entries);

// A DOCX with the given paragraphs (and a core title when not empty), made with libzip.
void write_docx(const std::filesystem::path& file, const std::vector<std::string>& paragraphs,
                const std::string& title = {});

// A minimal valid PDF with one page per text (Helvetica, ASCII), with a correct xref table.
// Pages are US Letter unless `media_box` (four numbers in points) says otherwise.
std::string minimal_pdf(const std::vector<std::string>& page_texts, const std::string& title = {},
                        const std::string& media_box = "0 0 612 792");

// A white 8-bit grey TIFF of any declared size whose deflate-compressed strips all share one
// block of bytes: a few kilobytes on disk, however large the picture. `tag` goes into the
// file's description, so files of one size can differ.
std::string white_tiff(std::uint32_t width, std::uint32_t height, const std::string& tag = {});

// A white picture with `text` drawn in black in a large sans-serif font, made with cairo: a PNG,
// and a one-page PDF whose page is only that picture (no text layer).
void write_text_png(const std::filesystem::path& file, const std::string& text);
void write_image_only_pdf(const std::filesystem::path& file, const std::string& text);

}  // namespace velmora::content::testing
