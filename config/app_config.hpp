#pragma once
// The application's configuration record: identity, the main window, security, build and packaging.
// Fixed at build time; made once by makeAppConfiguration() and never changed afterwards.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/window_config.hpp"

namespace velmora {

// An absolute address, split into its parts. parseUrl() throws std::invalid_argument on bad input.
struct Url {
  std::string scheme;  // lower case, e.g. "http"
  std::string host;
  std::uint16_t port = 0;  // the explicit port, else the scheme's default (0 when it has none)
  std::string path = "/";
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  std::string text() const;  // the serialised address, e.g. "http://localhost:1420/"
  bool operator==(const Url&) const = default;
};
Url parseUrl(std::string_view text);

// How the shell places the page relative to the host: the plain pattern puts nothing in between.
enum class Pattern { Brownfield, Isolation };

struct AssetProtocolSettings {
  bool enable = false;
  std::vector<std::string> scope;  // paths a page may read through the asset protocol
};

struct SecuritySettings {
  std::optional<std::string> csp;
  std::optional<std::string> devCsp;
  std::optional<std::map<std::string, std::string>> headers;  // extra response headers
  std::vector<std::string> capabilities;
  bool dangerousDisableAssetCspModification = false;
  AssetProtocolSettings assetProtocol;
  Pattern pattern = Pattern::Brownfield;
  bool freezePrototype = false;
};

struct TrayIconSettings {
  std::string id;
  std::string iconPath;
};

struct AppSettings {
  std::vector<WindowConfig> windows;
  SecuritySettings security;
  std::optional<TrayIconSettings> trayIcon;
  bool withGlobalScriptInterface = false;
};

struct BuildSettings {
  std::optional<Url> devUrl;
  std::optional<std::string> frontendDist;
  std::optional<std::string> beforeDevCommand;
  std::optional<std::string> beforeBuildCommand;
  std::optional<std::string> beforeBundleCommand;
  std::optional<std::string> runner;
  std::vector<std::string> features;
  std::vector<std::string> additionalWatchFolders;
  bool removeUnusedCommands = false;
};

struct PackagingSettings {
  bool active = false;
  std::string targets = "all";
  std::optional<std::string> publisher;
  std::optional<std::string> license;
  std::vector<std::string> fileAssociations;
  std::vector<std::string> resources;
  std::vector<std::string> icon;         // icon files, in order
  std::vector<std::string> externalBin;  // side programs packaged with the application
  // Platform package settings (Windows, Linux, macOS, iOS, Android) keep the packager's defaults.
};

struct AppConfiguration {
  std::string productName;
  std::string version;
  std::string identifier;
  AppSettings app;
  BuildSettings build;
  PackagingSettings bundle;
  std::map<std::string, std::string> plugins;  // per-plug-in settings; empty here

  const WindowConfig* findWindow(std::string_view label) const;
};

// The values for the main window "main".
WindowConfig makeMainWindowConfig();

// The whole record. Throws std::invalid_argument if the development address does not parse.
AppConfiguration makeAppConfiguration();

}  // namespace velmora
