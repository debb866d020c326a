// The machine facts on macOS, from SystemVersion.plist, sysconf and sysctl.
#include "core/platform/SystemInfo.hpp"

#include "core/platform/Command.hpp"
#include "core/support/BuildSettings.hpp"
#include "core/support/SafeIO.hpp"

#include <CoreFoundation/CoreFoundation.h>
#include <sys/sysctl.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace OBXSystemInfo {
namespace {

constexpr std::int64_t versionFileLimit = 64 * 1024;
constexpr double hardwareReaderTimeoutSeconds = 3;

std::optional<std::string> utf8(CFStringRef text)
{
    // The capacity is the worst case for the string's length plus the terminator, so the copy does
    // not fail for lack of room.
    const CFIndex capacity = CFStringGetMaximumSizeForEncoding(CFStringGetLength(text), kCFStringEncodingUTF8) + 1;
    std::vector<char> buffer(static_cast<std::size_t>(capacity));
    if (!CFStringGetCString(text, buffer.data(), capacity, kCFStringEncodingUTF8))
        return std::nullopt;
    return std::string(buffer.data());
}

std::optional<std::string> dictionaryString(CFDictionaryRef dictionary, const char* key)
{
    CFStringRef name = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    if (!name)
        return std::nullopt;
    const void* value = CFDictionaryGetValue(dictionary, name);
    // Only the key is released. The value belongs to the dictionary and stays valid while the
    // caller holds that.
    CFRelease(name);
    if (!value || CFGetTypeID(value) != CFStringGetTypeID())
        return std::nullopt;
    return utf8(static_cast<CFStringRef>(value));
}

} // namespace

// The same text the system reports for the running process: "Version 14.5 (Build 23F79)".
std::string operatingSystemVersion()
{
    const auto bytes = OBXSafeIO::readTail(
        "/System/Library/CoreServices/SystemVersion.plist", "/System/Library/CoreServices", versionFileLimit);
    if (!bytes)
        return {};
    CFDataRef data
        = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes->data()), static_cast<CFIndex>(bytes->size()));
    if (!data)
        return {};
    CFPropertyListRef list = CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, nullptr);
    CFRelease(data);
    if (!list)
        return {};
    std::string text;
    // The root of a property list may also be an array or a plain value, so the type is checked
    // before the cast.
    if (CFGetTypeID(list) == CFDictionaryGetTypeID()) {
        const auto dictionary = static_cast<CFDictionaryRef>(list);
        const auto version = dictionaryString(dictionary, "ProductVersion");
        // Without a build number the text is just "Version 14.5"; without a version it stays
        // empty, even if the build is known.
        const auto build = dictionaryString(dictionary, "ProductBuildVersion");
        if (version && build)
            text = "Version " + *version + " (Build " + *build + ")";
        else if (version)
            text = "Version " + *version;
    }
    // `dictionary` is the same object under another type, so this one release covers both. `text`
    // holds its own copy.
    CFRelease(list);
    return text;
}

std::int64_t logicalProcessors() noexcept
{
    // Counts configured processors, also those not online. A failed call gives -1, which becomes 1
    // so that the result is always positive.
    const long count = sysconf(_SC_NPROCESSORS_CONF);
    return count > 0 ? count : 1;
}

std::uint64_t physicalMemoryBytes() noexcept
{
    std::uint64_t bytes = 0;
    // The call reads this as the room available and overwrites it with the length written.
    std::size_t size = sizeof(bytes);
    if (sysctlbyname("hw.memsize", &bytes, &size, nullptr, 0) != 0)
        return 0;
    return bytes;
}

// The tool's status is not examined: a failed run gives whatever it printed.
std::string hardwareModel()
{
    // "-n" leaves out the variable's name, so only the value is printed.
    return OBXCommand::run("/usr/sbin/sysctl", { "-n", "hw.model" }, hardwareReaderTimeoutSeconds).output;
}

std::string buildArchitecture()
{
    return OBXBuildSettings::architecture;
}

} // namespace OBXSystemInfo
