// Opens a local path with the desktop's default program, or shows it in the file manager.
// Commands get an argument vector (posix_spawnp), never a shell.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velmora {

class SystemOpener {
 public:
  // With a log file, each command line is appended there as JSON instead of being run.
  explicit SystemOpener(std::string log_file = {});

  // Gives an error text for the user, or empty on success. Executables and scripts are revealed.
  std::string open(const std::filesystem::path& path) const;
  std::string reveal(const std::filesystem::path& path) const;

  static bool is_runnable(const std::filesystem::path& path);

 private:
  bool run(const std::vector<std::string>& argv) const;
  std::string log_file_;
};

}  // namespace velmora
