// The sealed store lines and test key that tests and benchmarks write saved prompt stores with.
#pragma once

#include "core/support/SecureBytes.hpp"

#include <cstdint>
#include <string>
#include <string_view>

// Seals saved records as the product's store holds them, for tests and benchmarks: one line of
// standard Base64 over nonce, ciphertext and tag of AES-256-GCM with a random nonce. The reader's
// own tests check it against vectors of an independent implementation.
namespace OBXSealedStore {

// A fixed test key, or one whose every byte is `fill`.
OBXSecureBytes testKey(std::uint8_t fill = 0x42);

std::string sealedLine(std::string_view plaintext, const OBXSecureBytes& key);

} // namespace OBXSealedStore
