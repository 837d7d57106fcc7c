#pragma once
// Shared set-up of the shell's tests: an application on the test backend.
#include <memory>

#include "config/app_context.hpp"
#include "shell/app.hpp"
#include "shell/plugins.hpp"
#include "shell/test_backend.hpp"

namespace velmora::shell::testing {

struct TestApp {
  TestBackend* backend = nullptr;  // owned by app
  std::unique_ptr<App> app;
};

inline TestApp makeTestApp(SetupHook setup = {}, AssetTable assets = {}) {
  auto backend = std::make_unique<TestBackend>();
  TestApp test;
  test.backend = backend.get();
  test.app = AppBuilder()
                 .plugin(shellPlugin())
                 .plugin(dialogPlugin())
                 .setup(std::move(setup))
                 .invokeHandler(noCommands())
                 .build(createAppContext(assets), std::move(backend));
  return test;
}

}  // namespace velmora::shell::testing
