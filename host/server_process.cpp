#include "host/server_process.hpp"

#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace velmora::host {

shell::Result ChildProcess::terminate() {
  if (::kill(pid_, SIGKILL) != 0 && errno != ESRCH)
    return shell::Result::failure(std::strerror(errno));
  // SIGKILL cannot be caught, so this wait is short; it also reaps a child that ended earlier.
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  return shell::Result::success();
}

}  // namespace velmora::host
