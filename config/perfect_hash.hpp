#pragma once
// The perfect-hash scheme of the asset table, shared by the packer that builds the index and the
// look-up that reads it. "Hash and displace": a key's 64-bit hash gives a bucket and two numbers
// f1, f2; its bucket's displacements (d1, d2) place it at slot (f1 + d1 * f2 + d2) mod n.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmora::perfect_hash {

struct KeyHash {
  std::uint32_t bucket;
  std::uint32_t f1;
  std::uint32_t f2;
};

inline std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

inline KeyHash hashKey(std::uint64_t seed, std::string_view key) {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ mix(seed);  // FNV-1a over the key, seeded
  for (const char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  const std::uint64_t a = mix(h);
  const std::uint64_t b = mix(h ^ 0x9e3779b97f4a7c15ULL);
  return KeyHash{static_cast<std::uint32_t>(a >> 32), static_cast<std::uint32_t>(a),
                 static_cast<std::uint32_t>(b)};
}

inline std::size_t bucketCount(std::size_t keys) { return keys == 0 ? 0 : (keys + 3) / 4; }

inline std::size_t slotOf(const KeyHash& h, std::uint32_t d1, std::uint32_t d2, std::size_t slots) {
  const std::uint64_t value = std::uint64_t{h.f1} + std::uint64_t{d1} * h.f2 + d2;
  return static_cast<std::size_t>(value % slots);
}

}  // namespace velmora::perfect_hash
