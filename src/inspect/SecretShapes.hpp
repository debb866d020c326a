#pragma once

#include "inspect/AuditDetectors.hpp"

#include <string_view>
#include <vector>

// The audit's own test for secrets, independent of the collector's redaction rules: provider
// token formats and any long token random enough to be a key. The one place where a catalogue
// of secret formats joins the audit.
namespace OBXSecretShapes {

// Every kind of secret found in `text` (valid UTF-8), each kind once.
std::vector<Detection> find(std::string_view text);

} // namespace OBXSecretShapes
