// The keychain lookup on macOS through the Security framework's generic-password items.
#include "core/platform/Keychain.hpp"

#include <CoreFoundation/CoreFoundation.h>
#include <Security/Security.h>

#include <memory>
#include <type_traits>

namespace OBXKeychain {
namespace {

struct CFReleaser {
    // unique_ptr skips the deleter for a null pointer, which CFRelease would not accept.
    void operator()(CFTypeRef object) const noexcept { CFRelease(object); }
};
// Core Foundation references are pointer types already, so one pointer level is removed for
// unique_ptr to add again.
template <typename Reference> using Owned = std::unique_ptr<std::remove_pointer_t<Reference>, CFReleaser>;

Owned<CFStringRef> string(const std::string& text)
{
    return Owned<CFStringRef>(CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.data()),
        static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false));
}

GenericPassword lookUp(const std::string& service, const std::string& account)
{
    const auto serviceText = string(service);
    const auto accountText = string(account);
    if (!serviceText || !accountText)
        return { notAvailable, std::nullopt };

    const Owned<CFMutableDictionaryRef> query(CFDictionaryCreateMutable(
        kCFAllocatorDefault, 5, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    if (!query)
        return { notAvailable, std::nullopt };
    CFDictionarySetValue(query.get(), kSecClass, kSecClassGenericPassword);
    CFDictionarySetValue(query.get(), kSecAttrService, serviceText.get());
    CFDictionarySetValue(query.get(), kSecAttrAccount, accountText.get());
    CFDictionarySetValue(query.get(), kSecReturnData, kCFBooleanTrue);
    // With one match and only its data requested, the result is a single CFData, as the type test
    // below expects.
    CFDictionarySetValue(query.get(), kSecMatchLimit, kSecMatchLimitOne);

    CFTypeRef rawResult = nullptr;
    const OSStatus status = SecItemCopyMatching(query.get(), &rawResult);
    // The caller owns the copied result, so it is wrapped before any return.
    const Owned<CFTypeRef> result(rawResult);
    if (status != errSecSuccess)
        return { static_cast<std::int32_t>(status), std::nullopt };
    // Success can come without a password, so callers must test the value as well as the status.
    if (!result || CFGetTypeID(result.get()) != CFDataGetTypeID())
        return { success, std::nullopt };
    const auto data = static_cast<CFDataRef>(result.get());
    return { success, OBXSecureBytes(CFDataGetBytePtr(data), static_cast<std::size_t>(CFDataGetLength(data))) };
}

} // namespace

GenericPassword genericPassword(const std::string& service, const std::string& account) noexcept
{
    try {
        return lookUp(service, account);
    } catch (...) {
        return { notAvailable, std::nullopt };
    }
}

} // namespace OBXKeychain
