// The lifecycle records a session retains across samples, and their timeline in logged-time order.
#pragma once

#include "core/collection/readers/LogEvents.hpp"
#include "core/support/Json.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Structured lifecycle records kept across samples, keyed by their compact JSON text so that the
// same record read again from a tail collapses into one; found by views, without a copy. Each
// holds its `loggedTime` text (empty without one); the records are parsed again from their texts
// only for the stall summary, so that thousands of values are not held for a rare document.
using OBXRetainedLifecycle = std::map<std::string, std::string, std::less<>>;

// The retained records in time order: ascending `loggedTime` text, a record without one counting
// as the empty text. Refers into the retained map, which must outlive it.
struct OBXLifecycleTimeline {
    std::vector<const OBXRetainedLifecycle::value_type*> ordered;

    bool empty() const noexcept { return ordered.empty(); }
    // The compact records, one per line, each ending with a line feed.
    std::string jsonLines() const;
    // The records, parsed from their texts.
    std::vector<Json> events() const;
};

namespace OBXLifecycleRetention {

inline constexpr std::size_t maximumRecords = 6'000;

// Adds `records` one at a time under their compact text. Once `maximumRecords` are retained, a
// record not yet present is dropped and `limitReached` becomes true for good.
void merge(OBXRetainedLifecycle& retained, bool& limitReached, const std::vector<OBXCompactRecord>& records);

// Records with equal `loggedTime` keep the order of their keys.
OBXLifecycleTimeline timeline(const OBXRetainedLifecycle& retained);

} // namespace OBXLifecycleRetention
