// The stall verdict: the waits open at each stall marker and how far the lifecycle evidence holds.
#pragma once

#include "inspect/PackageSummary.hpp"
#include "inspect/Timeline.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What support reads first: for each stall marker, when it was and which waits were open at it,
// and how far the package's lifecycle evidence can be trusted.
struct StallVerdict {
    struct OpenWait {
        std::string kind;
        // The first 12 digits of the hashed session and request.
        std::string session;
        std::string request;
        std::string startedAt;
        std::optional<std::string> lastActivityAt;
        // From the last activity, or the start, to the marker.
        std::int64_t quietSeconds = 0;
    };
    struct Marker {
        std::string utc;
        // Absent when the package states no offset from UTC.
        std::optional<std::string> local;
        std::vector<OpenWait> waits;
        std::size_t unlistedWaits = 0;
    };
    // Whether the stall summary's open waits are the ones obx-inspect pairs itself.
    enum class Agreement { agrees, disagrees, noSummary };

    std::vector<Marker> markers;
    std::size_t unlistedMarkers = 0;
    // False when the lifecycle sources were unavailable: no wait list can then be trusted.
    bool lifecycleEvidence = false;
    std::optional<bool> lifecycleLimitReached;
    Agreement agreement = Agreement::noSummary;
};

namespace OBXStallVerdict {

inline constexpr std::size_t listedMarkers = 20;
inline constexpr std::size_t listedWaitsPerMarker = 20;

StallVerdict judge(const PackageContents& contents, const PackageSummary& summary);

// The phrases every report states the verdict in.
std::string_view agreementText(StallVerdict::Agreement agreement);
std::string_view lifecycleLimitText(const std::optional<bool>& reached);
inline constexpr std::string_view noLifecycleEvidence = "no lifecycle evidence: the lifecycle sources were unavailable";
inline constexpr std::string_view noOpenWait = "no wait was open in the retained lifecycle events";

// "4 min 12 s", "35 s".
std::string quietText(std::int64_t seconds);

} // namespace OBXStallVerdict
