// One inspection run: the package read, parsed, summarised, judged, checked and, when asked, audited.
#include "inspect/Inspection.hpp"

#include "inspect/PackageChecks.hpp"
#include "inspect/PackageInput.hpp"
#include "inspect/PrivacyAudit.hpp"

namespace OBXInspection {
namespace {

// Runs the stages over one archive and gathers their results in a single Inspection. The order
// matters: the verdict needs the contents and the summary, and the checks need the contents and
// the record types gathered while parsing. Both entry points end here, so a package that could not
// be loaded still gives a complete result.
Inspection complete(std::string packageName, PackageArchive archive, AuditRequest audit)
{
    Inspection inspection;
    inspection.packageName = std::move(packageName);
    // Only the audit reads the events files' records after they are parsed.
    const auto events = audit == AuditRequest::run ? EventRecords::keep : EventRecords::countOnly;
    OBXPackageChecks::RecordTypes recordTypes;
    // The record types are checked from this callback during parsing, since with countOnly the
    // events records are not kept for a later look.
    inspection.contents = OBXPackageContents::parse(std::move(archive), events,
        [&](const std::string& name, const PackageFile& file, const Json& value, std::optional<std::int64_t> line) {
            recordTypes.check(name, file, value, line);
        });
    inspection.summary = OBXPackageSummary::summarize(inspection.contents);
    inspection.verdict = OBXStallVerdict::judge(inspection.contents, inspection.summary);
    inspection.checks = OBXPackageChecks::run(inspection.contents, std::move(recordTypes));
    // Without a request the audit stays absent, which passed() accepts; an empty list would mean
    // that it ran and found nothing.
    if (audit == AuditRequest::run)
        inspection.audit = OBXPrivacyAudit::run(inspection.contents);
    return inspection;
}

} // namespace

Inspection inspect(const std::filesystem::path& package, AuditRequest audit, const ReadBudget& budget)
{
    const PackageInput input = OBXPackageInput::load(package, budget.archiveBytes);
    if (input.loaded())
        return inspectBytes(package.filename().string(), input.bytes, audit, budget);
    // An archive with no files and one finding carries the load failure through the same stages.
    PackageArchive unread;
    unread.findings.push_back(
        { "archive-unreadable", "", std::nullopt, "", "The package could not be read: " + input.problem + "." });
    return complete(package.filename().string(), std::move(unread), audit);
}

Inspection inspectBytes(
    std::string packageName, std::string_view zipBytes, AuditRequest audit, const ReadBudget& budget)
{
    return complete(std::move(packageName), OBXPackageArchive::read(zipBytes, budget), audit);
}

} // namespace OBXInspection
