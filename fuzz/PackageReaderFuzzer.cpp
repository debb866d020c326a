// Feeds arbitrary bytes to obx-inspect's package reader, checks, audit and every report, with
// a small read budget so that the fuzzer's memory stays bounded. Any crash, hang or sanitizer
// report is a finding; so is a report that lets package text out as markup, or checks that
// change when the events files' records are only counted instead of kept.
#include "inspect/HtmlReport.hpp"
#include "inspect/Inspection.hpp"
#include "inspect/JsonReport.hpp"
#include "inspect/TextReport.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ReadBudget budget { .archiveBytes = 1 << 20, .entries = 64, .entryBytes = 4 << 20, .totalBytes = 8 << 20 };
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Inspection inspection = OBXInspection::inspectBytes("fuzz.cvdiag", bytes, AuditRequest::run, budget);
    const std::string html = OBXHtmlReport::render(inspection);
    if (html.find("<script") != std::string::npos)
        std::abort();
    OBXTextReport::render(inspection);
    OBXJsonReport::render(inspection);
    if (OBXInspection::inspectBytes("fuzz.cvdiag", bytes, AuditRequest::skip, budget).checks != inspection.checks)
        std::abort();
    return 0;
}
