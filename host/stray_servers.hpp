#pragma once
// Ends archive servers left running by an earlier host: every process of the current user whose
// executable's file name is one of the server's image names.
#include <sys/types.h>

#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

namespace velmora::host {

inline constexpr std::array<std::string_view, 2> kServerImageNames = {
    "velmora-server", "velmora-server-x86_64-unknown-linux-gnu"};

// Processes under `procRoot` (normally /proc) owned by the current user, other than this one,
// whose executable file name is `imageName`.
std::vector<pid_t> findProcessesByImageName(std::string_view imageName,
                                            const std::filesystem::path& procRoot = "/proc");

// Sends SIGKILL to each process of every image name, in order, and waits a moment for them to
// end. Never fails and reports nothing.
void stopStrayServers();

}  // namespace velmora::host
