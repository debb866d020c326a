// The timeline model of a collection that the stall verdict and the HTML report draw on.
#pragma once

#include "core/support/TimeText.hpp"
#include "inspect/PackageContents.hpp"

#include <optional>
#include <string>
#include <vector>

// The collection laid out in time: samples, stall markers, the agent's waits paired from the
// lifecycle records, and who listened on the proxy port.
struct TimelineWait {
    std::string session;
    std::string correlation;
    // "stream", "tool" or "approval".
    std::string kind;
    std::string startEvent;
    std::string endEvent;
    OBXTime start;
    std::optional<OBXTime> end;
    std::vector<OBXTime> activity;

    bool openAt(OBXTime instant) const { return start <= instant && (!end || *end > instant); }
    std::optional<OBXTime> lastActivityBefore(OBXTime instant) const;
};

struct TimelineMarker {
    std::string text;
    OBXTime at;
};

struct PortOwner {
    OBXTime from;
    // "executable (pid)" joined for every listener, or "" when nothing listened.
    std::string owner;
};

struct TimelineModel {
    std::optional<OBXTime> collectionStart;
    std::optional<OBXTime> collectionEnd;
    std::vector<OBXTime> samples;
    std::vector<TimelineMarker> markers;
    // The markers' instants in order, for finding the waits open at any of them.
    std::vector<OBXTime> markerTimes;
    // Session hashes in the order of their first wait.
    std::vector<std::string> sessions;
    std::vector<TimelineWait> waits;
    std::optional<std::int64_t> proxyPort;
    std::vector<PortOwner> portOwners;

    bool openAtAnyMarker(const TimelineWait& wait) const;

    // The earliest and latest instants of everything above; absent for an empty model.
    std::optional<std::pair<OBXTime, OBXTime>> span() const;
};

namespace OBXTimeline {

TimelineModel build(const PackageContents& contents);

// Either form the collector writes: whole seconds or with a fraction.
std::optional<OBXTime> parseTime(std::string_view text);

} // namespace OBXTimeline
