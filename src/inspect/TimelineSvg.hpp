// The HTML report's SVG drawing of the timeline.
#pragma once

#include "inspect/Timeline.hpp"

#include <string>

namespace OBXTimelineSvg {

// The model between `from` and `to` as one inline SVG element: samples as ticks, stall markers
// as lines, each session's waits as bars in a lane per kind, the waits open at a marker
// highlighted with their last activity, and the proxy port's owners as a band. Every text in
// it is escaped; it holds no script, link or style attribute.
std::string render(const TimelineModel& model, OBXTime from, OBXTime to, std::string_view caption);

} // namespace OBXTimelineSvg
