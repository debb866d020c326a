// Merges lifecycle records into the retained set under its cap and orders them by their logged time.
#include "core/collection/snapshots/LifecycleRetention.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

std::string_view loggedTimeOf(const Json& record)
{
    const auto loggedTime = record.find("loggedTime");
    if (loggedTime == record.end() || !loggedTime->is_string())
        return {};
    return loggedTime->get_ref<const std::string&>();
}

} // namespace

std::string OBXLifecycleTimeline::jsonLines() const
{
    // Reserved whole: the text is written every sample and runs to megabytes at the cap.
    std::size_t size = 0;
    for (const auto* entry : ordered)
        size += entry->first.size() + 1;
    std::string text;
    text.reserve(size);
    for (const auto* entry : ordered) {
        // The key is the record's compact text, exactly the line the file holds.
        text += entry->first;
        text += '\n';
    }
    return text;
}

std::vector<Json> OBXLifecycleTimeline::events() const
{
    std::vector<Json> events;
    events.reserve(ordered.size());
    for (const auto* entry : ordered) {
        if (auto record = OBXJson::parse(entry->first))
            events.push_back(std::move(*record));
    }
    return events;
}

namespace OBXLifecycleRetention {

void merge(OBXRetainedLifecycle& retained, bool& limitReached, const std::vector<OBXCompactRecord>& records)
{
    for (const auto& [text] : records) {
        if (retained.contains(text))
            continue; // Equal text, equal record: nothing to replace.
        if (retained.size() >= maximumRecords) {
            limitReached = true;
            continue;
        }
        // Our own compact text: it parses, to a value that is written back as the same text.
        if (const auto record = OBXJson::parse(text))
            retained.emplace(std::string(text), std::string(loggedTimeOf(*record)));
    }
}

OBXLifecycleTimeline timeline(const OBXRetainedLifecycle& retained)
{
    // The sort compares views of the held times.
    std::vector<std::pair<std::string_view, const OBXRetainedLifecycle::value_type*>> keyed;
    keyed.reserve(retained.size());
    for (const auto& entry : retained)
        keyed.emplace_back(entry.second, &entry);
    std::stable_sort(
        keyed.begin(), keyed.end(), [](const auto& left, const auto& right) { return left.first < right.first; });

    OBXLifecycleTimeline result;
    result.ordered.reserve(keyed.size());
    for (const auto& [loggedTime, entry] : keyed)
        result.ordered.push_back(entry);
    return result;
}

} // namespace OBXLifecycleRetention
