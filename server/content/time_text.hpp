#pragma once
// Date texts as the records carry them: ISO 8601 in UTC, "2026-05-06T09:30:00Z".
#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

namespace velmora::content {

std::string iso8601_utc(std::chrono::system_clock::time_point at);
std::string iso8601_utc(std::time_t seconds);
// The present, with milliseconds: "2026-05-06T09:30:00.123Z".
std::string iso8601_now();
// The present in whole seconds since 1970.
std::int64_t unix_seconds_now();

}  // namespace velmora::content
