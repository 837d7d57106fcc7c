#pragma once
// Streaming SHA-256 (OpenSSL EVP), lower-case hex results.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace velmora::content {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);
  void update(const void* data, std::size_t size);
  // The digest in lower-case hex. The object can not be updated afterwards.
  std::string finish_hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

std::string sha256_hex(std::string_view bytes);

// Hashes a file in chunks. Throws std::runtime_error with a clear message when it can not be read.
std::string sha256_file_hex(const std::filesystem::path& file);

// True for 64 hex digits (either case).
bool is_sha256_hex(std::string_view text);

}  // namespace velmora::content
