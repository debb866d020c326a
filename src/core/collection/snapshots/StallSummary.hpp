// The stall summary: the waits left open at the user's stop marker.
#pragma once

#include "core/support/Json.hpp"

#include <string_view>
#include <vector>

namespace OBXStallSummary {

inline constexpr std::string_view interpretation = "Open means a start was seen without a matching end in the "
                                                   "retained events. See log coverage before drawing conclusions.";

// The waits still open at `marker` among the lifecycle `events` (ascending `loggedTime`), as the
// "stall-summary.json" document. When a start and an end of one wait carry the same `loggedTime`,
// the start is taken first, so that the wait counts as closed.
Json document(const std::vector<Json>& events, std::string_view marker, bool lifecycleLimitReached);

} // namespace OBXStallSummary
