// The collection-salted SHA-256 that identifiers are hashed with.
#include "core/privacy/CorrelationHash.hpp"

// The digest functions that go through OpenSSL's providers load and initialise most of the
// library on first use, megabytes that an idle collector would keep mapped; the plain SHA-256
// functions, deprecated for that indirection, compute the same digest without it.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <array>

namespace OBXPrivacy {

std::string correlationHash(std::string_view identifier, const OBXUUID& captureID)
{
    const std::string salt = captureID.text();
    SHA256_CTX context;
    SHA256_Init(&context);
    SHA256_Update(&context, salt.data(), salt.size());
    SHA256_Update(&context, identifier.data(), identifier.size());
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest {};
    SHA256_Final(digest.data(), &context);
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
