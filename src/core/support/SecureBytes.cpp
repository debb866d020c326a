// The self-wiping buffer for secrets, cleared with OPENSSL_cleanse.
#include "core/support/SecureBytes.hpp"

#include <openssl/crypto.h>

#include <utility>

OBXSecureBytes::OBXSecureBytes(std::size_t size)
    : bytes_(size)
{ }

OBXSecureBytes::OBXSecureBytes(const std::uint8_t* data, std::size_t size)
    : bytes_(data, data + size)
{ }

OBXSecureBytes::~OBXSecureBytes()
{
    wipe();
}

// Takes over the other buffer without copying the secret and leaves the source empty.
OBXSecureBytes::OBXSecureBytes(OBXSecureBytes&& other) noexcept
    : bytes_(std::exchange(other.bytes_, {}))
{ }

OBXSecureBytes& OBXSecureBytes::operator=(OBXSecureBytes&& other) noexcept
{
    if (this != &other) {
        // Wipes the secret held so far before its storage is given up.
        wipe();
        bytes_ = std::exchange(other.bytes_, {});
    }
    return *this;
}

void OBXSecureBytes::wipe() noexcept
{
    // Unlike a plain memset, OPENSSL_cleanse is not optimised away before the memory is released.
    if (!bytes_.empty())
        OPENSSL_cleanse(bytes_.data(), bytes_.size());
    bytes_.clear();
}
