#include "registered_routes.hpp"

namespace velmora::test {

RegisteredRoutes::RegisteredRoutes() {
  ServerConfig config;
  config.root = dir_.path() / "root";
  config.home = dir_.path();
  config.workers = 1;
  app_ = std::make_unique<ServerApp>(config);
  routes_ = registered_routes(*app_);
}

}  // namespace velmora::test
