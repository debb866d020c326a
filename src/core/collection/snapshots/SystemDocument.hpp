// The system document that every sample writes, and the verification record of each product copy.
#pragma once

#include "core/installations/Installation.hpp"
#include "core/support/Json.hpp"
#include "core/support/TimeText.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// "system.json": the clock, the machine, the installed versions and the session's verification results.
namespace OBXSystemDocument {

// `text` without leading and trailing blanks and line breaks.
std::string trimmed(std::string_view text);

// One product copy's verification result, its path shown relative to "~".
Json verificationRecord(const OBXInstallation& installation, const std::filesystem::path& home);

// The whole document, observed at `observedAt`, with the installed versions found.
Json make(OBXTime observedAt, const std::filesystem::path& home, const std::vector<OBXInstallation>& installations,
    Json installedVersions);

} // namespace OBXSystemDocument
