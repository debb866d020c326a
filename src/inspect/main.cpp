// Starts obx-inspect: reads a package, prints its report and writes or opens the HTML report.
#include "core/collection/session/Release.hpp"
#include "inspect/HtmlReport.hpp"
#include "inspect/InspectOptions.hpp"
#include "inspect/Inspection.hpp"
#include "inspect/JsonReport.hpp"
#include "inspect/PackageInput.hpp"
#include "inspect/ReportFile.hpp"
#include "inspect/ReportViewer.hpp"
#include "inspect/TextReport.hpp"

#include <cstdio>
#include <exception>

namespace {

// Prints one sentence for a path that cannot be used and returns the usage status, so main can
// return the call itself. The path goes through terminalSafe; `what` and `why` are printed as
// given. The colon and the full stop are added here, so callers pass `why` without end
// punctuation.
int refuse(const std::string& what, const std::filesystem::path& path, const std::string& why)
{
    std::fprintf(stderr, "obx-inspect: %s %s: %s.\n", what.c_str(), OBXTextReport::terminalSafe(path.string()).c_str(),
        why.c_str());
    return static_cast<int>(InspectExit::usage);
}

// The inspection is labelled with the last path component, so "cases/may/a.cvdiag" becomes
// "a.cvdiag" and the folders stay out of that label.
std::string displayName(const std::filesystem::path& package)
{
    return package == OBXPackageInput::standardInput ? "(standard input)" : package.filename().string();
}

} // namespace

int main(int argc, char* argv[])
{
    // With argc 0 the range is empty instead of starting past its end; with argc 3 it holds the
    // two arguments after the program name.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto parsed = InspectCommandLine::parse(arguments);
    if (!parsed.options) {
        std::fprintf(stderr, "obx-inspect: %s\n%s", parsed.problem.c_str(), InspectCommandLine::usage().c_str());
        return static_cast<int>(InspectExit::usage);
    }
    const auto& options = *parsed.options;
    switch (options.request) {
    case InspectOptions::Request::help:
        std::fputs(InspectCommandLine::help().c_str(), stdout);
        return 0;
    case InspectOptions::Request::version:
        std::printf("obx-inspect %s (%s)\n", OBXRelease::version().c_str(), OBXRelease::build().c_str());
        return 0;
    case InspectOptions::Request::inspect:
        break;
    }

    // Refused before anything is read, so that swapped arguments never cost the package.
    if (options.html)
        if (const auto why = OBXReportFile::refusal(*options.html))
            return refuse("the HTML report will not be written to", *options.html, *why);
    // One budget bounds both steps: its archiveBytes limits the load, and the whole of it is then
    // handed to the inspection.
    const ReadBudget budget;
    const PackageInput input = OBXPackageInput::load(options.package, budget.archiveBytes);
    if (!input.loaded())
        return refuse("cannot read the package", options.package, input.problem);

    const Inspection inspection = OBXInspection::inspectBytes(
        displayName(options.package), input.bytes, options.audit ? AuditRequest::run : AuditRequest::skip, budget);
    const std::string report = options.json ? OBXJsonReport::render(inspection) : OBXTextReport::render(inspection);
    // Printed before either HTML step, so a failure there still leaves the user with the report on
    // standard output.
    std::fputs(report.c_str(), stdout);
    if (options.html) {
        try {
            // Rendering sits inside the try as well, so an exception from it also ends in
            // reportNotWritten.
            OBXReportFile::writeNew(OBXHtmlReport::render(inspection), *options.html);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "obx-inspect: the HTML report could not be written: %s\n",
                OBXTextReport::terminalSafe(error.what()).c_str());
            return static_cast<int>(InspectExit::reportNotWritten);
        }
    }
    if (options.open) {
        const ReportViewing viewing = OBXReportViewer::show(OBXHtmlReport::render(inspection));
        // Two failures are told apart: without a report path nothing was written, while a path
        // together with a problem means that the file exists but did not open, so the path is
        // printed for the user.
        if (!viewing.report) {
            std::fprintf(stderr, "obx-inspect: the HTML report could not be written: %s\n",
                OBXTextReport::terminalSafe(viewing.problem).c_str());
            return static_cast<int>(InspectExit::reportNotWritten);
        }
        if (!viewing.problem.empty()) {
            std::fprintf(stderr, "obx-inspect: the HTML report %s could not be opened: %s\n",
                OBXTextReport::terminalSafe(viewing.report->string()).c_str(),
                OBXTextReport::terminalSafe(viewing.problem).c_str());
            return static_cast<int>(InspectExit::reportNotOpened);
        }
    }
    // The verdict on the package is returned last. A failed HTML step has already returned its own
    // status, which then hides whether there were findings.
    return static_cast<int>(inspection.passed() ? InspectExit::passed : InspectExit::findings);
}
