/*
 * Brings the application up and runs its event loop. runHost has the context made on a thread with
 * a large stack, hands it to the builder together with a GTK backend, and returns what the loop
 * returns. The setup hook, setupHostFrom, works in a fixed order: state, stray servers, data
 * folder, port, server, tray, window handler. Start-up failures that cannot be survived go through
 * fail, which prints one line and exits.
 */
#include "host/host.hpp"

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#include "config/embedded_assets.hpp"
#include "host/archive_server.hpp"
#include "host/server_port.hpp"
#include "host/server_process.hpp"
#include "host/stray_servers.hpp"
#include "host/tray.hpp"
#include "shell/gtk_backend.hpp"
#include "shell/plugins.hpp"

namespace velmora::host {
namespace {

[[noreturn]] void fail(const std::string& message) {
  std::cerr << message << std::endl;
  std::exit(shell::kFatalExitCode);
}

// Shared by the waiting caller and the thread without a lock, because the caller reads it only
// after pthread_join. An empty context means that creation failed, and then `failure` says why.
struct ContextJob {
  const std::function<AppContext()>* create = nullptr;
  std::optional<AppContext> context;
  std::string failure;
};

// Nothing may be thrown out of a thread's start function: that would end the process before the
// caller could print the reason.
void* runContextJob(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  pthread_setname_np(pthread_self(), "create-app-ctx");
  try {
    job->context.emplace((*job->create)());
  } catch (const std::exception& error) {
    job->failure = error.what();
  } catch (...) {
    job->failure = "unknown failure";
  }
  return nullptr;
}

}  // namespace

AppContext createContextOnThread(const std::function<AppContext()>& create) {
  ContextJob job;
  job.create = &create;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextThreadStack);
  pthread_t thread;
  int error = pthread_create(&thread, &attributes, &runContextJob, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0)
    fail(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
  pthread_join(thread, nullptr);
  if (!job.context) {
    fail("the generated application context failed during its creation: " + job.failure);
  }
  return std::move(*job.context);
}

shell::AppBuilder hostBuilder(shell::SetupHook setup) {
  shell::AppBuilder builder;
  builder.plugin(shell::shellPlugin())
      .plugin(shell::dialogPlugin())
      .setup(std::move(setup))
      .invokeHandler(shell::noCommands());
  return builder;
}

int runHost() {
  shell::AppBuilder builder = hostBuilder();
  AppContext context =
      createContextOnThread([] { return createAppContextThread(embeddedAssetTable()); });
  std::unique_ptr<shell::App> app;
  try {
    // The short name is read here because the next line moves the context away.
    std::unique_ptr<shell::Backend> backend = shell::makeGtkBackend(context.packageInfo.shortName);
    app = builder.build(std::move(context), std::move(backend));
  } catch (const std::exception& error) {
    fail(std::string("error while running VELM0.RA app: ") + error.what());
  }
  return app->run();
}

int hostMain() { return runHost(); }

void setupHost(shell::App& app) { setupHostFrom(app, executableDirectory()); }

void setupHostFrom(shell::App& app, const std::optional<std::filesystem::path>& serverDir) {
  // Registered before the server starts, as the tryGet result below is dereferenced without a
  // check.
  app.state().manage(std::make_shared<ServerProcess>());
  // Runs before the port is chosen, so that a port an earlier server held can be picked again.
  stopStrayServers();

  std::filesystem::path dataDir;
  try {
    dataDir = resolveAppDataDir(app.context().config.identifier);
  } catch (const std::exception& error) {
    fail(std::string("failed to resolve app data dir: ") + error.what());
  }
  std::error_code ignored;
  // A folder that already exists is no error, and any other failure does not stop the start.
  std::filesystem::create_directories(dataDir, ignored);

  const std::uint16_t port = chooseServerPort();
  startArchiveServerFrom(*app.state().tryGet<ServerProcess>(), serverDir, dataDir, port, std::cerr);

  app.state().manage(std::make_shared<shell::TrayIcon>(buildTray(app)));
  if (std::optional<shell::Window> main = app.getWindow(kMainWindowLabel)) {
    // The handler keeps its own copy of the window, since `main` ends with this block. The app is
    // held by reference and must outlive the handler.
    main->onWindowEvent([&app, window = *main](shell::WindowEvent& event) {
      handleMainWindowEvent(app, window, event);
    });
  }
}

}  // namespace velmora::host
