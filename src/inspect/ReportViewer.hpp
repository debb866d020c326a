// obx-inspect --open: the HTML report shown in the desktop's browser.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// What `obx-inspect --open` did with the HTML report.
struct ReportViewing {
    // The private copy of the report; absent when it could not be written.
    std::optional<std::filesystem::path> report;
    // Why the report could not be written, or else opened; empty when it was opened.
    std::string problem;
};

namespace OBXReportViewer {

// Writes `html` to a new file in the temporary directory that only the user can read (0600), and
// opens it with the desktop's opener (xdg-open, found on PATH). The file is left for the browser,
// which may read it after the opener has returned. Never throws.
ReportViewing show(std::string_view html) noexcept;

} // namespace OBXReportViewer
