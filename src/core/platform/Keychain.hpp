// The keychain lookup through which the collector reads secrets such as the recording key.
#pragma once

#include "core/support/SecureBytes.hpp"

#include <cstdint>
#include <optional>
#include <string>

// The user's keychain: read-only lookup of one generic-password item by its service and account.
// Statuses are the keychain's own codes on macOS; other platforms map their outcomes onto them.
namespace OBXKeychain {

inline constexpr std::int32_t success = 0; // errSecSuccess
inline constexpr std::int32_t itemNotFound = -25300; // errSecItemNotFound
inline constexpr std::int32_t notAvailable = -25291; // errSecNotAvailable: no keychain service reachable
inline constexpr std::int32_t authFailed = -25293; // errSecAuthFailed: access refused
inline constexpr std::int32_t interactionNotAllowed = -25308; // errSecInteractionNotAllowed: locked

struct GenericPassword {
    std::int32_t status = success;
    // The item's data, present only with `success`; the caller owns and wipes it.
    std::optional<OBXSecureBytes> data;
};

// Looks up the first item matching both attributes, whatever schema or application stored it.
// Never throws. May show the platform's unlock or access prompt, so call it off the user-interface
// thread; where the platform call has no bound of its own, a lookup that does not finish within
// a minute is cancelled and reported as `notAvailable`.
GenericPassword genericPassword(const std::string& service, const std::string& account) noexcept;

} // namespace OBXKeychain
