// Pairs the lifecycle waits' starts and ends up to the stop marker and lists the ones still open.
#include "core/collection/snapshots/StallSummary.hpp"

#include "core/privacy/RecordVocabulary.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <string>

namespace OBXStallSummary {
namespace {

using OBXRecordVocabulary::WaitRole;

// Absent when the key is missing or its value is not a string. The view points into `record`, so
// it must not outlive it.
std::optional<std::string_view> textOf(const Json& record, const char* key)
{
    const auto value = record.find(key);
    if (value == record.end() || !value->is_string())
        return std::nullopt;
    return std::string_view(value->get_ref<const std::string&>());
}

// Events without a usable time compare as equal here and form runs of their own; `document` skips
// them later.
std::string_view loggedTimeOrEmpty(const Json& record)
{
    return textOf(record, "loggedTime").value_or("");
}

WaitRole roleOrOther(const Json& record)
{
    const auto event = textOf(record, "event");
    return event ? OBXRecordVocabulary::waitRoleOf(*event) : WaitRole::other;
}

// The events in the given order, except that within each run of equal `loggedTime` starts come
// before activities and activities before ends.
std::vector<const Json*> orderedForPairing(const std::vector<Json>& events)
{
    std::vector<const Json*> ordered;
    ordered.reserve(events.size());
    for (const auto& event : events)
        ordered.push_back(&event);
    auto runBegin = ordered.begin();
    // The event at `runBegin` matches its own time, so `runEnd` lies at least one past it and the
    // loop moves forward.
    while (runBegin != ordered.end()) {
        const auto time = loggedTimeOrEmpty(**runBegin);
        const auto runEnd = std::find_if(
            runBegin, ordered.end(), [&](const Json* event) { return loggedTimeOrEmpty(*event) != time; });
        // The roles compare by enumerator value, so their declared order carries the pairing rule.
        // An end, an activity and a start logged at one time become start, activity, end; events
        // of the same role keep their given order.
        std::stable_sort(runBegin, runEnd,
            [](const Json* left, const Json* right) { return roleOrOther(*left) < roleOrOther(*right); });
        runBegin = runEnd;
    }
    return ordered;
}

} // namespace

// Replays the ordered events into a map of open waits: a start adds an entry, an activity stamps
// it, an end removes it, and what remains is the result. Start A, start B, activity A, end B
// leaves only A, with its `lastActivityAt`.
Json document(const std::vector<Json>& events, std::string_view marker, bool lifecycleLimitReached)
{
    std::map<std::string, Json> openWaits;
    for (const Json* event : orderedForPairing(events)) {
        const auto loggedTime = textOf(*event, "loggedTime");
        // Times compare as text, which needs both in the same format. An event logged exactly at
        // the marker still counts.
        if (!loggedTime || marker < *loggedTime)
            continue;
        const auto name = textOf(*event, "event");
        const auto correlationID = textOf(*event, "correlationID");
        const auto sessionID = textOf(*event, "sessionID");
        if (!name || !correlationID || !sessionID)
            continue;
        std::string key = OBXRecordVocabulary::waitKey(*sessionID, *correlationID, *name);
        switch (OBXRecordVocabulary::waitRoleOf(*name)) {
        case WaitRole::start:
            // A repeated start replaces the earlier record, along with any `lastActivityAt` it had
            // gained.
            openWaits.insert_or_assign(std::move(key), *event);
            break;
        case WaitRole::activity:
            // An activity without an open start is dropped, so it cannot open a wait by itself.
            if (const auto open = openWaits.find(key); open != openWaits.end())
                open->second["lastActivityAt"] = std::string(*loggedTime);
            break;
        case WaitRole::end:
            openWaits.erase(key);
            break;
        case WaitRole::other:
            break;
        }
    }

    Json waits = Json::array();
    // The map iterates its keys in ascending byte order.
    for (auto& [key, record] : openWaits)
        waits.push_back(std::move(record));
    // The event count covers the whole input, including events after the marker and those skipped
    // above.
    return Json { { "markedAt", std::string(marker) }, { "structuredAgentEventCount", events.size() },
        { "lifecycleLimitReached", lifecycleLimitReached }, { "openObservedWaits", std::move(waits) },
        { "interpretation", std::string(interpretation) } };
}

} // namespace OBXStallSummary
