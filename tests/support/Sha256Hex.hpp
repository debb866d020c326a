// A SHA-256 digest in hexadecimal, computed apart from the collector, for the tests of its hashes.
#pragma once

#include <openssl/sha.h>

#include <array>
#include <cstdio>
#include <string>

// The lower-case hexadecimal SHA-256 of `text`: what the collector's identifier hashes are
// checked against.
inline std::string sha256Hex(const std::string& text)
{
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest {};
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
    std::string hex;
    for (const unsigned char byte : digest) {
        std::array<char, 3> pair {};
        std::snprintf(pair.data(), pair.size(), "%02x", byte);
        hex += pair.data();
    }
    return hex;
}
