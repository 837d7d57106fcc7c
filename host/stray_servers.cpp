/*
 * Ends servers left over from earlier runs and waits until they are gone. findProcessesByImageName
 * walks the numbered folders under the proc root and compares first the real user, then the file
 * name behind the exe link. stopStrayServers sends SIGKILL to the matches and polls their stat
 * files until they have ended or time is up.
 */
#include "host/stray_servers.hpp"

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace velmora::host {
namespace {

// An unreadable status file gives no value, which compares unequal to any user, so the caller
// skips that process.
std::optional<uid_t> realUserOf(const std::filesystem::path& processDir) {
  std::ifstream status(processDir / "status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with("Uid:")) continue;
    std::istringstream fields(line.substr(4));
    unsigned long uid = 0;
    if (fields >> uid) return static_cast<uid_t>(uid);
  }
  return std::nullopt;
}

std::string executableNameOf(const std::filesystem::path& processDir) {
  std::error_code error;
  std::filesystem::path target = std::filesystem::read_symlink(processDir / "exe", error);
  if (error) return {};
  std::string name = target.filename().string();
  // Linux adds this to the link once the file is removed or replaced. Cutting it turns
  // "velmora-server (deleted)" back into "velmora-server".
  constexpr std::string_view deleted = " (deleted)";
  if (name.ends_with(deleted)) name.resize(name.size() - deleted.size());
  return name;
}

// Gone, or a zombie waiting for its parent: either way it no longer runs.
bool hasEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  // The name in parentheses may itself contain ')', so the last one is searched for. In "12 (a) b)
  // Z 1" the state letter stands two places after it.
  std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

}  // namespace

std::vector<pid_t> findProcessesByImageName(std::string_view imageName,
                                            const std::filesystem::path& procRoot) {
  std::vector<pid_t> found;
  const uid_t me = ::getuid();
  const pid_t self = ::getpid();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(procRoot, error)) {
    const std::string name = entry.path().filename().string();
    pid_t pid = 0;
    auto [end, parseError] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // The whole name must be a number: "self" does not parse and "12x" stops too early. The host
    // itself is left out.
    if (parseError != std::errc() || end != name.data() + name.size() || pid == self) continue;
    if (realUserOf(entry.path()) != me) continue;
    if (executableNameOf(entry.path()) == imageName) found.push_back(pid);
  }
  return found;
}

void stopStrayServers() {
  std::vector<pid_t> killed;
  for (std::string_view imageName : kServerImageNames) {
    for (pid_t pid : findProcessesByImageName(imageName)) {
      // A process that could not be signalled is not waited for.
      if (::kill(pid, SIGKILL) == 0) killed.push_back(pid);
    }
  }
  // Let them end, so that their ports are free again before one is chosen.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (pid_t pid : killed) {
    while (!hasEnded(pid) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

}  // namespace velmora::host
