#pragma once
// Shared set-up of the host's tests: a temporary HOME and data folder, an app on the test backend.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "config/test_support.hpp"
#include "host/host.hpp"
#include "shell/plugins.hpp"
#include "shell/test_backend.hpp"

namespace velmora::host::testing {

class TempFolder : public velmora::testing::TempFolder {
 public:
  TempFolder() : velmora::testing::TempFolder("velmora-host") {}
};

inline void writeFile(const std::filesystem::path& path, const std::string& text,
                      std::filesystem::perms perms = std::filesystem::perms::owner_all) {
  std::ofstream(path) << text;
  std::filesystem::permissions(path, perms);
}

// HOME and XDG_DATA_HOME point into a temporary folder for the test's life.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("HOME", (temp_.path() / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (temp_.path() / "data").c_str(), 1);
    ::unsetenv("VELMORA_ROOT");
    ::unsetenv("SERVER_PORT");
    ::unsetenv("VELMORA_MANAGED_SERVER");
    std::filesystem::create_directories(temp_.path() / "home");
    std::filesystem::create_directories(serverDir());
  }

  // The host's app on the test backend, as runHost builds it.
  void makeApp() {
    auto backend = std::make_unique<shell::TestBackend>();
    backend_ = backend.get();
    app_ = hostBuilder([this](shell::App& app) {
             setupHostFrom(app, serverDir());
           }).build(createAppContext(AssetTable{}), std::move(backend));
  }

  std::filesystem::path serverDir() const { return temp_.path() / "bin"; }
  std::filesystem::path dataDir() const { return temp_.path() / "data" / "com.velmora.desktop"; }

  TempFolder temp_;
  shell::TestBackend* backend_ = nullptr;
  std::unique_ptr<shell::App> app_;
};

}  // namespace velmora::host::testing
