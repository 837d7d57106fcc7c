// Web-authentication material made in a test: CBOR, COSE keys of real OpenSSL keys, signatures,
// authenticator data and client data.
#pragma once

#include "trust/webauthn.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::test {

std::string cbor_head(unsigned major, std::uint64_t value);
std::string cbor_int(std::int64_t v);
std::string cbor_bytes(std::string_view b);
std::string cbor_text(std::string_view t);
std::string cbor_map(const std::vector<std::pair<std::string, std::string>>& entries);

struct TestKey {
  webauthn::Pkey key;
  std::string cose;
};
TestKey p256_key();
TestKey rsa_key(std::size_t bits);
std::string sign(EVP_PKEY* key, std::string_view message);
std::string counter_bytes(std::uint32_t c);

// Authenticator data: rpIdHash, flags, counter and, when `credential_id` is given, attested data.
std::string authenticator_data(std::string_view rp_host, std::uint8_t flags, std::uint32_t count,
                               std::string_view credential_id = {}, std::string_view cose = {});
std::string attestation_none(std::string_view auth_data);
std::string client_data_json(std::string_view type, std::string_view challenge,
                             std::string_view origin);

}  // namespace velmora::test
