// The listening TCP sockets of the relevant processes and the listeners.json document.
#pragma once

#include "core/collection/readers/ProcessList.hpp"
#include "core/support/Json.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One listening TCP socket of a relevant process.
struct OBXListenerRecord {
    std::string executable;
    std::int64_t pid = 0;
    std::uint16_t port = 0;

    friend bool operator==(const OBXListenerRecord&, const OBXListenerRecord&) = default;
};

namespace OBXListenerList {

// The sockets of the lister's field output that belong to one of `processes`, in output order.
std::vector<OBXListenerRecord> parse(std::string_view output, const std::vector<OBXProcessRecord>& processes);

// The content of "listeners.json".
Json document(int commandStatus, const std::vector<OBXListenerRecord>& listeners);

// One listener as "listeners.json" and the ownership timeline write it.
Json record(const OBXListenerRecord& listener);

} // namespace OBXListenerList
