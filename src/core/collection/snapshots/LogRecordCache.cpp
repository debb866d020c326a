#include "core/collection/snapshots/LogRecordCache.hpp"

const OBXLogRecordCache::Entry& OBXLogRecordCache::lookup(
    std::string_view line, OBXLogReading reading, const std::function<std::optional<Json>(std::string_view)>& filter)
{
    return lines_.lookup(line, static_cast<int>(reading), [&](std::string_view text) {
        Entry entry;
        if (auto record = filter(text)) {
            entry.text = OBXJson::compact(*record);
            // Held for as long as the line stays in the tail: no room to spare.
            entry.text.shrink_to_fit();
            const auto classification = record->find("classification");
            entry.lifecycle = classification != record->end() && *classification == "agent_lifecycle";
        }
        return entry;
    });
}
