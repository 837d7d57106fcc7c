// Compiles the Windows resource script with mingw-w64 windres and reads the result back.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/test_support.hpp"
#include "tools/icon_file.hpp"
#include "tools/png_image.hpp"

// Declared at global scope because it names the C library's variable; inside the namespaces below
// it would be a different one.
extern char** environ;

namespace velmora {
namespace {

namespace fs = std::filesystem;
const fs::path kConfigDir = VELMORA_CONFIG_DIR;

// Returns the first executable match in PATH order. An unset PATH falls back to two usual folders,
// while one set to nothing finds no program.
std::optional<fs::path> findProgram(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/bin:/bin";
  while (!dirs.empty()) {
    const auto colon = dirs.find(':');
    // Without a further colon, substr takes all that is left, so the last folder is tried too:
    // "/usr/bin:/bin" gives /usr/bin first, then /bin.
    const fs::path candidate = fs::path(dirs.substr(0, colon)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    // Needed to end the loop: npos + 1 wraps to 0, which would remove nothing and try the last
    // folder forever.
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

// Returns the program's exit code, or -1 if it could not be started or was ended by a signal.
// posix_spawn does not search PATH, so args[0] must be a path, as findProgram gives it.
int run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  // The argument array must end with a null pointer.
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0].c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One entry of a compiled resource file (.res).
struct Resource {
  std::uint32_t type = 0;
  std::uint32_t name = 0;
  std::uint16_t language = 0;
  std::vector<std::uint8_t> data;
};

// Reads little-endian; at() throws past the end, so a cut-off block fails the test instead of
// reading stray memory.
std::uint32_t get16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t{b.at(at)} | (std::uint32_t{b.at(at + 1)} << 8);
}
std::uint32_t get32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return get16(b, at) | (get16(b, at + 2) << 16);
}
// Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
std::size_t align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// Each entry starts with its data size and header size, then type, name and further header fields,
// then the data. Offsets are counted from the start of the file, where the first entry is aligned.
std::vector<Resource> readRes(const std::vector<std::uint8_t>& file) {
  std::vector<Resource> out;
  std::size_t at = 0;
  while (at + 8 <= file.size()) {
    const std::uint32_t dataSize = get32(file, at), headerSize = get32(file, at + 4);
    std::size_t field = at + 8;
    // Type and name are ordinals here (0xFFFF followed by the number).
    const auto ordinal = [&](std::size_t& p) {
      // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda has to
      // return one.
      EXPECT_EQ(get16(file, p), 0xFFFFu);
      const std::uint32_t value = get16(file, p + 2);
      p += 4;
      return value;
    };
    Resource r;
    r.type = ordinal(field);
    r.name = ordinal(field);
    field = align4(field);
    // The language follows a four-byte data version and two bytes of memory flags, hence the
    // offset of 6.
    r.language = static_cast<std::uint16_t>(get16(file, field + 6));
    const std::size_t dataAt = at + headerSize;
    r.data.assign(file.begin() + static_cast<std::ptrdiff_t>(dataAt),
                  file.begin() + static_cast<std::ptrdiff_t>(dataAt + dataSize));
    if (r.type != 0) out.push_back(std::move(r));  // the first entry is an empty marker
    // Entries start on four-byte boundaries: data ending at 37 puts the next entry at 40.
    at = align4(dataAt + dataSize);
  }
  return out;
}

// A node of the version block: key, value and children.
struct VersionNode {
  std::string key;
  std::vector<std::uint8_t> value;  // raw bytes (UTF-16 for text values)
  bool text = false;
  std::vector<VersionNode> children;
};

// Keeps the low byte of each unit, so only ASCII text comes through intact. `end` is set just past
// the terminator, where the caller continues reading.
std::string utf16ToAscii(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t& end) {
  std::string out;
  while (get16(b, at) != 0) {
    out += static_cast<char>(get16(b, at));
    at += 2;
  }
  end = at + 2;
  return out;
}

// Reads the node at `at` and, recursively, its children. The header is three 16-bit numbers
// (length, value length, type), then the key. For the root, the key "VS_VERSION_INFO" takes 32
// bytes with its terminator and ends at 38, so the value starts at 40; 52 bytes later, at 92,
// comes the first child.
VersionNode readVersionNode(const std::vector<std::uint8_t>& b, std::size_t at) {
  const std::size_t length = get16(b, at), valueLength = get16(b, at + 2);
  VersionNode node;
  node.text = get16(b, at + 4) == 1;
  std::size_t p = 0;
  node.key = utf16ToAscii(b, at + 6, p);
  p = align4(p);
  // Text lengths count UTF-16 units, binary ones count bytes: 6 units are 12 bytes.
  const std::size_t valueBytes = node.text ? valueLength * 2 : valueLength;
  node.value.assign(b.begin() + static_cast<std::ptrdiff_t>(p),
                    b.begin() + static_cast<std::ptrdiff_t>(p + valueBytes));
  p = align4(p + valueBytes);
  while (p < at + length) {
    node.children.push_back(readVersionNode(b, p));
    // Moves on by the child's own length plus padding, since that length covers its whole subtree.
    p = align4(p + get16(b, p));
  }
  return node;
}

// An empty value has no terminator to stop at, so it is answered before the reader is called.
std::string textValue(const VersionNode& node) {
  std::size_t end = 0;
  return node.value.empty() ? "" : utf16ToAscii(node.value, 0, end);
}

// Compiles the script anew for each test in a folder of its own. The leading "::" is needed
// because plain `testing` here means velmora::testing.
class WindowsResources : public ::testing::Test {
 protected:
  void SetUp() override {
    windres = findProgram("x86_64-w64-mingw32-windres");
    // Skipping in SetUp also keeps the test body from running, so a machine without the tools
    // reports a skip, not a failure.
    if (!windres) GTEST_SKIP() << "x86_64-w64-mingw32-windres is not installed";
    const auto cpp = findProgram("cpp");
    if (!cpp) GTEST_SKIP() << "no C preprocessor for windres";
    const fs::path res = folder.path() / "velmora.res";
    // "-O res" asks for the plain resource format that readRes parses rather than an object file;
    // the two -I folders let the script name its files without paths.
    ASSERT_EQ(run({windres->string(), "--preprocessor=" + cpp->string(), "-I",
                   (kConfigDir / "windows").string(), "-I", (kConfigDir / "icons").string(), "-i",
                   (kConfigDir / "windows/velmora.rc").string(), "-O", "res", "-o", res.string()}),
              0);
    resources = readRes(readFileBytes(res.string()));
  }

  // Null if nothing matches. The pointer leads into `resources`, so it holds only while that
  // vector is unchanged.
  const Resource* find(std::uint32_t type, std::uint32_t name) const {
    for (const auto& r : resources)
      if (r.type == type && r.name == name) return &r;
    return nullptr;
  }

  std::optional<fs::path> windres;
  testing::TempFolder folder{"velmora-rc"};
  std::vector<Resource> resources;
};

// Windows' predefined numbers for these resource types.
constexpr std::uint32_t kIcon = 3, kGroupIcon = 14, kVersion = 16, kManifest = 24;

TEST_F(WindowsResources, EverythingIsEnglishUnitedStates) {
  ASSERT_EQ(resources.size(), 10u);  // seven icon images, the group, the manifest, the version
  for (const auto& r : resources) EXPECT_EQ(r.language, 1033) << r.type << "/" << r.name;
}

TEST_F(WindowsResources, IconGroup32512HoldsTheSevenPngImages) {
  const Resource* group = find(kGroupIcon, 32512);
  ASSERT_NE(group, nullptr);
  const auto& g = group->data;
  ASSERT_EQ(get16(g, 4), 7u);
  const auto icoImages = readIco(readFileBytes((kConfigDir / "icons/icon.ico").string()));
  const std::vector<std::uint32_t> sizes = {16, 24, 32, 48, 64, 128, 256};
  for (std::size_t i = 0; i < 7; ++i) {
    // A 6-byte header, with the image count at offset 4, precedes entries of 14 bytes: the second
    // starts at 20.
    const std::size_t entry = 6 + 14 * i;
    // The width is stored in one byte, so 256 is written as 0.
    const std::uint32_t width = g[entry] == 0 ? 256 : g[entry];
    EXPECT_EQ(width, sizes[i]);
    EXPECT_EQ(get16(g, entry + 6), 32u);  // bits a pixel
    // The entry names its image by resource id, which links the group to the separate icon
    // resources.
    const std::uint32_t id = get16(g, entry + 12);
    const Resource* image = find(kIcon, id);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(get32(g, entry + 8), image->data.size());
    EXPECT_EQ(image->data, icoImages[i].data);
    const PngInfo info = readPngInfo(image->data);
    EXPECT_EQ(info.width, sizes[i]);
    // Colour type 6 is true colour with an alpha channel.
    EXPECT_EQ(info.colorType, 6);
  }
}

TEST_F(WindowsResources, ManifestDeclaresOnlyTheCommonControls) {
  const Resource* manifest = find(kManifest, 1);
  ASSERT_NE(manifest, nullptr);
  const std::string xml(manifest->data.begin(), manifest->data.end());
  for (const char* part :
       {"name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"", "type=\"win32\"",
        "processorArchitecture=\"*\"", "language=\"*\"", "publicKeyToken=\"6595b64144ccf1df\""})
    EXPECT_NE(xml.find(part), std::string::npos) << part;
  for (const char* absent :
       {"requestedExecutionLevel", "dpiAware", "supportedOS", "longPathAware", "activeCodePage"})
    EXPECT_EQ(xml.find(absent), std::string::npos) << absent;
  // The first and last match being the same place rules out a second dependency.
  EXPECT_EQ(xml.find("<dependency>"), xml.rfind("<dependency>"));
}

TEST_F(WindowsResources, VersionBlock) {
  const Resource* version = find(kVersion, 1);
  ASSERT_NE(version, nullptr);
  const VersionNode root = readVersionNode(version->data, 0);
  EXPECT_EQ(root.key, "VS_VERSION_INFO");
  ASSERT_EQ(root.value.size(), 52u);
  // Numbers the 32-bit fields of the fixed block: 52 bytes make fields 0 to 12, and the size check
  // before it keeps the reads inside.
  const auto fixed = [&](std::size_t field) { return get32(root.value, 4 * field); };
  EXPECT_EQ(fixed(0), 0xFEEF04BDu);
  // The high half is the major number and the low half the minor; the next field holds the other
  // two parts.
  EXPECT_EQ(fixed(2), 0x00010000u);  // file version 1.0.0.0
  EXPECT_EQ(fixed(3), 0u);
  EXPECT_EQ(fixed(4), 0x00010000u);  // product version 1.0.0.0
  EXPECT_EQ(fixed(5), 0u);
  EXPECT_EQ(fixed(6), 0x3Fu);
  EXPECT_EQ(fixed(7), 0u);
  EXPECT_EQ(fixed(8), 0x40004u);
  EXPECT_EQ(fixed(9), 1u);
  EXPECT_EQ(fixed(10), 0u);
  EXPECT_EQ(fixed(11), 0u);
  EXPECT_EQ(fixed(12), 0u);

  std::map<std::string, std::string> strings;
  std::vector<std::uint8_t> translation;
  for (const VersionNode& child : root.children) {
    if (child.key == "StringFileInfo") {
      ASSERT_EQ(child.children.size(), 1u);
      // Language 0000 and code page 04b0, which is 1200, UTF-16. The translation bytes checked at
      // the end hold the same pair as two little-endian numbers.
      EXPECT_EQ(child.children[0].key, "000004b0");
      for (const VersionNode& value : child.children[0].children)
        strings[value.key] = textValue(value);
    } else if (child.key == "VarFileInfo") {
      ASSERT_EQ(child.children.size(), 1u);
      EXPECT_EQ(child.children[0].key, "Translation");
      translation = child.children[0].value;
    }
  }
  // Comparing whole maps also catches an extra or missing string, not just a wrong one.
  EXPECT_EQ(strings, (std::map<std::string, std::string>{{"CompanyName", "velmora"},
                                                         {"FileDescription", "VELM0.RA"},
                                                         {"FileVersion", "1.0.0"},
                                                         {"ProductName", "VELM0.RA"},
                                                         {"ProductVersion", "1.0.0"}}));
  EXPECT_EQ(translation, (std::vector<std::uint8_t>{0x00, 0x00, 0xB0, 0x04}));
}

}  // namespace
}  // namespace velmora
