// Asset serving speed: resolveAsset of the main script against a raw brotli decompress of the same
// stream into a buffer of the known size, in the same run.
//   velmora-assets-bench [DIST_FOLDER] [ITERATIONS]   (an empty folder argument: the built-in
//   table)
// Without a folder it measures the table built into the program from dist/.

#include <brotli/decode.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/embedded_assets.hpp"
#include "config/resolve_asset.hpp"
#include "tools/asset_packing.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
  double medianUs;
  double meanUs;
};

Figures summarise(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  double sum = 0;
  for (const double s : samples) sum += s;
  return {samples[samples.size() / 2], sum / static_cast<double>(samples.size())};
}

// Runs the bodies round after round, starting each round with the next body, so that neither a
// change of machine load nor the position in a round favours one of them.
std::vector<Figures> measureInterleaved(int rounds,
                                        const std::vector<std::function<void()>>& bodies) {
  std::vector<std::vector<double>> samples(bodies.size());
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t step = 0; step < bodies.size(); ++step) {
      const std::size_t index = (static_cast<std::size_t>(round) + step) % bodies.size();
      const auto start = Clock::now();
      bodies[index]();
      samples[index].push_back(
          std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
  }
  std::vector<Figures> figures;
  for (auto& s : samples) figures.push_back(summarise(std::move(s)));
  return figures;
}

void report(const char* name, const Figures& f, std::size_t bytes, double baselineMedian) {
  const double mbPerSecond = static_cast<double>(bytes) / f.medianUs;  // bytes/us = MB/s
  std::printf("%-34s median %9.1f us  mean %9.1f us  %8.1f MB/s  %5.2fx baseline\n", name,
              f.medianUs, f.meanUs, mbPerSecond, f.medianUs / baselineMedian);
}

}  // namespace

int main(int argc, char** argv) {
  const int iterations = argc > 2 ? std::max(1, std::atoi(argv[2])) : 300;
  std::optional<velmora::PackedAssets> packed;
  velmora::AssetTable table = velmora::embeddedAssetTable();
  if (argc > 1 && *argv[1] != 0) {
    packed = velmora::PackedAssets::pack(velmora::readDistFolder(argv[1]));
    table = packed->table();
  }

  // The main script is the largest script of the table.
  const velmora::AssetEntry* script = nullptr;
  std::size_t scriptSize = 0;
  for (const auto& entry : table.entries) {
    if (!entry.key.ends_with(".js")) continue;
    const std::size_t size = table.get(entry.key)->size();
    if (size > scriptSize) script = &entry, scriptSize = size;
  }
  if (!script) {
    std::fprintf(stderr, "no script in the asset table; build the UI (npm run build) first\n");
    return 1;
  }
  const std::string key(script->key);
  std::printf("main script %s: %zu bytes, %zu bytes compressed; %d iterations each\n", key.c_str(),
              scriptSize, script->brotli.size(), iterations);

  std::vector<std::uint8_t> out(scriptSize);
  const auto figures = measureInterleaved(
      iterations,
      {[&] {
         std::size_t size = out.size();
         if (BrotliDecoderDecompress(script->brotli.size(), script->brotli.data(), &size,
                                     out.data()) != BROTLI_DECODER_RESULT_SUCCESS)
           std::abort();
       },
       [&] {
         if (!table.get(key)) std::abort();
       },
       [&] {
         if (!velmora::resolveAsset(table, key)) std::abort();
       }});

  const double baseline = figures[0].medianUs;
  report("raw brotli decompress (baseline)", figures[0], scriptSize, baseline);
  report("table look-up + decompress", figures[1], scriptSize, baseline);
  report("resolveAsset", figures[2], scriptSize, baseline);
  return 0;
}
