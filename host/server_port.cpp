/*
 * Finds a port by trial: a candidate is bound and listened on over loopback, then closed, and the
 * first that succeeds is taken.
 */
#include "host/server_port.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmora::host {
namespace {

bool canListenOn(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(fd, 1) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

std::uint16_t chooseServerPortIn(std::uint16_t first, std::uint16_t last) {
  // The counter is wider than the port type, so a `last` of 65535 ends the loop where a 16-bit
  // counter would wrap to 0.
  for (unsigned port = first; port <= last; ++port) {
    if (canListenOn(static_cast<std::uint16_t>(port))) return static_cast<std::uint16_t>(port);
  }
  return first;
}

std::uint16_t chooseServerPort() { return chooseServerPortIn(kFirstServerPort, kLastServerPort); }

}  // namespace velmora::host
