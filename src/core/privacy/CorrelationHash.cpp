#include "core/privacy/CorrelationHash.hpp"

#include <openssl/sha.h>

#include <array>

namespace OBXPrivacy {

std::string correlationHash(std::string_view identifier, const OBXUUID& captureID)
{
    const std::string input = captureID.text() + std::string(identifier);
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest {};
    SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest.data());
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (const unsigned char byte : digest) {
        text += hex[byte >> 4];
        text += hex[byte & 0x0F];
    }
    return text;
}

} // namespace OBXPrivacy
