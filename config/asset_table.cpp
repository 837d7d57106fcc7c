/*
 * Finds an embedded file by its exact key and unpacks its brotli stream. A look-up hashes the key
 * once, reads its bucket's displacements and tests a single slot. Decoding then collects the
 * decoder's output piece by piece and gives nothing unless the whole stream was used up.
 */
#include "config/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

#include "config/perfect_hash.hpp"

namespace velmora {

const AssetEntry* AssetTable::find(std::string_view key) const {
  const std::size_t buckets = displacements.size() / 2;
  // Also keeps the two modulo operations below from dividing by zero.
  if (entries.empty() || buckets == 0) return nullptr;
  const auto h = perfect_hash::hashKey(seed, key);
  const std::size_t bucket = h.bucket % buckets;
  // Bucket b has its pair at 2b and 2b + 1, so bucket 3 reads displacements 6 and 7.
  const std::size_t slot = perfect_hash::slotOf(h, displacements[2 * bucket],
                                                displacements[2 * bucket + 1], entries.size());
  const AssetEntry& entry = entries[slot];
  // An unknown key lands on some slot too, so the stored key must be compared.
  return entry.key == key ? &entry : nullptr;
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (!entry) return std::nullopt;
  return decompressBrotli(entry->brotli);
}

std::optional<std::vector<std::uint8_t>> decompressBrotli(std::span<const std::uint8_t> stream) {
  const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;

  // The decoder hands out its own output buffer, which is appended here; the buffer starts at
  // the compressed size and grows as the vector does.
  std::vector<std::uint8_t> out;
  out.reserve(stream.size());
  std::size_t availableIn = stream.size();
  const std::uint8_t* nextIn = stream.data();
  for (;;) {
    // With no output space offered, the decoder keeps the data in its own buffer for
    // BrotliDecoderTakeOutput().
    std::size_t availableOut = 0;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        state.get(), &availableIn, &nextIn, &availableOut, nullptr, nullptr);
    std::size_t produced = 0;
    const std::uint8_t* chunk = BrotliDecoderTakeOutput(state.get(), &produced);
    // Copied at once, because the chunk belongs to the decoder and is valid only until its next
    // call.
    out.insert(out.end(), chunk, chunk + produced);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (availableIn != 0) return std::nullopt;  // bytes after the end of the stream
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        // Leaves just the switch; the loop then asks for the next piece.
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // truncated
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

}  // namespace velmora
