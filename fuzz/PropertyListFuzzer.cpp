// Feeds arbitrary bytes to the property-list reader in all three forms and traps when a kept value
// is not valid UTF-8 or a key that was not asked for comes back.
#include "core/support/PropertyListStrings.hpp"
#include "core/support/Utf8.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 3> keys
    = { "CFBundleIdentifier", "CFBundleShortVersionString", "CFBundleVersion" };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto strings = OBXPropertyListStrings::read(bytes, keys);
    if (!strings)
        return 0;
    for (const auto& [key, value] : *strings) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end() || !OBXUtf8::isValid(value))
            std::abort();
    }
    return 0;
}
