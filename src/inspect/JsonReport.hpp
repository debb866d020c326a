// obx-inspect's machine-readable JSON report.
#pragma once

#include "inspect/Inspection.hpp"

#include <string>

namespace OBXJsonReport {

// The summary, the checks and (when run) the audit as one pretty-printed JSON document, with a
// count of findings per check so that many packages can be aggregated.
std::string render(const Inspection& inspection);

} // namespace OBXJsonReport
