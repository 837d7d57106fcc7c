// The routes a server registers, read from one put together on a temporary root. The server
// lives as long as this object, so the handlers stay bound.
#pragma once

#include "app/server_app.hpp"
#include "test_files.hpp"

#include <memory>

namespace velmora::test {

class RegisteredRoutes {
 public:
  RegisteredRoutes();
  RouteTable::const_iterator begin() const { return routes_.begin(); }
  RouteTable::const_iterator end() const { return routes_.end(); }

 private:
  content::testing::TempDir dir_;
  std::unique_ptr<ServerApp> app_;
  RouteTable routes_;
};

}  // namespace velmora::test
