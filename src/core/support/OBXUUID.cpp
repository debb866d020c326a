/*
 * Makes random version 4 UUIDs from 16 bytes of OpenSSL's generator and writes them as 36
 * upper-case characters.
 */
#include "core/support/OBXUUID.hpp"

#include <openssl/rand.h>

#include <stdexcept>

OBXUUID OBXUUID::random()
{
    std::array<std::uint8_t, 16> bytes {};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw std::runtime_error("The system's random source failed.");
    // Byte 6 gets the version and byte 8 the variant: 0xFF becomes 0x4F in the one, 0xBF in the
    // other.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return OBXUUID(bytes);
}

std::string OBXUUID::text() const
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += hex[bytes_[i] >> 4];
        text += hex[bytes_[i] & 0x0F];
    }
    return text;
}
