#pragma once
// The record the shell builds the application from: configuration, embedded assets, package
// identity, access control and the default window icon. Made once by createAppContext().

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/access_list.hpp"
#include "config/app_config.hpp"
#include "config/asset_provider.hpp"
#include "config/asset_table.hpp"

namespace velmora {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string preRelease;  // empty when there is none
  std::string build;       // empty when there is none

  // Throws std::invalid_argument on text that is not a semantic version.
  static SemanticVersion parse(std::string_view text);
  std::string text() const;
  bool operator==(const SemanticVersion&) const = default;
};

struct PackageIdentity {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string_view description;  // constant data of the program
  std::string_view shortName;    // constant data of the program
};

// An image of 8-bit RGBA pixels, not premultiplied, rows top to bottom without gaps.
struct IconImage {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The 16 x 16 pixels of the first image of icons/icon.ico (1024 bytes).
const std::array<std::uint8_t, 1024>& defaultWindowIconPixels();

struct AccessControl {
  PermissionCatalogue catalogue;
  AccessList accessList;

  bool allows(std::string_view key, const Invoker& invoker) const {
    return isAllowed(accessList, key, invoker);
  }
};

struct AppContext {
  AppConfiguration config;
  AssetProvider assets;
  PackageIdentity packageInfo;
  AccessControl accessControl;
  std::optional<IconImage> defaultWindowIcon;
  std::optional<IconImage> appIcon;
  std::optional<IconImage> trayIcon;
  Pattern pattern = Pattern::Brownfield;
  std::vector<std::string> pluginGlobalScripts;
};

inline constexpr std::string_view kProductName = "VELM0.RA";
inline constexpr std::string_view kProductVersion = "1.0.0";
inline constexpr std::string_view kIdentifier = "com.velmora.desktop";
inline constexpr std::string_view kShortPackageName = "velmora";
inline constexpr std::string_view kPackageDescription =
    "VELM0.RA - Local-first archival intelligence, engineered by velmora";

// Builds the context around the given asset table (moved into the provider). Throws
// std::invalid_argument only if a fixed value fails to parse, which a correct build never does.
AppContext createAppContext(AssetTable assets);

// The body of the context-creation thread: createAppContext and nothing else.
AppContext createAppContextThread(AssetTable assets);

}  // namespace velmora
