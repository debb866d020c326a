// The bundle information on macOS, read from the main bundle's Info.plist.
#include "core/platform/BundleInfo.hpp"

#include <CoreFoundation/CoreFoundation.h>

#include <vector>

namespace OBXBundleInfo {

std::optional<std::string> string(const std::string& key)
{
    CFBundleRef bundle = CFBundleGetMainBundle();
    if (!bundle)
        return std::nullopt;
    CFStringRef name = CFStringCreateWithCString(nullptr, key.c_str(), kCFStringEncodingUTF8);
    if (!name)
        return std::nullopt;
    CFTypeRef value = CFBundleGetValueForInfoDictionaryKey(bundle, name);
    // The key was created here and must be released; the value is only borrowed from the bundle
    // and must not be.
    CFRelease(name);
    if (!value || CFGetTypeID(value) != CFStringGetTypeID())
        return std::nullopt;
    const auto text = static_cast<CFStringRef>(value);
    const CFIndex capacity = CFStringGetMaximumSizeForEncoding(CFStringGetLength(text), kCFStringEncodingUTF8) + 1;
    std::vector<char> buffer(static_cast<std::size_t>(capacity));
    if (!CFStringGetCString(text, buffer.data(), capacity, kCFStringEncodingUTF8))
        return std::nullopt;
    return std::string(buffer.data());
}

} // namespace OBXBundleInfo
