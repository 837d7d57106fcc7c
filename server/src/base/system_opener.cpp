#include "base/system_opener.hpp"

#include <nlohmann/json.hpp>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <mutex>
#include <thread>

extern char** environ;

namespace velmora {
namespace fs = std::filesystem;
namespace {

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

bool SystemOpener::is_runnable(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  const auto perms = fs::status(path, ec).permissions();
  using fs::perms;
  if ((perms & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none)
    return true;
  // Programs and scripts by their first bytes, whatever their name or mode says.
  {
    std::ifstream in(path, std::ios::binary);
    char head[4] = {};
    in.read(head, sizeof head);
    const std::string_view start(head, static_cast<std::size_t>(in.gcount()));
    if (start.starts_with("\x7f"
                          "ELF") ||
        start.starts_with("#!") || start.starts_with("MZ"))
      return true;
  }
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  static constexpr std::array<std::string_view, 16> kRunnable = {
      ".sh",  ".bash", ".zsh", ".py",  ".pl",  ".rb",  ".desktop", ".appimage",
      ".run", ".bin",  ".exe", ".bat", ".cmd", ".com", ".jar",     ".deb"};
  return std::find(kRunnable.begin(), kRunnable.end(), ext) != kRunnable.end();
}

bool SystemOpener::run(const std::vector<std::string>& argv) const {
  if (!log_file_.empty()) {
    static std::mutex log_mutex;
    std::lock_guard lock(log_mutex);
    std::ofstream out(log_file_, std::ios::app);
    out << nlohmann::json(argv).dump() << '\n';
    return static_cast<bool>(out);
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  // Reap the opener when it ends so no zombie stays behind.
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return true;
}

std::string SystemOpener::open(const fs::path& path) const {
  if (is_runnable(path)) return reveal(path);
  if (on_path("gio") && run({"gio", "open", path.string()})) return {};
  if (on_path("xdg-open") && run({"xdg-open", path.string()})) return {};
  if (!log_file_.empty() && run({"gio", "open", path.string()})) return {};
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
