/*
 * Holds the default icon's pixels in static storage, so views stay valid.
 */
#include "config/app_context.hpp"

namespace velmora {

const std::array<std::uint8_t, 1024>& defaultWindowIconPixels() {
  static constexpr std::array<std::uint8_t, 1024> pixels{};
  return pixels;
}

}  // namespace velmora
