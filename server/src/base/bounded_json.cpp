/*
 * Turns JSON text into values under a byte limit and a depth limit. The work happens in
 * parse_bounded: it checks the size, then lets nlohmann's event parser feed a builder that counts
 * open levels and can stop the parse. The other two entry points wrap it, one dropping the reason
 * for a refusal, the other checking a file's size before loading it. Malformed or oversized text
 * comes back as a result, not as an exception.
 */
#include "base/bounded_json.hpp"

#include "base/file_util.hpp"

#include <system_error>

namespace velmora {
using nlohmann::json;
namespace fs = std::filesystem;
namespace {

// nlohmann's parser keeps its own stack of open objects and arrays on the heap; only walks over
// the finished value recurse. This sink builds the value with nlohmann's own builder and stops the
// parse at the first object or array that would open a level past the limit, so no value is
// ever built deeper than that.
class DepthBoundBuilder {
 public:
  using Builder = nlohmann::detail::json_sax_dom_parser<json>;

  // `result` is filled in place and must outlive the builder. The false turns off nlohmann's
  // exceptions, so a syntax error ends the parse with a false return.
  DepthBoundBuilder(json& result, std::size_t max_depth)
      : builder_(result, false), max_depth_(max_depth) {}

  // Tells a depth stop from a syntax error, since sax_parse returns false for both.
  bool too_deep() const { return too_deep_; }

  bool null() { return builder_.null(); }
  bool boolean(bool v) { return builder_.boolean(v); }
  bool number_integer(json::number_integer_t v) { return builder_.number_integer(v); }
  bool number_unsigned(json::number_unsigned_t v) { return builder_.number_unsigned(v); }
  bool number_float(json::number_float_t v, const json::string_t& s) {
    return builder_.number_float(v, s);
  }
  bool string(json::string_t& v) { return builder_.string(v); }
  bool binary(json::binary_t& v) { return builder_.binary(v); }
  bool key(json::string_t& k) { return builder_.key(k); }
  // open() runs first, and the short circuit keeps a refused container from reaching the builder.
  bool start_object(std::size_t n) { return open() && builder_.start_object(n); }
  bool start_array(std::size_t n) { return open() && builder_.start_array(n); }
  bool end_object() {
    // An end event follows only a start that was accepted, so the count cannot drop below zero.
    --depth_;
    return builder_.end_object();
  }
  bool end_array() {
    --depth_;
    return builder_.end_array();
  }
  bool parse_error(std::size_t at, const std::string& token, const nlohmann::detail::exception& e) {
    return builder_.parse_error(at, token, e);
  }

 private:
  bool open() {
    // With a limit of 2, {"a":[]} takes the depth from 0 to 2 and passes; the third bracket of
    // [[[]]] finds it at 2 and stops. A limit of 0 still admits plain scalars.
    if (depth_ == max_depth_) {
      too_deep_ = true;
      return false;
    }
    ++depth_;
    return true;
  }

  Builder builder_;
  std::size_t max_depth_;
  std::size_t depth_ = 0;
  bool too_deep_ = false;
};

ParsedJson refused(std::string problem) {
  return {json(json::value_t::discarded), std::move(problem)};
}

}  // namespace

std::string size_text(std::size_t bytes) {
  constexpr std::size_t kKiB = 1024, kMiB = kKiB * 1024;
  // Only exact multiples are shortened, so no size is rounded: 8388608 gives "8 MiB", 1536 gives
  // "1536 bytes".
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + " bytes";
}

ParsedJson parse_bounded(std::string_view text, const JsonLimits& limits) {
  // A text of exactly max_bytes is still accepted.
  if (text.size() > limits.max_bytes)
    return refused("is larger than " + size_text(limits.max_bytes));
  ParsedJson out;
  DepthBoundBuilder builder(out.value, limits.max_depth);
  // On failure `out.value` may be half built; the refusals below return a fresh result instead of
  // it.
  if (json::sax_parse(text.begin(), text.end(), &builder)) return out;
  if (builder.too_deep())
    return refused("is nested deeper than " + std::to_string(limits.max_depth) + " levels");
  return refused("is not valid JSON");
}

json parse_json(std::string_view text, const JsonLimits& limits) {
  return parse_bounded(text, limits).value;
}

std::optional<ParsedJson> read_json_file(const fs::path& file, const JsonLimits& limits) {
  std::error_code ec;
  // Only a file that is surely absent gives none; other status errors go on to the read and are
  // reported there.
  if (fs::status(file, ec).type() == fs::file_type::not_found) return std::nullopt;
  // If the size cannot be had, reading goes on, and parse_bounded measures the bytes actually
  // read, which also covers a file that grew meanwhile.
  if (const auto size = fs::file_size(file, ec); !ec && size > limits.max_bytes)
    return refused("is larger than " + size_text(limits.max_bytes));
  const auto text = read_file(file);
  if (!text) return refused("cannot be read");
  return parse_bounded(*text, limits);
}

}  // namespace velmora
