#pragma once

#include <string>
#include <string_view>
#include <vector>

// What the privacy audit looks for in one text: the collector's five credential rules, provider
// token shapes, home directories of any user in their plain, JSON-escaped and percent-encoded
// spellings, and e-mail addresses. A detection names the kind of thing found, never its text.
struct Detection {
    std::string_view check;
    std::string_view detail;
    friend bool operator==(const Detection&, const Detection&) = default;
};

namespace OBXAuditDetectors {

// Every kind of thing found in `text`, each kind once, in a fixed order. An e-mail address equal
// to `allowedAddress` (the support contact the collector writes) is not a detection.
std::vector<Detection> scan(std::string_view text, std::string_view allowedAddress = {});

} // namespace OBXAuditDetectors
