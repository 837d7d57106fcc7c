/*
 * Builds small ZIP, DOCX, PDF, TIFF and PNG files for tests, together with a folder to hold them.
 * The PDF with text and the TIFF are assembled byte by byte into a string that the caller writes
 * out, while the ZIP, DOCX and cairo functions write straight to a path. In the assembled formats,
 * offsets are derived from sizes, so the order in which parts are appended must match the order
 * used in the arithmetic. Failures to create or finish a file are reported as std::runtime_error.
 */
#include "test_files.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <zip.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>

namespace velmora::content::testing {

// create_directory gives false when the name is already taken, and the loop then draws another
// number, up to 100 times; other failures throw from the call itself. The path is made canonical
// so that it compares equal to paths whose symbolic links have been resolved.
TempDir::TempDir() {
  std::random_device seed;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("velmora-content-test-" + std::to_string(seed()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = std::filesystem::canonical(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The overload with an error code is used because an exception leaving a destructor would end
  // the program.
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream state covers a failed open as well as a failed write, because writing to an
  // unopened stream also sets it.
  if (!out) throw std::runtime_error("cannot write " + path.string());
  return path;
}

std::filesystem::path TempDir::write(const std::string& relative, std::string_view bytes) const {
  // The name must be relative: joining an absolute path would replace the folder instead of
  // extending it.
  return write_file(path_ / relative, bytes);
}

// Gives an empty string for a file that cannot be opened, so a caller cannot tell that from an
// empty file.
std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

namespace {

// Escapes what element text needs. Quotes stay as they are, so the result does not suit an
// attribute value.
std::string xml_escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void add_entry(zip_t* archive, const char* name, const std::string& content) {
  // libzip copies the buffer when the source is freed with it; keep a heap copy alive.
  auto* copy = static_cast<char*>(std::malloc(content.size()));
  std::memcpy(copy, content.data(), content.size());
  // The last argument hands the buffer to libzip, which releases it with free, hence malloc above.
  // The content is read only when the archive is closed, so it has to outlive this call.
  zip_source_t* source = zip_source_buffer(archive, copy, content.size(), 1);
  // Once added, the source belongs to the archive; after a failed add it is still ours to free.
  // With the overwrite flag a later entry replaces an earlier one of the same name.
  if (source == nullptr || zip_file_add(archive, name, source, ZIP_FL_OVERWRITE) < 0) {
    zip_source_free(source);
    throw std::runtime_error("cannot add a zip entry");
  }
}

// Makes a PDF literal string, whose delimiters and escape sign need a backslash: a(b becomes
// (a\(b).
std::string pdf_string(const std::string& text) {
  std::string out = "(";
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out + ")";
}

}  // namespace

void write_zip(const std::filesystem::path& file,
               const std::vector<std::pair<std::string, std::string>>& entries) {
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("cannot create a zip");
  for (const auto& [name, content] : entries) add_entry(archive, name.c_str(), content);
  // Closing is what writes the archive. When it fails the handle stays open, so it must be
  // discarded to release it.
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    throw std::runtime_error("cannot finish a zip");
  }
}

void write_docx(const std::filesystem::path& file, const std::vector<std::string>& paragraphs,
                const std::string& title) {
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("cannot create a docx");
  add_entry(archive, "[Content_Types].xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Override "
            "PartName=\"/word/document.xml\" "
            "ContentType=\"application/"
            "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></"
            "Types>");
  std::string body;
  for (const auto& paragraph : paragraphs) {
    // Each paragraph in two runs, to show that runs join without a break.
    const std::size_t half = paragraph.size() / 2;
    // Escaping comes after the cut, so an entity such as &amp; is never split between the two
    // runs. The xml:space attribute keeps a blank that falls at the end of the first half.
    body += "<w:p><w:pPr><w:pStyle w:val=\"Normal\"/></w:pPr><w:r><w:t xml:space=\"preserve\">" +
            xml_escape(paragraph.substr(0, half)) + "</w:t></w:r><w:r><w:t>" +
            xml_escape(paragraph.substr(half)) + "</w:t></w:r></w:p>";
  }
  add_entry(archive, "word/document.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document "
            "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
                body + "</w:body></w:document>");
  if (!title.empty()) {
    add_entry(
        archive, "docProps/core.xml",
        "<?xml version=\"1.0\"?><cp:coreProperties "
        "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>" +
            xml_escape(title) + "</dc:title></cp:coreProperties>");
  }
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    throw std::runtime_error("cannot finish a docx");
  }
}

std::string minimal_pdf(const std::vector<std::string>& page_texts, const std::string& title,
                        const std::string& media_box) {
  std::vector<std::string> objects;  // objects[i] is object number i + 1
  const std::size_t pages = page_texts.size();
  // Objects 1 and 2 are the catalog and the page tree, then each page takes two numbers, itself
  // and its content. With two pages, the pages are 3 and 5, their contents 4 and 6, the font 7 and
  // the info 8. The push_back calls below must keep this order, as references are written before
  // their targets exist.
  const std::size_t font = 3 + 2 * pages;
  const std::size_t info = font + 1;
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (std::size_t i = 0; i < pages; ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  for (std::size_t i = 0; i < pages; ++i) {
    // Text starts 72 points from the left and 720 up, one inch below the top of a Letter page. A
    // smaller media box can leave it outside the page.
    const std::string content = "BT /F1 18 Tf 72 720 Td " + pdf_string(page_texts[i]) + " Tj ET";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [" + media_box +
                      "] /Resources << /Font << /F1 " + std::to_string(font) +
                      " 0 R >> >> /Contents " + std::to_string(4 + 2 * i) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
  }
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  objects.push_back("<< /Title " + pdf_string(title) + " >>");

  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, because the table must point at the first byte of its
    // "n 0 obj" line.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  // One more than the objects, for the free entry number 0 that opens the table.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    char line[24];
    // A table entry is exactly 20 bytes, with the blank before the line end counted in; readers
    // find entries by multiplying. The 24-byte buffer also holds the closing null.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R /Info " +
         std::to_string(info) + " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

namespace {

// Low byte first, to match the "II" byte order mark of the TIFF: 258 is written as 02 01.
void put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

}  // namespace

std::string white_tiff(std::uint32_t width, std::uint32_t height, const std::string& tag) {
  constexpr std::uint32_t kRowsPerStrip = 16;
  // One byte per pixel, all 0xFF, which is white because the directory declares zero as black.
  const std::string rows(std::size_t{width} * kRowsPerStrip, '\xFF');
  uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
  std::string packed(packed_size, '\0');
  // packed_size goes in as the room available and comes out as the bytes used, so the string is
  // cut to it afterwards.
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()),
                9) != Z_OK)
    throw std::runtime_error("cannot compress a TIFF strip");
  packed.resize(packed_size);
  // Rounds up: a height of 100 needs 7 strips. The last one still uses the full 16-row block,
  // though only 4 of its rows lie inside the picture.
  const std::uint32_t strips = (height + kRowsPerStrip - 1) / kRowsPerStrip;
  const std::string description = tag + '\0';

  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t count, value;
  };
  constexpr std::uint16_t kShort = 3, kLong = 4, kAscii = 2;
  constexpr std::uint32_t kEntries = 11;
  // Header 8, entry count 2, eleven entries of 12 bytes and a closing 4 give 146. With 7 strips,
  // the offsets then start at 146, the byte counts at 174 and the description at 202.
  const std::uint32_t directory_end = 8 + 2 + kEntries * 12 + 4;
  const std::uint32_t offsets_at = directory_end;
  const std::uint32_t counts_at = offsets_at + 4 * strips;
  const std::uint32_t description_at = counts_at + 4 * strips;
  const std::uint32_t data_at = description_at + static_cast<std::uint32_t>(description.size());
  // TIFF wants entries in ascending tag order, and their number must equal kEntries, or the
  // offsets computed above no longer fit. A short value written as 32 bits in this byte order has
  // its two bytes first, where a reader looks for them.
  const std::vector<Entry> entries = {
      {256, kLong, 1, width},
      {257, kLong, 1, height},
      {258, kShort, 1, 8},  // bits per sample
      {259, kShort, 1, 8},  // deflate
      {262, kShort, 1, 1},  // black is zero
      {270, kAscii, static_cast<std::uint32_t>(description.size()), description_at},
      {273, kLong, strips, offsets_at},
      {277, kShort, 1, 1},  // samples per pixel
      {278, kLong, 1, kRowsPerStrip},
      {279, kLong, strips, counts_at},
      {284, kShort, 1, 1},  // one plane
  };
  std::string out = "II*";
  out += '\0';
  put32(out, 8);
  put16(out, kEntries);
  for (const auto& e : entries) {
    put16(out, e.tag);
    put16(out, e.type);
    put32(out, e.count);
    put32(out, e.value);
  }
  put32(out, 0);  // no further directory
  // Every strip points at the same compressed block, so extra height costs only 8 bytes per strip.
  for (std::uint32_t i = 0; i < strips; ++i) put32(out, data_at);
  for (std::uint32_t i = 0; i < strips; ++i) put32(out, static_cast<std::uint32_t>(packed.size()));
  out += description;
  out += packed;
  return out;
}

namespace {

// These deleters let unique_ptr drop cairo's references, also when an exception leaves the
// function.
struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

Surface text_picture(const std::string& text) {
  constexpr double kFontSize = 64;
  // Allows 0.62 of the font size per byte plus 120 pixels for margins: ten ASCII letters give 396
  // + 120 = 516. Characters of several bytes only make the picture wider.
  const int width = static_cast<int>(static_cast<double>(text.size()) * kFontSize * 0.62) + 120;
  const int height = 200;
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  Context cr(cairo_create(surface.get()));
  // A new image surface starts out black, so the white ground has to be painted before the text.
  cairo_set_source_rgb(cr.get(), 1, 1, 1);
  cairo_paint(cr.get());
  cairo_set_source_rgb(cr.get(), 0, 0, 0);
  cairo_select_font_face(cr.get(), "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr.get(), kFontSize);
  cairo_move_to(cr.get(), 60, 120);
  cairo_show_text(cr.get(), text.c_str());
  // Finishes pending drawing, so that the pixels are complete before another user reads them.
  cairo_surface_flush(surface.get());
  return surface;
}

}  // namespace

void write_text_png(const std::filesystem::path& file, const std::string& text) {
  const Surface picture = text_picture(text);
  if (cairo_surface_write_to_png(picture.get(), file.c_str()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("could not write " + file.string());
}

void write_image_only_pdf(const std::filesystem::path& file, const std::string& text) {
  const Surface picture = text_picture(text);
  const int width = cairo_image_surface_get_width(picture.get());
  const int height = cairo_image_surface_get_height(picture.get());
  // The picture at 200 dpi on a page measured in points.
  const double scale = 72.0 / 200.0;
  {
    // The inner scope matters: the context goes first, then the surface, and dropping its last
    // reference completes the PDF. The check that the file exists has to come after that. A
    // picture 516 pixels wide gives a page of 185.76 points.
    Surface pdf(cairo_pdf_surface_create(file.c_str(), width * scale, height * scale));
    Context cr(cairo_create(pdf.get()));
    // Scaling must come before the source is set, because cairo fixes a source to the coordinates
    // in force at that moment.
    cairo_scale(cr.get(), scale, scale);
    cairo_set_source_surface(cr.get(), picture.get(), 0, 0);
    cairo_paint(cr.get());
    cairo_show_page(cr.get());
  }
  if (!std::filesystem::exists(file)) throw std::runtime_error("could not write " + file.string());
}

}  // namespace velmora::content::testing
