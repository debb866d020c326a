// The --html report file: where it may be written, and writing it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The HTML report's file: written only where nothing exists yet, so that a mistyped command
// line can never turn evidence (the package itself, an earlier report) into a report.
namespace OBXReportFile {

// Why `path` cannot take a new report, or nothing when it can: something is already there,
// or its folder is missing.
std::optional<std::string> refusal(const std::filesystem::path& path);

// Writes `data` to a temporary file in the same folder, then links it into place without ever
// replacing what appeared there meanwhile; 0600. Throws OBXError on failure, leaving nothing.
void writeNew(std::string_view data, const std::filesystem::path& path);

} // namespace OBXReportFile
