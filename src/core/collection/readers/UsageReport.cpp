// Reduces the usage reports' recent rows to allow-listed metadata and writes session-metadata.jsonl.
#include "core/collection/readers/UsageReport.hpp"

#include "core/collection/readers/TextLines.hpp"
#include "core/privacy/IdentifierAdmission.hpp"
#include "core/privacy/MetadataAllowList.hpp"
#include "core/privacy/Redaction.hpp"
#include "core/support/Json.hpp"
#include "core/support/Utf8.hpp"

#include <cctype>

namespace OBXUsageReport {
namespace {

// The row's time: the `timestamp` of its `record` object when it has one, else its own.
std::optional<OBXTime> rowTime(const Json& line)
{
    // A `record` object without a usable timestamp gives no time at all; the line's own timestamp
    // is not tried then.
    const auto record = line.find("record");
    const Json& timeObject = record != line.end() && record->is_object() ? *record : line;
    const auto timestamp = timeObject.find("timestamp");
    if (timestamp == timeObject.end() || !timestamp->is_string())
        return std::nullopt;
    return OBXTimeText::parseInternetDateTime(timestamp->get_ref<const std::string&>());
}

// Null when the key is missing or holds no string. The pointer leads into `object`, so it is good
// only until that value is changed or destroyed.
const std::string* stringAt(const Json& object, const char* key)
{
    const auto value = object.find(key);
    return value != object.end() && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

} // namespace

OBXUsageLine convert(std::string_view text, OBXTime startedAt, const OBXUUID& captureID)
{
    OBXUsageLine result;
    const auto line = OBXJson::parseObject(text);
    if (!line)
        return result;
    const auto time = rowTime(*line);
    if (!time || *time < startedAt - lookBack)
        return result;
    Json row = OBXPrivacy::metadata(*line);
    const std::string* sessionID = stringAt(*line, "sessionID");
    // Only text shaped like a UUID gets a captureSessionID, which depends on this collection's
    // identifier as well.
    if (sessionID && isUUIDText(*sessionID))
        row["captureSessionID"] = OBXPrivacy::captureSessionID(*sessionID, captureID);
    // Must come before admitIdentifiers, which works on the same row: the fallback needs the
    // identifier as the report spelled it.
    if (const std::string* kept = stringAt(row, "sessionID"))
        result.rowSessionID = *kept;
    OBXPrivacy::admitIdentifiers(row, *line, captureID);
    // Stricter than the window check above: with a start at 12:00, a row stamped 11:59 that lies
    // in the window is kept but gives no sessionID.
    if (sessionID && *time >= startedAt)
        result.sessionID = *sessionID;
    result.row = OBXJson::compact(row);
    return result;
}

void collect(
    std::string_view report, OBXTime startedAt, const OBXUUID& captureID, OBXUsageLineCache& cache, OBXUsageRows& into)
{
    const auto lines = OBXTextLines::lastRawLines(report, linesPerReport);
    if (lines.empty())
        return;
    // Only the kept lines are held, a small part of a tail of two megabytes.
    const auto first = static_cast<std::size_t>(lines.front().data() - report.data());
    // The cache holds its own copy, starting at the first kept line, because `report` may be gone
    // while the converted rows are still in use.
    const std::string_view held = cache.hold(std::string(report.substr(first)));
    for (const std::string_view raw : lines) {
        // Moves the view from `report` to the held copy: with first at 1000, a line at offset 1040
        // is found at offset 40 of `held`.
        const std::string_view line
            = held.substr(static_cast<std::size_t>(raw.data() - report.data()) - first, raw.size());
        const auto& converted = cache.lookup(line, 0, [&](std::string_view text) {
            return OBXUtf8::isValid(text) ? convert(text, startedAt, captureID)
                                          : convert(OBXUtf8::decodeLossy(text), startedAt, captureID);
        });
        if (!converted.row)
            continue;
        // Keeps the address of the cache's entry, so entries must stay in place during later
        // lookups. Entries without a row were skipped above, which lets jsonLines dereference
        // `row` unchecked.
        into.rows.push_back(&converted);
        if (converted.sessionID)
            into.sessionIDs.push_back(*converted.sessionID);
    }
}

std::optional<std::string> fallbackSessionID(const OBXUsageRows& usage)
{
    // Last by position, not by time; when that row has no identifier, earlier rows are not
    // searched.
    return usage.rows.empty() ? std::nullopt : usage.rows.back()->rowSessionID;
}

std::string jsonLines(const std::vector<const OBXUsageLine*>& rows)
{
    // Drops the oldest positions first: with a limit of 5 and 7 rows, `first` is 2 and rows 2 to 6
    // are written.
    const std::size_t first = rows.size() > rowLimit ? rows.size() - rowLimit : 0;
    std::string text;
    for (std::size_t index = first; index < rows.size(); ++index) {
        if (index > first)
            text += '\n';
        text += *rows[index]->row;
    }
    // Ends the last row; with no rows the text is a single newline.
    text += '\n';
    return text;
}

bool isUUIDText(std::string_view text) noexcept
{
    constexpr std::string_view shape = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
    if (text.size() != shape.size())
        return false;
    for (std::size_t index = 0; index < shape.size(); ++index) {
        const bool hyphen = shape[index] == '-';
        // The cast is needed because isxdigit is undefined for negative char values, which bytes
        // above 127 can be.
        if (hyphen ? text[index] != '-' : !std::isxdigit(static_cast<unsigned char>(text[index])))
            return false;
    }
    return true;
}

} // namespace OBXUsageReport
