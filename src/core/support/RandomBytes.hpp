// Cryptographic random bytes for UUIDs and the log record cache's hash key.
#pragma once

#include <cstdint>
#include <span>

// Bytes from the system's cryptographic random source, read straight from the kernel: a
// library's generator would map and seed much of a crypto library at start-up for 16 bytes.
namespace OBXRandomBytes {

// Fills `bytes`. Throws std::runtime_error when the system's random source fails.
void fill(std::span<std::uint8_t> bytes);

} // namespace OBXRandomBytes
