#include "core/collection/session/OBXRelease.hpp"
#include "core/support/OBXSafeIO.hpp"
#include "inspect/HtmlReport.hpp"
#include "inspect/InspectOptions.hpp"
#include "inspect/Inspection.hpp"
#include "inspect/JsonReport.hpp"
#include "inspect/ReportViewer.hpp"
#include "inspect/TextReport.hpp"

#include <cstdio>
#include <exception>

int main(int argc, char* argv[])
{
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

    const Inspection inspection
        = OBXInspection::inspect(options.package, options.audit ? AuditRequest::run : AuditRequest::skip);
    const std::string report = options.json ? OBXJsonReport::render(inspection) : OBXTextReport::render(inspection);
    std::fputs(report.c_str(), stdout);
    if (options.html) {
        try {
            OBXSafeIO::write(OBXHtmlReport::render(inspection), *options.html);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "obx-inspect: the HTML report could not be written: %s\n",
                OBXTextReport::terminalSafe(error.what()).c_str());
            return static_cast<int>(InspectExit::reportNotWritten);
        }
    }
    if (options.open) {
        const ReportViewing viewing = OBXReportViewer::show(OBXHtmlReport::render(inspection));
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
    return static_cast<int>(inspection.passed() ? InspectExit::passed : InspectExit::findings);
}
