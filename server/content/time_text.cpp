/*
 * Formats moments as ISO 8601 text in UTC; the other text functions build on the time_t overload,
 * which knows whole seconds only.
 */
#include "time_text.hpp"

#include <cstdio>

namespace velmora::content {

std::string iso8601_utc(std::time_t seconds) {
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return buffer;
}

std::string iso8601_utc(std::chrono::system_clock::time_point at) {
  return iso8601_utc(std::chrono::system_clock::to_time_t(at));
}

std::string iso8601_now() {
  const auto now = std::chrono::system_clock::now();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // Uses the same clock reading as `ms`, so seconds and fraction belong together.
  std::string text = iso8601_utc(now);
  char fraction[8];
  std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(ms));
  // Goes in before the closing "Z": 7 ms turns "09:30:00Z" into "09:30:00.007Z".
  text.insert(text.size() - 1, fraction);
  return text;
}

std::int64_t unix_seconds_now() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace velmora::content
