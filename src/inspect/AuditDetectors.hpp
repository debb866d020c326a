// The detectors that the privacy audit runs over every text of a package.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// What the privacy audit looks for in one text: the collector's credential rules, the audit's
// own secret shapes (see SecretShapes), home directories of any user in every spelling, session
// identifiers and e-mail addresses. A detection names the kind of thing found, never its text.
struct Detection {
    std::string_view check;
    std::string_view detail;
    friend bool operator==(const Detection&, const Detection&) = default;
};

// What the collector itself writes that would otherwise look private: its support contact, and
// the collection's own UUID.
struct AuditAllowances {
    std::string_view contact;
    std::string_view collectionID;
};

namespace OBXAuditDetectors {

// Every kind of thing found in `text`, each kind once, in a fixed order.
std::vector<Detection> scan(std::string_view text, const AuditAllowances& allowed = {});

} // namespace OBXAuditDetectors
