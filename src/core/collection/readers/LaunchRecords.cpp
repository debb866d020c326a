// Turns the agent launcher's start-up events of the last day into records, converting each line once.
#include "core/collection/readers/LaunchRecords.hpp"

#include "core/collection/readers/TextLines.hpp"
#include "core/privacy/RecordVocabulary.hpp"
#include "core/support/Utf8.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

namespace OBXLaunchRecords {
namespace {

using OBXRecordVocabulary::launchEvents;

// The launcher stamps events in seconds since 2001-01-01 00:00:00 UTC.
constexpr double referenceDateUnixSeconds = 978'307'200;
constexpr double timestampBound = 10'000'000'000;

bool isLaunchEvent(const Json& name)
{
    if (!name.is_string())
        return false;
    const auto& text = name.get_ref<const std::string&>();
    return std::find(launchEvents.begin(), launchEvents.end(), text) != launchEvents.end();
}

// A JSON number (never a Boolean) that is a whole number from 0 to 65535.
std::optional<std::uint16_t> exactPort(const Json& port)
{
    if (!port.is_number())
        return std::nullopt;
    const double value = port.get<double>();
    if (!(value >= 0 && value <= 65'535) || std::trunc(value) != value)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

} // namespace

std::optional<Json> convert(std::string_view line, OBXTime startedAt)
{
    const auto object = OBXJson::parseObject(line);
    if (!object)
        return std::nullopt;
    const auto name = object->find("name");
    if (name == object->end() || !isLaunchEvent(*name))
        return std::nullopt;
    const auto timestamp = object->find("timestamp");
    if (timestamp == object->end() || !timestamp->is_number())
        return std::nullopt;
    const double seconds = timestamp->get<double>();
    if (!std::isfinite(seconds) || std::fabs(seconds) >= timestampBound)
        return std::nullopt;

    // Whole milliseconds toward the past: the written time has whole seconds and is never later
    // than the event.
    const double unixMilliseconds = std::floor((referenceDateUnixSeconds + seconds) * 1000);
    const OBXTime eventTime { std::chrono::milliseconds(static_cast<std::int64_t>(unixMilliseconds)) };
    if (eventTime < startedAt - lookBack)
        return std::nullopt;

    Json record = { { "schemaVersion", 1 }, { "event", *name },
        { "loggedTime", OBXTimeText::iso8601(std::chrono::floor<std::chrono::seconds>(eventTime)) } };
    const auto port = object->find("port");
    if (port != object->end()) {
        if (const auto value = exactPort(*port))
            record["port"] = *value;
    }
    return record;
}

std::string jsonLines(std::string_view log, OBXTime startedAt, OBXLogRecordCache& cache,
    const OBXLogRecordCache::PreviousRecords& previousText)
{
    // A line's record depends on nothing but the line and `startedAt`: the log has one reading.
    auto records = cache.records(
        OBXTextLines::lastRawLines(log, lineLimit), OBXLogReading::keywordSummaryOnly,
        [&](std::string_view line) {
            return OBXUtf8::isValid(line) ? convert(line, startedAt) : convert(OBXUtf8::decodeLossy(line), startedAt);
        },
        previousText);
    return records.count > 0 ? std::move(records.text) : std::string("\n");
}

} // namespace OBXLaunchRecords
