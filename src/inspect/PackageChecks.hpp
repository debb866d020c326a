// The checks that decide whether a package's structure and contents are what the collector writes.
#pragma once

#include "inspect/PackageContents.hpp"

namespace OBXPackageChecks {

// The types of every record against the collector's record shapes, checked as the contents are
// parsed (see `OBXPackageContents::RecordVisitor`), since most records are not kept.
class RecordTypes {
public:
    void check(const std::string& name, const PackageFile& file, const Json& value, std::optional<std::int64_t> line);
    Findings take() { return std::move(findings_); }

private:
    Findings findings_;
};

// Every check of a package's structure and consistency, after those of reading it: the folder
// and the collection ID, the listed files, the types of every record, and the counts that the
// manifest, the timeline and the coverage state twice. An empty result means the package passed.
Findings run(const PackageContents& contents, RecordTypes recordTypes);

} // namespace OBXPackageChecks
