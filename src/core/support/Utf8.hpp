// UTF-8 checks and the lossy decoding that repairs product text with U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace OBXUtf8 {

bool isValid(std::string_view bytes) noexcept;
bool isAscii(std::string_view bytes) noexcept;

// Decodes bytes as UTF-8, replacing each maximal invalid subsequence with U+FFFD.
std::string decodeLossy(std::string_view bytes);

} // namespace OBXUtf8
