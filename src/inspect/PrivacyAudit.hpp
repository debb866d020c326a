// The privacy audit that obx-inspect --audit runs over a package.
#pragma once

#include "inspect/PackageContents.hpp"

namespace OBXPrivacyAudit {

// Runs the detectors over every byte of every file (raw lines, and every key and string value of
// each JSON record once decoded) and over the entry names, and holds each string to the kind of
// text its field carries. Findings give the file, line and key path, never the text found.
Findings run(const PackageContents& contents);

} // namespace OBXPrivacyAudit
