// The package's ZIP archive as read into memory, and the limits on reading it.
#pragma once

#include "inspect/Finding.hpp"

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What a package may cost to read. A package the collector wrote stays far below every bound;
// anything beyond them is refused with a finding instead of being read.
struct ReadBudget {
    std::size_t archiveBytes = std::size_t(512) << 20;
    std::size_t entries = 256;
    std::size_t entryBytes = std::size_t(128) << 20;
    std::size_t totalBytes = std::size_t(256) << 20;
};

// The package's files, read in memory, keyed by their names inside the collection folder.
struct PackageArchive {
    // "Corvantide-OBX-<id>", or "" when the archive has no single top-level folder.
    std::string folder;
    std::map<std::string, std::string> files;
    // Names of entries in the folder that were found but not read; a finding says why.
    std::set<std::string> refused;
    // Entries whose bytes were not read, by place ("entry #3"): the audit cannot call them clean.
    std::vector<std::string> unsearched;
    // The archive's comment, each entry's comment and extra fields: bytes no file shows, which
    // the audit searches too. Keyed by where they are, such as "entry #3 extra field".
    std::vector<std::pair<std::string, std::string>> hiddenBytes;
    Findings findings;
};

namespace OBXPackageArchive {

// Reads every entry of the ZIP bytes that is safe to read within `budget`. Never throws.
PackageArchive read(std::string_view zipBytes, const ReadBudget& budget = {}) noexcept;

} // namespace OBXPackageArchive
