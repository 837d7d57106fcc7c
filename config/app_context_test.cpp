/*
 * Checks the startup record against its expected values, from product identity and window settings
 * to the icon files on disk. The context tests pack three small files into a table, build a
 * context from it and compare what comes out with the table itself. Pointer comparisons show where
 * data is viewed and not copied. The last tests feed good and bad text to the address and version
 * parsers.
 */
#include "config/app_context.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "config/test_support.hpp"
#include "tools/asset_packing.hpp"
#include "tools/icon_file.hpp"
#include "tools/png_image.hpp"

namespace velmora {
namespace {

// The icon paths in the configuration are relative, so the file tests join them to this directory,
// which the build supplies as a macro.
const std::filesystem::path kConfigDir = VELMORA_CONFIG_DIR;

using testing::bytes;

// The result owns the storage that its table views. Each test therefore keeps it in a local
// declared before the context, so that it is destroyed after the context.
PackedAssets smallTable() {
  return PackedAssets::pack({{"/index.html", bytes("<!doctype html><html></html>")},
                             {"/assets/main.js", bytes("console.log('main')")},
                             {"/assets/extra.js", bytes("console.log('extra')")}});
}

TEST(PackageIdentity, NamesTheProduct) {
  const PackedAssets packed = smallTable();
  const AppContext context = createAppContext(packed.table());
  const PackageIdentity& identity = context.packageInfo;
  EXPECT_EQ(identity.name, "VELM0.RA");
  // The extra parentheses keep the commas inside the braces from being read as macro arguments.
  EXPECT_EQ(identity.version, (SemanticVersion{1, 0, 0, "", ""}));
  EXPECT_EQ(identity.version.text(), "1.0.0");
  EXPECT_EQ(identity.authors, "");
  EXPECT_EQ(identity.shortName, "velmora");
  // The exact length catches an edit to the description that the looser checks on its start and
  // middle would let through.
  EXPECT_EQ(identity.description.size(), 67u);
  EXPECT_TRUE(identity.description.starts_with("VELM0.RA - "));
  std::string lower(identity.description);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF, and char may be signed.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(lower.find("local-first archival intelligence"), std::string::npos) << lower;
  // Referred to in constant data, not copied.
  EXPECT_EQ(identity.description.data(), kPackageDescription.data());
  EXPECT_EQ(identity.shortName.data(), kShortPackageName.data());
}

TEST(AppContext, CarriesTheConfigurationAccessListAndIcon) {
  const PackedAssets packed = smallTable();
  // Goes through the thread body, so this test also covers its forwarding to createAppContext().
  const AppContext context = createAppContextThread(packed.table());
  EXPECT_EQ(context.config.productName, "VELM0.RA");
  EXPECT_EQ(context.config.version, "1.0.0");
  EXPECT_EQ(context.config.identifier, "com.velmora.desktop");
  // A change to the granted permissions that alters the number of allowed commands must update
  // this count too.
  EXPECT_EQ(context.accessControl.accessList.allowedCommands.size(), 96u);
  // The same invoker is used for a granted and a refused command, so the differing answers come
  // from the command key alone.
  EXPECT_TRUE(context.accessControl.allows("plugin:window|start_dragging", {"main", "", true, ""}));
  EXPECT_FALSE(context.accessControl.allows("plugin:window|hide", {"main", "", true, ""}));
  // ASSERT stops the test here when there is no icon, as the lines below dereference the optional.
  ASSERT_TRUE(context.defaultWindowIcon.has_value());
  EXPECT_EQ(context.defaultWindowIcon->width, 16u);
  EXPECT_EQ(context.defaultWindowIcon->height, 16u);
  EXPECT_EQ(context.defaultWindowIcon->rgba.size(), 1024u);
  // Equal addresses show that the icon views the static array and holds no copy of it.
  EXPECT_EQ(context.defaultWindowIcon->rgba.data(), defaultWindowIconPixels().data());
  EXPECT_FALSE(context.appIcon.has_value());
  EXPECT_FALSE(context.trayIcon.has_value());
  EXPECT_EQ(context.pattern, Pattern::Brownfield);
  EXPECT_TRUE(context.pluginGlobalScripts.empty());
}

TEST(AppContext, ProviderAnswersExactlyWhatTheTableAnswers) {
  const PackedAssets packed = smallTable();
  const AssetTable table = packed.table();
  // Passes a copy of the table, which leaves the local one usable for comparison. Both copies view
  // the same bytes in the packed storage.
  const AppContext context = createAppContext(table);
  std::vector<std::string> walked;
  context.assets.forEach([&](std::string_view key, std::span<const std::uint8_t> stream) {
    walked.emplace_back(key);
    EXPECT_EQ(context.assets.get(key), table.get(key)) << key;
    // The walk hands out the compressed stream itself, so its address must match that of the entry
    // found by key.
    EXPECT_EQ(stream.data(), table.find(key)->brotli.data()) << key;
  });
  // The walk follows slot order, which depends on the hash, so the keys are sorted before they are
  // compared.
  std::sort(walked.begin(), walked.end());
  EXPECT_EQ(walked,
            (std::vector<std::string>{"/assets/extra.js", "/assets/main.js", "/index.html"}));
  EXPECT_FALSE(context.assets.get("/missing").has_value());
  EXPECT_NE(&context.assets.table(), &table);  // moved into a cell of its own

  const auto hashes = context.assets.cspHashes("/index.html");
  // The page has no script of its own, so the two hashes are those of the two script files. The
  // extra script comes first although smallTable() lists the main one before it.
  ASSERT_EQ(hashes.size(), 2u);
  EXPECT_EQ(hashes[0].source, cspSha256Source(bytes("console.log('extra')")));
  EXPECT_EQ(hashes[1].source, cspSha256Source(bytes("console.log('main')")));
}

TEST(AppConfiguration, MainWindow) {
  const AppConfiguration config = makeAppConfiguration();
  ASSERT_EQ(config.app.windows.size(), 1u);
  const WindowConfig* w = config.findWindow("main");
  // findWindow() must return a pointer into the configuration's own list, so w is valid only while
  // config lives. ASSERT guards the dereferences that follow.
  ASSERT_EQ(w, &config.app.windows.front());
  EXPECT_EQ(config.findWindow("other"), nullptr);
  EXPECT_EQ(w->url.kind, WebviewUrl::Kind::App);
  EXPECT_EQ(w->url.value, "index.html");
  EXPECT_EQ(w->title, "VELM0.RA");
  EXPECT_EQ(w->width, 1280);
  EXPECT_EQ(w->height, 820);
  EXPECT_EQ(w->minWidth, 960);
  EXPECT_EQ(w->minHeight, 640);
  EXPECT_FALSE(w->maxWidth || w->maxHeight || w->x || w->y);
  EXPECT_FALSE(w->center);
  EXPECT_FALSE(w->decorations);
  EXPECT_TRUE(w->shadow);
  EXPECT_TRUE(w->resizable && w->maximizable && w->minimizable && w->closable);
  EXPECT_TRUE(w->create && w->visible && w->focus && w->focusable);
  EXPECT_FALSE(w->fullscreen || w->maximized || w->transparent);
  EXPECT_FALSE(w->dragDropEnabled);  // drops go to the page
  EXPECT_FALSE(w->additionalBrowserArgs || w->userAgent || w->proxyUrl);
  EXPECT_FALSE(w->dataDirectory || w->dataStoreIdentifier || w->incognito);
  EXPECT_FALSE(w->devtools || w->theme);
  EXPECT_FALSE(w->alwaysOnBottom || w->alwaysOnTop || w->visibleOnAllWorkspaces ||
               w->contentProtected || w->skipTaskbar || w->hiddenTitle || w->acceptFirstMouse ||
               w->zoomHotkeysEnabled || w->browserExtensionsEnabled || w->useHttpsScheme ||
               w->javascriptDisabled || w->disableInputAccessoryView);
  EXPECT_TRUE(w->allowLinkPreview);
  EXPECT_FALSE(w->preventOverflow || w->windowClassname || w->trafficLightPosition ||
               w->tabbingIdentifier || w->windowEffects || w->parent || w->backgroundColor ||
               w->backgroundThrottling);
  EXPECT_EQ(w->titleBarStyle, TitleBarStyle::Visible);
  EXPECT_EQ(w->scrollBarStyle, ScrollBarStyle::Default);
}

TEST(AppConfiguration, SecurityBuildAndPackaging) {
  const AppConfiguration config = makeAppConfiguration();
  const SecuritySettings& s = config.app.security;
  EXPECT_FALSE(s.csp || s.devCsp || s.headers);
  EXPECT_TRUE(s.capabilities.empty());
  EXPECT_FALSE(s.dangerousDisableAssetCspModification);
  EXPECT_FALSE(s.assetProtocol.enable);
  EXPECT_TRUE(s.assetProtocol.scope.empty());
  EXPECT_EQ(s.pattern, Pattern::Brownfield);
  EXPECT_FALSE(s.freezePrototype);
  EXPECT_FALSE(config.app.trayIcon.has_value());
  EXPECT_FALSE(config.app.withGlobalScriptInterface);

  ASSERT_TRUE(config.build.devUrl.has_value());
  // The serialised form ends in "/", the path an address has when none is written.
  EXPECT_EQ(config.build.devUrl->text(), "http://localhost:1420/");
  EXPECT_EQ(config.build.devUrl->host, "localhost");
  EXPECT_EQ(config.build.devUrl->port, 1420);
  // Comparing the optional directly with the text also fails when it is empty, so no separate
  // has_value() check is needed.
  EXPECT_EQ(config.build.frontendDist, "../dist");
  EXPECT_FALSE(config.build.beforeDevCommand || config.build.beforeBuildCommand ||
               config.build.beforeBundleCommand || config.build.runner);
  EXPECT_TRUE(config.build.features.empty() && config.build.additionalWatchFolders.empty());
  EXPECT_FALSE(config.build.removeUnusedCommands);

  // The order matters: the icon file tests pick entries by index, with the three PNG files first
  // and the .ico file last.
  EXPECT_EQ(config.bundle.icon,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                      "icons/128x128@2x.png", "icons/icon.ico"}));
  EXPECT_EQ(config.bundle.externalBin, std::vector<std::string>{"binaries/velmora-server"});
  EXPECT_TRUE(config.plugins.empty());
}

TEST(AppConfiguration, IconFilesExistAtTheirSizes) {
  const AppConfiguration config = makeAppConfiguration();
  // The third entry is the 128x128@2x file, whose double density means 2 x 128 = 256 pixels a
  // side.
  const std::vector<std::uint32_t> sizes = {32, 128, 256};
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const auto info = readPngInfo(readFileBytes((kConfigDir / config.bundle.icon[i]).string()));
    EXPECT_EQ(info.width, sizes[i]) << config.bundle.icon[i];
    EXPECT_EQ(info.height, sizes[i]) << config.bundle.icon[i];
  }
  // Entry 3 is an .ico container and not a PNG, so here it is only checked for presence; the next
  // test reads its contents.
  EXPECT_TRUE(std::filesystem::exists(kConfigDir / config.bundle.icon[3]));
}

TEST(DefaultWindowIcon, IsImageOneOfTheIconFile) {
  const auto images = readIco(readFileBytes((kConfigDir / "icons/icon.ico").string()));
  const std::vector<std::uint32_t> sizes = {16, 24, 32, 48, 64, 128, 256};
  // ASSERT is needed because the loops below index sizes by the position of each image.
  ASSERT_EQ(images.size(), sizes.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    // The size is checked twice, in the container's directory entry and in the PNG header of the
    // image, as the two are stored separately.
    const PngInfo info = readPngInfo(images[i].data);
    EXPECT_EQ(images[i].width, sizes[i]);
    EXPECT_EQ(images[i].height, sizes[i]);
    EXPECT_EQ(images[i].bitCount, 32);
    EXPECT_EQ(info.width, sizes[i]);
    EXPECT_EQ(info.height, sizes[i]);
    EXPECT_EQ(info.bitDepth, 8);
    EXPECT_EQ(info.colorType, 6);  // RGBA
    EXPECT_EQ(info.interlace, 0);
  }
  // The icon file holds the committed renders, unchanged.
  for (std::size_t i = 0; i < images.size(); ++i) {
    const std::string name = std::to_string(sizes[i]) + "x" + std::to_string(sizes[i]) + ".png";
    EXPECT_EQ(images[i].data, readFileBytes((kConfigDir / "icons" / name).string())) << name;
  }
  // The double-density file and the last image, 256 pixels a side, must be the same bytes.
  EXPECT_EQ(readFileBytes((kConfigDir / "icons/128x128@2x.png").string()), images.back().data);

  const RgbaImage first = decodeRgbaPng(images.front().data);
  const auto& pixels = defaultWindowIconPixels();
  // std::equal reads as many bytes from the second range as the first one has, so the sizes must
  // match before it runs.
  ASSERT_EQ(first.pixels.size(), pixels.size());
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), first.pixels.begin()));

  std::uint8_t highestAlpha = 0;
  // Alpha is the fourth byte of each pixel, hence the start at 3 and the step of 4.
  for (std::size_t i = 3; i < pixels.size(); i += 4)
    highestAlpha = std::max(highestAlpha, pixels[i]);
  EXPECT_EQ(highestAlpha, 177);  // drawn translucent: no pixel is fully opaque
}

TEST(Parsing, Addresses) {
  // Scheme and host are lowered, while a port that is not the scheme's default stays in the text.
  EXPECT_EQ(parseUrl("HTTP://LocalHost:1420/").text(), "http://localhost:1420/");
  EXPECT_EQ(parseUrl("http://localhost").path, "/");
  EXPECT_EQ(parseUrl("http://localhost").port, 80);
  // The default port 443 is not added when the address is written out again.
  EXPECT_EQ(parseUrl("https://a.example/x?y=1#z").text(), "https://a.example/x?y=1#z");
  EXPECT_EQ(parseUrl("http://[::1]:8080/").port, 8080);
  // These cover a missing scheme or host, a single slash, a port above 65535 or with letters, a
  // scheme that starts with a digit, user information and a blank in the host.
  for (const char* bad :
       {"", "localhost:1420", "http:/x", "http://", "http://:80/", "http://host:99999/",
        "http://host:12ab/", "1http://x/", "http://user@host/", "http://ho st/"})
    EXPECT_THROW(parseUrl(bad), std::invalid_argument) << bad;
}

TEST(Parsing, SemanticVersions) {
  EXPECT_EQ(SemanticVersion::parse("1.2.3-beta.1+build.5"),
            (SemanticVersion{1, 2, 3, "beta.1", "build.5"}));
  EXPECT_EQ(SemanticVersion::parse("10.0.7").text(), "10.0.7");
  // In "-1.0.0" the dash comes first, so everything after it is taken as the pre-release and the
  // core is left empty, which fails for want of dots.
  for (const char* bad : {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.0.0-", "1.0.0+", "a.b.c", "1..0",
                          "1.0.0-be..ta", "-1.0.0", "1.0.x"})
    EXPECT_THROW(SemanticVersion::parse(bad), std::invalid_argument) << bad;
}

}  // namespace
}  // namespace velmora
