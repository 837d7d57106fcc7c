#pragma once
// The two plug-ins the host registers: shell (open an address with the system's default handler,
// plus the link interception script) and dialog (native open, save and message dialogs).
#include "shell/app.hpp"

namespace velmora::shell {

Plugin shellPlugin();
Plugin dialogPlugin();

}  // namespace velmora::shell
