#pragma once
// The archive server's child process, as the host keeps it in managed state.
#include <sys/types.h>

#include <mutex>
#include <optional>
#include <string>

#include "shell/result.hpp"

namespace velmora::host {

// A started child. Dropping it leaves the process running; terminate() ends it.
class ChildProcess {
 public:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  pid_t pid() const { return pid_; }
  // Kills the child (SIGKILL) and reaps it. A child that has already ended counts as ended.
  // A failure carries the system's error.
  shell::Result terminate();

 private:
  pid_t pid_;
};

// The host's lock around the optional archive-server child.
struct ServerProcess {
  std::mutex mutex;
  std::optional<ChildProcess> child;
};

}  // namespace velmora::host
