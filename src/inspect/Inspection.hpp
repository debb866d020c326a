// The result of inspecting a package, and the entry points that produce it.
#pragma once

#include "inspect/PackageContents.hpp"
#include "inspect/PackageSummary.hpp"
#include "inspect/StallVerdict.hpp"

#include <filesystem>
#include <optional>

// Everything one run learns about a package: its contents, their summary, the checks' findings
// and, when asked for, the privacy audit's.
struct Inspection {
    // The package file's own name, for headings; the package's folder comes from its contents.
    std::string packageName;
    PackageContents contents;
    PackageSummary summary;
    StallVerdict verdict;
    Findings checks;
    std::optional<Findings> audit;

    bool passed() const { return checks.empty() && (!audit || audit->empty()); }
};

enum class AuditRequest { skip, run };

namespace OBXInspection {

Inspection inspect(const std::filesystem::path& package, AuditRequest audit, const ReadBudget& budget = {});
Inspection inspectBytes(
    std::string packageName, std::string_view zipBytes, AuditRequest audit, const ReadBudget& budget = {});

} // namespace OBXInspection
