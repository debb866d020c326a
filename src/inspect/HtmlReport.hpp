// obx-inspect's self-contained HTML report.
#pragma once

#include "inspect/Inspection.hpp"

#include <string>

namespace OBXHtmlReport {

// One self-contained HTML document: no script and no external resource, enforced by its
// Content-Security-Policy; every value from the package escaped; colours follow the browser's
// light or dark scheme.
std::string render(const Inspection& inspection);

} // namespace OBXHtmlReport
