/*
 * Builds two plug-ins as tables of handlers keyed by operation name. A handler reads its arguments
 * from the call's JSON, treats malformed ones as absent, passes the request to the application's
 * backend and answers through the reply callback. The address command replies before its handler
 * returns, while the dialog commands wrap the reply in a callback for the backend to run with the
 * user's answer.
 */
#include "shell/plugins.hpp"

#include "shell/core_commands.hpp"
#include "shell/shell_open.hpp"
#include "shell/startup_scripts.hpp"

namespace velmora::shell {
namespace {

// A missing member and one of another type both read as an empty string, so {"title": 5} gives the
// same title as no title at all.
std::string textMember(const Json& object, const char* name) {
  auto found = object.find(name);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Only a JSON true counts; 1 or "true" reads as false.
bool flagMember(const Json& object, const char* name) {
  auto found = object.find(name);
  return found != object.end() && found->is_boolean() && found->get<bool>();
}

// The result refers into the invocation's own arguments or to the shared empty object, so it must
// not be used after the invocation is gone.
const Json& optionsOf(const Invocation& invocation) {
  static const Json empty = Json::object();
  auto found = invocation.args.find("options");
  return found != invocation.args.end() && found->is_object() ? *found : empty;
}

}  // namespace

Plugin shellPlugin() {
  Plugin plugin;
  plugin.name = "shell";
  plugin.scripts = {linkInterceptScript()};
  plugin.commands["open"] = [](App& app, const Invocation& invocation, Reply reply) {
    std::string address = textMember(invocation.args, "path");
    if (!isOpenableAddress(address)) {
      return reply(Outcome::failure("refused to open \"" + address +
                                    "\": only http, https, mailto and tel addresses are opened"));
    }
    reply(Outcome::of(app.backend().openWithSystem(address)));
  };
  return plugin;
}

Plugin dialogPlugin() {
  Plugin plugin;
  plugin.name = "dialog";
  plugin.commands["open"] = [](App& app, const Invocation& invocation, Reply reply) {
    const Json& options = optionsOf(invocation);
    OpenDialogOptions open;
    open.directory = flagMember(options, "directory");
    open.multiple = flagMember(options, "multiple");
    open.defaultPath = textMember(options, "defaultPath");
    open.title = textMember(options, "title");
    // The options are a local passed by reference, so a backend that answers later has to copy
    // what it needs. The reply is copied into the callback for the same reason.
    app.backend().openDialog(targetWindowLabel(invocation), open,
                             [reply](Json chosen) { reply(Outcome::success(std::move(chosen))); });
  };
  plugin.commands["save"] = [](App& app, const Invocation& invocation, Reply reply) {
    const Json& options = optionsOf(invocation);
    SaveDialogOptions save;
    save.defaultPath = textMember(options, "defaultPath");
    save.title = textMember(options, "title");
    app.backend().saveDialog(targetWindowLabel(invocation), save,
                             [reply](Json chosen) { reply(Outcome::success(std::move(chosen))); });
  };
  plugin.commands["message"] = [](App& app, const Invocation& invocation, Reply reply) {
    MessageDialogOptions message;
    message.message = textMember(invocation.args, "message");
    message.title = textMember(invocation.args, "title");
    std::string kind = textMember(invocation.args, "kind");
    // Any other kind, a missing one included, leaves the default of MessageDialogOptions in place.
    if (kind == "warning" || kind == "error") message.kind = kind;
    app.backend().messageDialog(targetWindowLabel(invocation), message, [reply](Json answer) {
      reply(Outcome::success(std::move(answer)));
    });
  };
  return plugin;
}

}  // namespace velmora::shell
