// Strict Base64 decoding for the recording key and the saved-record store's lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// Standard Base64 (RFC 4648 alphabet) read strictly: the padding that the length requires and
// nothing else, no white space, no line breaks. OpenSSL's own decoder skips white space.
namespace OBXBase64 {

// The number of bytes `text` decodes to, when its length and padding are well formed.
std::optional<std::size_t> decodedSize(std::string_view text) noexcept;

// Decodes `text` into `output`, which must hold exactly decodedSize(text) bytes. False for any
// character outside the alphabet, misplaced padding or a size mismatch; `output` may then hold
// partial bytes, which the caller wipes when they are secret.
bool decode(std::string_view text, std::span<std::uint8_t> output) noexcept;

} // namespace OBXBase64
