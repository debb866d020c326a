// Seals a saved record into a store line with AES-256-GCM, and makes the fixed test key.
#include "SealedStore.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace OBXSealedStore {

// Produces encrypted store lines for tests: a key made of one repeated byte, and a function that
// encrypts a record under a key and encodes the result as Base64 text. Any failure in the
// cryptographic library is thrown as an exception.
OBXSecureBytes testKey(std::uint8_t fill)
{
    OBXSecureBytes key(32);
    for (std::size_t index = 0; index < key.size(); ++index)
        key.data()[index] = fill;
    return key;
}

std::string sealedLine(std::string_view plaintext, const OBXSecureBytes& key)
{
    constexpr int nonceSize = 12;
    constexpr int tagSize = 16;
    // GCM ciphertext is as long as its plaintext, so 5 bytes of text give a box of 12 + 5 + 16 =
    // 33.
    std::vector<unsigned char> box(nonceSize + plaintext.size() + tagSize);
    if (RAND_bytes(box.data(), nonceSize) != 1)
        throw std::runtime_error("no random nonce");

    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
        EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int written = 0;
    int finalWritten = 0;
    // The chain stops at the first failure, a null context included. The tag can be fetched only
    // after the final step.
    const bool sealed = context
        && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), box.data()) == 1
        && EVP_EncryptUpdate(context.get(), box.data() + nonceSize, &written,
               reinterpret_cast<const unsigned char*>(plaintext.data()), static_cast<int>(plaintext.size()))
            == 1
        && EVP_EncryptFinal_ex(context.get(), box.data() + nonceSize + written, &finalWritten) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tagSize, box.data() + nonceSize + plaintext.size())
            == 1;
    if (!sealed)
        throw std::runtime_error("sealing failed");

    // Base64 turns each started group of 3 bytes into 4 characters: 33 bytes give 44.
    std::string line(4 * ((box.size() + 2) / 3), '\0');
    const int length
        = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(line.data()), box.data(), static_cast<int>(box.size()));
    line.resize(static_cast<std::size_t>(length));
    return line;
}

} // namespace OBXSealedStore
