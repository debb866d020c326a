// Builds system.json from the clock, the machine's facts, the installed versions and the verified copies.
#include "core/collection/snapshots/SystemDocument.hpp"

#include "core/platform/SystemInfo.hpp"
#include "core/privacy/Redaction.hpp"
#include "core/support/TimeZone.hpp"
#include "core/support/Utf8.hpp"

namespace OBXSystemDocument {
namespace {

// Only these six ASCII characters count as blanks, so a non-breaking space is kept.
constexpr std::string_view blanks = " \t\n\v\f\r";

} // namespace

std::string trimmed(std::string_view text)
{
    // Text that is empty or all blanks has no first character to keep and must return here, since
    // `substr` throws when given `npos`.
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    // A last non-blank exists because a first one was found, and the 1 makes the range include it:
    // in " Mac \n" first is 1 and last is 3, so 3 characters are kept.
    return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

// `checkedAt` holds a text even for a copy that was not checked, so readers of the record find the
// key either way.
Json verificationRecord(const OBXInstallation& installation, const std::filesystem::path& home)
{
    return {
        { "path", OBXPrivacy::redact(installation.path, home.string()) },
        { "version", OBXUtf8::decodeLossy(installation.version) },
        { "build", OBXUtf8::decodeLossy(installation.build) },
        { "signatureAndNotarizationVerified", installation.verified },
        { "checkedAt", installation.checkedAt ? OBXTimeText::iso8601(*installation.checkedAt) : "not checked" },
    };
}

Json make(OBXTime observedAt, const std::filesystem::path& home, const std::vector<OBXInstallation>& installations,
    Json installedVersions)
{
    // The offset is asked for at `observedAt`, the same moment as the timestamp, so the two agree
    // across a daylight saving change.
    Json document = {
        { "observedAt", OBXTimeText::iso8601(observedAt) },
        { "timezone", OBXTimeZone::currentIdentifier() },
        { "utcOffsetSeconds", OBXTimeZone::utcOffsetSeconds(observedAt) },
        // Platform texts may hold any bytes; the document must stay valid UTF-8.
        { "macOS", OBXUtf8::decodeLossy(OBXSystemInfo::operatingSystemVersion()) },
        { "logicalProcessors", OBXSystemInfo::logicalProcessors() },
        { "memoryBytes", OBXSystemInfo::physicalMemoryBytes() },
        { "hardwareModel", OBXUtf8::decodeLossy(trimmed(OBXSystemInfo::hardwareModel())) },
        { "architecture", OBXSystemInfo::buildArchitecture() },
        { "installedVersions", std::move(installedVersions) },
    };
    Json checks = Json::array();
    for (const OBXInstallation& installation : installations)
        checks.push_back(verificationRecord(installation, home));
    // Set even when there are no installations, which gives an empty array instead of a missing
    // key.
    document["verifiedInstallationChecks"] = std::move(checks);
    return document;
}

} // namespace OBXSystemDocument
