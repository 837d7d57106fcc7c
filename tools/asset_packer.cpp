// velmora-asset-packer DIST OUTPUT.cpp
// Packs the built user interface into the C++ source of the embedded asset table. The output is
// rewritten only when it changes, so an unchanged dist/ does not rebuild the host.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "tools/asset_packing.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: velmora-asset-packer DIST_FOLDER OUTPUT.cpp\n";
    return 2;
  }
  try {
    const std::filesystem::path dist = argv[1], output = argv[2];
    auto files = velmora::readDistFolder(dist);
    if (files.empty())
      std::cerr << "velmora-asset-packer: no files in " << dist << "; the table is empty\n";
    const auto packed = velmora::PackedAssets::pack(std::move(files));
    const std::string source = velmora::generateTableSource(packed.table());

    std::ifstream current(output, std::ios::binary);
    const std::string existing((std::istreambuf_iterator<char>(current)),
                               std::istreambuf_iterator<char>());
    if (existing == source) return 0;
    const std::filesystem::path temporary = output.string() + ".tmp";
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out << source;
      if (!out.flush()) throw std::runtime_error("cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, output);
    std::cout << "velmora-asset-packer: " << packed.table().size() << " files, "
              << packed.totalBytes() << " bytes, " << packed.compressedBytes()
              << " bytes compressed\n";
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "velmora-asset-packer: " << error.what() << "\n";
    return 1;
  }
}
