#pragma once
// The shell's own operations of its core groups (window, app, ...), by operation key.
#include <map>
#include <string>

#include "shell/app.hpp"

namespace velmora::shell {

std::map<std::string, CommandHandler> coreCommands();

// The window an operation acts on: `args.label` when given, else the calling window.
std::string targetWindowLabel(const Invocation& invocation);

}  // namespace velmora::shell
