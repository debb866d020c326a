// obx-inspect's plain-text report for a terminal.
#pragma once

#include "inspect/Inspection.hpp"

#include <string>

namespace OBXTextReport {

// The summary and the findings as lines for a terminal. Package text is shown with control
// and bidirectional-override characters replaced, so it cannot steer the terminal.
std::string render(const Inspection& inspection);

// `text` cut to `limit` characters and made safe for a terminal.
std::string terminalSafe(std::string_view text, std::size_t limit = 240);

} // namespace OBXTextReport
