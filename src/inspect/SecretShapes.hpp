// The audit's secret detection, apart from the collector's redaction rules.
#pragma once

#include "inspect/AuditDetectors.hpp"

#include <string_view>
#include <vector>

// The audit's test for secrets, independent of the collector's redaction rules: its own provider
// token formats, the collector's catalogue of secret formats, and any long token random enough
// to be a key.
namespace OBXSecretShapes {

// Every kind of secret found in `text` (valid UTF-8), each kind once.
std::vector<Detection> find(std::string_view text);

} // namespace OBXSecretShapes
