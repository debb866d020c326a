/*
 * Turns the tail of a usage report into allow-listed rows and writes the last of them as JSON
 * lines. `collect` appends to an `OBXUsageRows` that the caller may pass on to the next report, so
 * the order of calls decides the order of rows and which one counts as last. Raw session
 * identifiers stay in the struct's own fields, while the rows themselves go through hashing.
 */
#include "collection/UsageReport.hpp"

#include "collection/TextLines.hpp"
#include "privacy/MetadataAllowList.hpp"
#include "privacy/Redaction.hpp"

#include <cctype>
#include <span>

namespace OBXUsageReport {
namespace {

// The row's time: the `timestamp` of its `record` object when it has one, else its own.
std::optional<OBXTime> rowTime(const Json& line)
{
    const auto record = line.find("record");
    // A `record` object takes over completely: if it has no `timestamp`, the row has no time, even
    // when the outer object carries one.
    const Json& timeObject = record != line.end() && record->is_object() ? *record : line;
    const auto timestamp = timeObject.find("timestamp");
    if (timestamp == timeObject.end() || !timestamp->is_string())
        return std::nullopt;
    return OBXTimeText::parseInternetDateTime(timestamp->get_ref<const std::string&>());
}

const std::string* topLevelSessionID(const Json& line)
{
    const auto sessionID = line.find("sessionID");
    return sessionID != line.end() && sessionID->is_string() ? &sessionID->get_ref<const std::string&>() : nullptr;
}

} // namespace

void collect(std::string_view report, OBXTime startedAt, const OBXUUID& captureID, OBXUsageRows& into)
{
    for (const std::string& text : OBXTextLines::lastLines(report, linesPerReport)) {
        const auto line = OBXJson::parseObject(text);
        if (!line)
            continue;
        const auto time = rowTime(*line);
        // The window's edge is inclusive: a row stamped exactly 86,400 seconds before the start is
        // kept.
        if (!time || *time < startedAt - lookBack)
            continue;
        Json row = OBXPrivacy::metadata(*line);
        const std::string* sessionID = topLevelSessionID(*line);
        if (sessionID && isUUIDText(*sessionID))
            row["captureSessionID"] = OBXPrivacy::captureSessionID(*sessionID, captureID);
        // Read before the hashing below, which works on the same row. A row without the field
        // clears the value, so an identifier from an earlier row never lingers.
        const auto kept = row.find("sessionID");
        into.lastRowSessionID
            = kept != row.end() ? std::optional(kept->get<std::string>()) : std::optional<std::string>();
        OBXPrivacy::hashSessionIDs(row, captureID);
        into.rows.push_back(std::move(row));
        // Rows from the look-back day are kept, but only those from the start onwards add their
        // identifier here; repeats are not removed.
        if (sessionID && *time >= startedAt)
            into.sessionIDs.push_back(*sessionID);
    }
}

std::optional<std::string> fallbackSessionID(const OBXUsageRows& usage)
{
    return usage.lastRowSessionID;
}

std::string jsonLines(const std::vector<Json>& rows)
{
    const std::span<const Json> all(rows);
    // `last` needs at least `rowLimit` elements, hence the size test. With 1,200 rows, the first
    // 200 are dropped.
    return OBXTextLines::jsonLines(rows.size() > rowLimit ? all.last(rowLimit) : all);
}

bool isUUIDText(std::string_view text) noexcept
{
    constexpr std::string_view shape = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
    // The length is settled first, so the loop can index `text` by the positions of `shape`.
    if (text.size() != shape.size())
        return false;
    for (std::size_t index = 0; index < shape.size(); ++index) {
        const bool hyphen = shape[index] == '-';
        if (hyphen ? text[index] != '-' : !std::isxdigit(static_cast<unsigned char>(text[index])))
            return false;
    }
    return true;
}

} // namespace OBXUsageReport
