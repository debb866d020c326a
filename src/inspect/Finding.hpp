// What obx-inspect's checks and audit report: findings, located and without package text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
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

// The findings of a run. Each check keeps its first `listedPerCheck` findings and only counts
// the rest, so that a small hostile package cannot grow them without bound.
class Findings {
public:
    static constexpr std::size_t listedPerCheck = 100;

    void push_back(Finding finding);
    void append(const Findings& more);

    std::vector<Finding>::const_iterator begin() const { return listed_.begin(); }
    std::vector<Finding>::const_iterator end() const { return listed_.end(); }
    const Finding& front() const { return listed_.front(); }
    const Finding& operator[](std::size_t index) const { return listed_[index]; }
    bool empty() const { return listed_.empty(); }
    // The findings listed; `total` also counts those that were not.
    std::size_t size() const { return listed_.size(); }
    std::size_t total() const;
    // For each check, every finding it made, listed or not.
    std::map<std::string, std::size_t> countsByCheck() const;

    bool operator==(const Findings&) const = default;

private:
    std::vector<Finding> listed_;
    std::map<std::string, std::size_t> listedByCheck_;
    std::map<std::string, std::size_t> unlisted_;
};
