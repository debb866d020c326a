#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One problem found in a package: which check found it, where, and a fixed sentence. Never the
// package's own text beyond the location: a finding can be shown to anyone.
struct Finding {
    std::string check;
    // The package file's name, "" for the archive as a whole.
    std::string file;
    // 1-based line of a JSON-lines file or of the read-me; absent for whole documents.
    std::optional<std::int64_t> line;
    // Where in the JSON value, such as "$.logs[2].status"; "" when not inside a value.
    std::string keyPath;
    std::string detail;

    bool operator==(const Finding&) const = default;
};

using Findings = std::vector<Finding>;
