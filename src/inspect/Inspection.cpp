#include "inspect/Inspection.hpp"

#include "inspect/PackageChecks.hpp"
#include "inspect/PrivacyAudit.hpp"

namespace OBXInspection {
namespace {

Inspection complete(std::string packageName, PackageArchive archive, AuditRequest audit)
{
    Inspection inspection;
    inspection.packageName = std::move(packageName);
    inspection.contents = OBXPackageContents::parse(std::move(archive));
    inspection.summary = OBXPackageSummary::summarize(inspection.contents);
    inspection.checks = OBXPackageChecks::run(inspection.contents);
    if (audit == AuditRequest::run)
        inspection.audit = OBXPrivacyAudit::run(inspection.contents);
    return inspection;
}

} // namespace

Inspection inspect(const std::filesystem::path& package, AuditRequest audit, const ReadBudget& budget)
{
    return complete(package.filename().string(), OBXPackageArchive::readFile(package, budget), audit);
}

Inspection inspectBytes(
    std::string packageName, std::string_view zipBytes, AuditRequest audit, const ReadBudget& budget)
{
    return complete(std::move(packageName), OBXPackageArchive::read(zipBytes, budget), audit);
}

} // namespace OBXInspection
