#pragma once
// The archive server's port: the first of 7474..7525 that can be bound on 127.0.0.1.
#include <cstdint>

namespace velmora::host {

inline constexpr std::uint16_t kFirstServerPort = 7474;
inline constexpr std::uint16_t kLastServerPort = 7525;

// Binds and closes at once; the port is not held. Returns `first` when none can be bound.
std::uint16_t chooseServerPortIn(std::uint16_t first, std::uint16_t last);
std::uint16_t chooseServerPort();

}  // namespace velmora::host
