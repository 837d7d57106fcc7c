// The one way the server reads JSON text: request bodies, peers' answers, its own files and the
// records in its database. A text over its size limit, or nested deeper than its depth limit, is
// refused before a value that deep exists, so no later walk over a value (copy, dump, compare)
// can run out of stack.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora {

struct JsonLimits {
  std::size_t max_bytes;
  std::size_t max_depth;  // levels of objects and arrays: {} is one, {"a":[]} two
};

// Text from outside the server: a request body (the largest real one, an import of 1000 paths,
// takes about 4 MiB) or a peer's answer.
inline constexpr JsonLimits kOutsideJson{std::size_t{8} << 20, 64};
// Text the server wrote itself. Deeper than kOutsideJson, since a value from a request is kept a
// few levels down (a record in a list, in a manifest); as large as the whole archive's list.
inline constexpr JsonLimits kOwnJson{std::size_t{1} << 30, 128};

struct ParsedJson {
  nlohmann::json value;  // discarded when refused
  // Why the text was refused, to follow its name ("is nested deeper than 64 levels"); "" when
  // it was read.
  std::string problem;
  explicit operator bool() const { return problem.empty(); }
};

ParsedJson parse_bounded(std::string_view text, const JsonLimits& limits);
// The value, or a discarded value for a text parse_bounded refuses.
nlohmann::json parse_json(std::string_view text, const JsonLimits& limits);
// A file of the server's own, not read at all when larger than `limits.max_bytes`; none when the
// file does not exist.
std::optional<ParsedJson> read_json_file(const std::filesystem::path& file,
                                         const JsonLimits& limits);

// A JSON text the server was to write that is over its bound: nothing of the change that made
// it is kept, and the text says so. A request that causes it is answered as refused (400).
class JsonTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "8 MiB", "64 KiB", "1000 bytes".
std::string size_text(std::size_t bytes);

}  // namespace velmora
