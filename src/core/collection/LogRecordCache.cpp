/*
 * Caches each line's filter result for the current run and the one before, so repeated lines skip
 * the filter.
 */
#include "collection/LogRecordCache.hpp"

#include <utility>

const OBXLogRecordCache::Entry& OBXLogRecordCache::lookup(
    std::string_view line, OBXLogReading reading, const std::function<std::optional<Json>(std::string_view)>& filter)
{
    // The prefix keeps results for the same line under different readings apart.
    key_.assign(1, reading == OBXLogReading::lifecycleFirst ? 'L' : 'K');
    key_.append(line);
    if (const auto found = current_.find(key_); found != current_.end())
        return found->second;
    // Moving the node carries the entry into this run without copying it.
    if (auto node = previous_.extract(key_))
        return current_.insert(std::move(node)).position->second;

    // A line the filter rejects is cached too, as an empty entry.
    Entry entry;
    if (auto record = filter(line)) {
        entry.text = OBXJson::compact(*record);
        const auto classification = record->find("classification");
        if (classification != record->end() && *classification == "agent_lifecycle")
            entry.lifecycleRecord = std::move(record);
    }
    return current_.emplace(key_, std::move(entry)).first->second;
}

void OBXLogRecordCache::endRun()
{
    // Entries this run never looked up are still in previous_ and are dropped here.
    previous_ = std::move(current_);
    current_.clear();
}
