// Reads the recording key from the keychain and opens the saved-record store's sealed lines.
#include "core/privacy/PromptReader.hpp"

#include "core/platform/Keychain.hpp"
#include "core/privacy/Base64.hpp"
#include "core/support/Error.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>
#include <memory>
#include <span>
#include <string>

namespace OBXPromptReader {
namespace {

// Fetches the recording key and turns one sealed Base64 line into plaintext or a JSON object.
// existingKey yields the key that the caller holds and passes to openLine or decrypt. decrypt
// builds on openLine, which checks sizes and decodes before openSealedBox authenticates and
// decrypts. Failed checks leave as OBXError, whereas a keychain item that does not exist is
// reported as an absent value.
constexpr std::size_t nonceSize = 12;
constexpr std::size_t tagSize = 16;

OBXError keychainError(std::int64_t status)
{
    return OBXError(
        OBXError::keychainDomain, status, "Saved prompt records could not be unlocked. No credentials were exported.");
}

OBXError incorrectParameterSize()
{
    return OBXError(cipherDomain, incorrectParameterSizeCode, "The sealed record is too short to open.");
}

OBXError authenticationFailure()
{
    return OBXError(cipherDomain, authenticationFailureCode, "The sealed record could not be authenticated.");
}

// The item holds the key as Base64 text; both the text and the decoded key are secret.
std::optional<OBXSecureBytes> decodeKeyText(const OBXSecureBytes& text)
{
    const std::string_view characters(reinterpret_cast<const char*>(text.data()), text.size());
    // An absent size compares unequal to keySize, so this also rejects text whose size cannot be
    // determined. Checking first ensures the 32-byte buffer below fits the decoded key.
    if (OBXBase64::decodedSize(characters) != keySize)
        return std::nullopt;
    OBXSecureBytes key(keySize);
    if (!OBXBase64::decode(characters, { key.data(), key.size() }))
        return std::nullopt;
    return key;
}

struct CipherContextRelease {
    void operator()(EVP_CIPHER_CTX* context) const noexcept { EVP_CIPHER_CTX_free(context); }
};

// AES-256-GCM opening of nonce || ciphertext || tag, without additional data.
std::string openSealedBox(std::span<const std::uint8_t> box, const OBXSecureBytes& key)
{
    // Needs a box of at least 28 bytes, which openLine checks first; a shorter one would wrap this
    // unsigned subtraction to a huge size.
    const std::size_t ciphertextSize = box.size() - nonceSize - tagSize;
    // OpenSSL takes lengths as int, so this keeps the cast in the decrypt call from overflowing.
    if (ciphertextSize > static_cast<std::size_t>(INT_MAX))
        throw incorrectParameterSize();
    // In a 100-byte box the nonce is bytes 0 to 11, the ciphertext 12 to 83 and the tag 84 to 99.
    const std::uint8_t* nonce = box.data();
    const std::uint8_t* ciphertext = nonce + nonceSize;
    const std::uint8_t* tag = ciphertext + ciphertextSize;

    const std::unique_ptr<EVP_CIPHER_CTX, CipherContextRelease> context(EVP_CIPHER_CTX_new());
    if (!context)
        throw authenticationFailure();
    std::string plaintext(ciphertextSize, '\0');
    int written = 0;
    int finalWritten = 0;
    // The order matters: the cipher is chosen before the nonce length, and both before the key and
    // nonce are loaded. The update step writes plaintext before anything is verified; only the
    // final step checks the tag, which must be set by then. The first failing call stops the
    // chain.
    const bool opened = EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonceSize), nullptr) == 1
        && EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce) == 1
        && EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plaintext.data()), &written, ciphertext,
               static_cast<int>(ciphertextSize))
            == 1
        && EVP_CIPHER_CTX_ctrl(
               context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tagSize), const_cast<std::uint8_t*>(tag))
            == 1
        && EVP_DecryptFinal_ex(
               context.get(), reinterpret_cast<unsigned char*>(plaintext.data()) + written, &finalWritten)
            == 1;
    // A wrong key, altered bytes and a failed OpenSSL call all end here with the same error.
    if (!opened) {
        // Unauthenticated bytes are never handed on.
        OPENSSL_cleanse(plaintext.data(), plaintext.size());
        throw authenticationFailure();
    }
    plaintext.resize(static_cast<std::size_t>(written + finalWritten));
    return plaintext;
}

} // namespace

std::optional<OBXSecureBytes> existingKey()
{
    auto item = OBXKeychain::genericPassword(keychainService, keychainAccount);
    // Only this status means there is no key. Other failures throw, so that an unreadable keychain
    // is not mistaken for one without the item.
    if (item.status == OBXKeychain::itemNotFound)
        return std::nullopt;
    if (item.status != OBXKeychain::success)
        throw keychainError(item.status);
    if (!item.data)
        throw keychainError(OBXKeychain::success);
    auto key = decodeKeyText(*item.data);
    if (!key)
        throw keychainError(OBXKeychain::success);
    return key;
}

std::string openLine(std::string_view line, const OBXSecureBytes& key)
{
    // OpenSSL receives the key as a bare pointer and reads 32 bytes for AES-256, so a shorter key
    // would be read past its end.
    if (key.size() != keySize)
        throw OBXError::fileCorrupt();
    const auto boxSize = OBXBase64::decodedSize(line);
    if (!boxSize)
        throw OBXError::fileCorrupt();
    // Left uninitialised: the decoder writes every byte, and lines run to tens of kilobytes.
    const std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[*boxSize]);
    const std::span<std::uint8_t> box(bytes.get(), *boxSize);
    if (!OBXBase64::decode(line, box))
        throw OBXError::fileCorrupt();
    // Exactly 28 bytes is accepted and stands for an empty plaintext; 27 is too short.
    if (box.size() < nonceSize + tagSize)
        throw incorrectParameterSize();
    return openSealedBox(box, key);
}

Json decrypt(std::string_view line, const OBXSecureBytes& key)
{
    auto value = OBXJson::parse(openLine(line, key));
    if (!value)
        throw OBXError(
            OBXError::generalDomain, jsonReadCode, "The data couldn’t be read because it isn’t in the correct format.");
    // Valid JSON of another kind, such as an array, gets the file-corrupt error, distinct from the
    // one for text that is not JSON.
    if (!value->is_object())
        throw OBXError::fileCorrupt();
    // The optional's content has to be moved explicitly, or the whole JSON tree would be copied.
    return std::move(*value);
}

} // namespace OBXPromptReader
