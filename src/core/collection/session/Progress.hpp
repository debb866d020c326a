// The progress counters and prompt status that a session reports.
#pragma once

#include <cstdint>
#include <string>

// The counters a session reports to the controller. An immutable value.
struct OBXProgress {
    std::int64_t samples = 0;
    std::int64_t sources = 0;
    std::int64_t savedPromptCount = 0;
    std::string promptStatus;

    friend bool operator==(const OBXProgress&, const OBXProgress&) = default;
};
