// velmora-asset-packer DIST OUTPUT.cpp
// Packs the built user interface into the C++ source of the embedded asset table. The output is
// rewritten only when it changes, so an unchanged dist/ does not rebuild the host; a digest of the
// inputs beside it (OUTPUT.cpp.inputs) lets a rerun on unchanged files skip the compression.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/asset_packing.hpp"

namespace {

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Keys and contents of every file, plus the packer's own build time, digested.
std::string inputDigest(const std::vector<velmora::SourceFile>& files) {
  std::vector<std::uint8_t> all;
  const std::string_view build = __DATE__ " " __TIME__;
  all.insert(all.end(), build.begin(), build.end());
  for (const auto& file : files) {
    const std::string header = "\n" + file.key + "\n" + std::to_string(file.bytes.size()) + "\n";
    all.insert(all.end(), header.begin(), header.end());
    all.insert(all.end(), file.bytes.begin(), file.bytes.end());
  }
  return velmora::cspSha256Source(all);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: velmora-asset-packer DIST_FOLDER OUTPUT.cpp\n";
    return 2;
  }
  try {
    const std::filesystem::path dist = argv[1], output = argv[2];
    auto files = velmora::readDistFolder(dist);
    const std::filesystem::path digestFile = output.string() + ".inputs";
    const std::string digest = inputDigest(files);
    if (std::filesystem::exists(output) && readText(digestFile) == digest) return 0;
    if (files.empty())
      std::cerr << "velmora-asset-packer: no files in " << dist << "; the table is empty\n";
    const auto packed = velmora::PackedAssets::pack(std::move(files));
    const std::string source = velmora::generateTableSource(packed.table());

    if (readText(output) == source) {
      std::ofstream(digestFile, std::ios::binary | std::ios::trunc) << digest;
      return 0;
    }
    const std::filesystem::path temporary = output.string() + ".tmp";
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out << source;
      if (!out.flush()) throw std::runtime_error("cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, output);
    std::ofstream(digestFile, std::ios::binary | std::ios::trunc) << digest;
    std::cout << "velmora-asset-packer: " << packed.table().size() << " files, "
              << packed.totalBytes() << " bytes, " << packed.compressedBytes()
              << " bytes compressed\n";
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "velmora-asset-packer: " << error.what() << "\n";
    return 1;
  }
}
