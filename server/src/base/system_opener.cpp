/*
 * Starts desktop helper programs for a path and reports failure as text. An open request first
 * resolves links and judges the target, then either launches it or falls back to showing it in its
 * folder. Both ways try one program after another until one starts, and all launches pass through
 * one function, which with a log file records the command instead.
 */
#include "base/system_opener.hpp"

#include "content/file_signature.hpp"

#include <nlohmann/json.hpp>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <mutex>
#include <thread>

extern char** environ;

namespace velmora {
namespace fs = std::filesystem;
namespace {

// Escapes byte by byte, so a space becomes %20 and a two-byte UTF-8 letter two escapes; slashes
// stay as separators.
std::string file_uri(const fs::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path.string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

bool on_path(const char* program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string_view rest(path);
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const fs::path dir(std::string(rest.substr(0, colon)));
    if (::access((dir / program).c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return false;
}

}  // namespace

SystemOpener::SystemOpener(std::string log_file) : log_file_(std::move(log_file)) {}

bool SystemOpener::run(const std::vector<std::string>& argv) const {
  if (!log_file_.empty()) {
    static std::mutex log_mutex;
    // The mutex is static, so all openers in the process share it and their lines do not mix.
    std::lock_guard lock(log_mutex);
    std::ofstream out(log_file_, std::ios::app);
    out << nlohmann::json(argv).dump() << '\n';
    return static_cast<bool>(out);
  }
  std::vector<char*> args;
  // The pointers refer into argv, which must stay unchanged until the spawn call returns.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // Success means only that the program started; its exit status is not reported.
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  // Reap the opener when it ends so no zombie stays behind.
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return true;
}

std::string SystemOpener::open(const fs::path& path, bool& revealed) const {
  // Judged and opened under the name a link leads to, which is the one the desktop goes by.
  std::error_code ec;
  const fs::path target = fs::canonical(path, ec);
  // A path that cannot be resolved is revealed too. The original path is passed on, so a link is
  // shown where it lies.
  revealed = ec || !(fs::is_directory(target, ec) || content::is_document_or_media(target));
  if (revealed) return reveal(path);
  if (on_path("gio") && run({"gio", "open", target.string()})) return {};
  if (on_path("xdg-open") && run({"xdg-open", target.string()})) return {};
  // With a log file the command is recorded even where neither program is installed.
  if (!log_file_.empty() && run({"gio", "open", target.string()})) return {};
  return "No program is available to open files on this desktop.";
}

std::string SystemOpener::reveal(const fs::path& path) const {
  const std::string uri = file_uri(path);
  if ((on_path("dbus-send") || !log_file_.empty()) &&
      run({"dbus-send", "--session", "--type=method_call", "--dest=org.freedesktop.FileManager1",
           "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems",
           "array:string:" + uri, "string:"})) {
    return {};
  }
  const fs::path folder = fs::is_directory(path) ? path : path.parent_path();
  if (on_path("gio") && run({"gio", "open", folder.string()})) return {};
  if (on_path("xdg-open") && run({"xdg-open", folder.string()})) return {};
  return "No file manager is available on this desktop.";
}

}  // namespace velmora
