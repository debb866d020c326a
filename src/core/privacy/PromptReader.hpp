// Access to the product's encrypted saved prompt records: the recording key and the sealed lines.
#pragma once

#include "core/support/Json.hpp"
#include "core/support/SecureBytes.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Reads the product's encrypted saved-record store: the recording key from the user's keychain,
// and single store lines opened with it. Never creates, changes or exports the key.
namespace OBXPromptReader {

inline constexpr const char* keychainService = "corvantide";
inline constexpr const char* keychainAccount = "INPUT_OUTPUT_LOGGING_KEY";
inline constexpr std::size_t keySize = 32;

// The errors of the cipher facility, as the platform's sealed-box API reports them.
inline constexpr const char* cipherDomain = "CryptoKit.CryptoKitError";
inline constexpr std::int64_t incorrectParameterSizeCode = 2;
inline constexpr std::int64_t authenticationFailureCode = 3;
// The JSON reader's error for text that is not JSON.
inline constexpr std::int64_t jsonReadCode = 3840;

// The 32-byte recording key; no value when the keychain holds no such item. Throws OBXError
// in the "OBXKeychain" domain, with the keychain's status as its code (0 when the item was
// found but does not hold the Base64 text of 32 bytes), for every other outcome.
std::optional<OBXSecureBytes> existingKey();

// Opens one store line: Base64 of a 12-byte nonce, the ciphertext and a 16-byte tag sealed with
// AES-256-GCM, whose plaintext is one JSON object. Throws OBXError for a key that is not 32 bytes
// (before the line is looked at), a line that is not strict Base64, a sealed box that is too
// short or fails authentication, and a plaintext that is not a JSON object.
Json decrypt(std::string_view line, const OBXSecureBytes& key);

// The plaintext of one store line, not yet read as JSON: decrypt without its last step, for
// readers that look at a few members before they parse. Throws as decrypt does for the line.
std::string openLine(std::string_view line, const OBXSecureBytes& key);

} // namespace OBXPromptReader
