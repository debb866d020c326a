#pragma once

#include "inspect/PackageContents.hpp"

namespace OBXPackageChecks {

// Every check of a package's structure and consistency, after those of reading it: the folder
// and the collection ID, the listed files, the types of every record, and the counts that the
// manifest, the timeline and the coverage state twice. An empty result means the package passed.
Findings run(const PackageContents& contents);

} // namespace OBXPackageChecks
