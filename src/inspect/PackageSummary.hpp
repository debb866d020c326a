// The package summary: the facts about a collection that every report shows.
#pragma once

#include "inspect/PackageContents.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The facts a person wants first from a package. Texts are the package's own, unchecked; absent
// values were missing or of the wrong type.
struct PackageSummary {
    struct ProductCopy {
        std::string path;
        std::string version;
        std::string build;
        bool verified = false;
        std::string checkedAt;
    };
    struct Coverage {
        std::int64_t logs = 0;
        std::int64_t observed = 0;
        std::int64_t noMatchingEvents = 0;
        std::int64_t unreadable = 0;
        std::int64_t tailLimitReached = 0;
    };

    std::optional<std::string> collectorVersion;
    std::optional<std::string> collectorBuild;
    std::optional<std::string> collectionID;
    std::optional<std::string> startedAt;
    std::optional<std::string> endedAt;
    std::optional<std::string> timeZone;
    std::optional<std::int64_t> utcOffsetSeconds;
    std::optional<std::int64_t> samples;
    std::int64_t markedStalls = 0;
    std::vector<ProductCopy> productCopies;
    std::optional<std::string> operatingSystem;
    std::optional<std::string> architecture;
    // Absent when the manifest could not be read: unknown, not "none".
    std::optional<std::vector<std::string>> unavailableSources;
    std::optional<Coverage> logCoverage;
    std::optional<bool> promptsRequested;
    std::optional<std::int64_t> promptRecords;
    std::optional<std::string> promptStatus;
};

namespace OBXPackageSummary {

PackageSummary summarize(const PackageContents& contents);

// "UTC+01:00", "UTC-03:30", "UTC".
std::string utcOffsetText(std::int64_t seconds);

} // namespace OBXPackageSummary
