/*
 * Turns the fixed product values into the one record the application starts from.
 * createAppContext() makes the configuration, wraps the asset table, parses the version text and
 * derives the access list, then moves the parts into the result. The version parser is strict: it
 * cuts the text into core, pre-release and build, and reports a bad piece by throwing
 * std::invalid_argument with the whole text quoted.
 */
#include "config/app_context.hpp"

#include <cctype>
#include <charconv>
#include <stdexcept>

namespace velmora {
namespace {

// Takes plain decimal digits alone: an empty part, a sign, a leading zero as in "01", trailing
// characters and a value beyond 64 bits all throw. A single "0" passes.
std::uint64_t parseNumber(std::string_view part, std::string_view whole) {
  std::uint64_t value = 0;
  const bool leadingZero = part.size() > 1 && part.front() == '0';
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (part.empty() || leadingZero || ec != std::errc{} || end != part.data() + part.size())
    throw std::invalid_argument("invalid version \"" + std::string(whole) + "\"");
  return value;
}

bool validIdentifiers(std::string_view text) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const auto dot = text.find('.', start);
    // With no further dot, the count is huge and substr() stops at the end of the text.
    const std::string_view part = text.substr(start, dot - start);
    if (part.empty()) return false;
    for (const char c : part)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

SemanticVersion SemanticVersion::parse(std::string_view text) {
  SemanticVersion version;
  std::string_view core = text;
  // The build part is cut off before the search for '-', since it may hold hyphens itself:
  // "1.0.0+a-b" has build "a-b" and no pre-release.
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    version.build = std::string(core.substr(plus + 1));
    if (!validIdentifiers(version.build))
      throw std::invalid_argument("invalid version \"" + std::string(text) + "\"");
    core = core.substr(0, plus);
  }
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    version.preRelease = std::string(core.substr(dash + 1));
    if (!validIdentifiers(version.preRelease))
      throw std::invalid_argument("invalid version \"" + std::string(text) + "\"");
    core = core.substr(0, dash);
  }
  const auto first = core.find('.');
  const auto second = first == std::string_view::npos ? first : core.find('.', first + 1);
  if (second == std::string_view::npos || core.find('.', second + 1) != std::string_view::npos)
    throw std::invalid_argument("invalid version \"" + std::string(text) + "\"");
  version.major = parseNumber(core.substr(0, first), text);
  version.minor = parseNumber(core.substr(first + 1, second - first - 1), text);
  version.patch = parseNumber(core.substr(second + 1), text);
  return version;
}

std::string SemanticVersion::text() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!preRelease.empty()) out += "-" + preRelease;
  if (!build.empty()) out += "+" + build;
  return out;
}

AppContext createAppContext(AssetTable assets) {
  AppConfiguration config = makeAppConfiguration();
  AssetProvider provider(std::move(assets));
  PackageIdentity identity{std::string(kProductName), SemanticVersion::parse(kProductVersion), "",
                           kPackageDescription, kShortPackageName};
  PermissionCatalogue catalogue = makePermissionCatalogue();
  // The access list is derived from the catalogue, so it must be made before the catalogue is
  // moved below.
  AccessList accessList = makeAccessList(catalogue);
  // The icon is a view of 16 x 16 x 4 = 1024 bytes, so it needs the reference to the lasting array
  // and not a local copy.
  const auto& pixels = defaultWindowIconPixels();
  return AppContext{std::move(config),
                    std::move(provider),
                    std::move(identity),
                    AccessControl{std::move(catalogue), std::move(accessList)},
                    IconImage{std::span<const std::uint8_t>(pixels), 16, 16},
                    std::nullopt,
                    std::nullopt,
                    Pattern::Brownfield,
                    {}};
}

AppContext createAppContextThread(AssetTable assets) { return createAppContext(std::move(assets)); }

}  // namespace velmora
