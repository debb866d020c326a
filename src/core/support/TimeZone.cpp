// The host time zone's identifier and UTC offset, read through ICU on every call.
#include "core/support/TimeZone.hpp"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace OBXTimeZone {
namespace {

// Re-detected on every call so that a zone change during a long collection is seen.
std::unique_ptr<icu::TimeZone> hostZone()
{
    // ICU hands ownership of the zone to the caller.
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::detectHostTimeZone());
}

} // namespace

std::string currentIdentifier()
{
    auto zone = hostZone();
    if (!zone)
        return "UTC";
    icu::UnicodeString id;
    zone->getID(id);
    std::string text;
    id.toUTF8String(text);
    return text.empty() ? "UTC" : text;
}

int utcOffsetSeconds(OBXTime instant)
{
    auto zone = hostZone();
    if (!zone)
        return 0;
    int32_t rawOffset = 0;
    int32_t dstOffset = 0;
    UErrorCode status = U_ZERO_ERROR;
    const auto milliseconds = static_cast<UDate>(instant.time_since_epoch().count());
    // The false says that the time is UTC, not local wall time.
    zone->getOffset(milliseconds, false, rawOffset, dstOffset, status);
    if (U_FAILURE(status))
        return 0;
    // Both parts are in milliseconds: 3600000 + 3600000 gives 7200 seconds.
    return (rawOffset + dstOffset) / 1000;
}

} // namespace OBXTimeZone
