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

  // Gives an error text for the user, or empty on success. Only documents and media (by their
  // content, see content/file_signature.hpp) and folders are opened; everything else is revealed,
  // and `revealed` says so.
  std::string open(const std::filesystem::path& path, bool& revealed) const;
  std::string reveal(const std::filesystem::path& path) const;

 private:
  bool run(const std::vector<std::string>& argv) const;
  std::string log_file_;
};

}  // namespace velmora
