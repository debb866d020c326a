// The relevant processes of the process lister's output and the processes.json document.
#pragma once

#include "core/support/Json.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One relevant process as the process lister printed it; nothing of its arguments or environment.
struct OBXProcessRecord {
    std::int64_t pid = 0;
    std::int64_t parentPID = 0;
    std::string elapsed;
    std::string executable;

    friend bool operator==(const OBXProcessRecord&, const OBXProcessRecord&) = default;
};

namespace OBXProcessList {

inline constexpr std::size_t executableCharacterLimit = 80;

// A process matters when its lower-cased name begins with one of the product's, its engines' or
// its transports' prefixes.
bool isRelevant(std::string_view name);

// The relevant processes of the lister's output, in output order; malformed lines are skipped.
std::vector<OBXProcessRecord> parse(std::string_view output);

// The content of "processes.json".
Json document(int commandStatus, const std::vector<OBXProcessRecord>& processes);

} // namespace OBXProcessList
