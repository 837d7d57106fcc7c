// File helpers: whole-file reads and atomic replacement, time stamps.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace velmora {

std::optional<std::string> read_file(const std::filesystem::path& path);
// Writes a temporary file beside `path`, syncs it, renames it over `path` and syncs the folder.
// Throws std::runtime_error on failure; the old file stays intact then.
void write_file_atomic(const std::filesystem::path& path, const std::string& data);
void fsync_directory(const std::filesystem::path& dir);
// Moves a file out of the way under the first free name of `<file>.damaged`, `<file>.damaged-2`,
// ..., so an earlier one is never replaced, and gives that name. Throws std::runtime_error when
// the file cannot be moved.
std::filesystem::path set_aside(const std::filesystem::path& file);

// "2026-05-06T10:11:12.345Z"
std::string iso_utc_now();
std::string iso_utc(std::chrono::system_clock::time_point when);
std::string iso_utc_from_file_time(std::filesystem::file_time_type when);

}  // namespace velmora
