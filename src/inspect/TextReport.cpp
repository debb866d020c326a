// obx-inspect's terminal report: verdict, summary and findings as aligned lines.
#include "inspect/TextReport.hpp"

#include "core/support/Utf8.hpp"
#include "inspect/ReorderingCharacters.hpp"

#include <map>

namespace OBXTextReport {
namespace {

// Findings of one kind listed before "and N more".
constexpr std::size_t listedPerCheck = 20;

// Only an absent value reads "unknown"; an empty text stays empty.
std::string value(const std::optional<std::string>& text)
{
    return text ? terminalSafe(*text) : "unknown";
}

// Pads the label to 20 columns so that the values line up; a label of 20 or more gets a single
// space. The width is counted in bytes, which fits plain ASCII labels. The text goes out as it is,
// so callers pass package text through terminalSafe first.
void line(std::string& out, std::string_view label, const std::string& text)
{
    out += std::string(label);
    out.append(label.size() < 20 ? 20 - label.size() : 1, ' ');
    out += text + "\n";
}

// A finding without a file concerns the archive as a whole. The file name and key path can hold
// package text and are made safe here, so callers can print the result directly.
std::string location(const Finding& finding)
{
    std::string where = finding.file.empty() ? "the archive" : terminalSafe(finding.file);
    if (finding.line)
        where += " line " + std::to_string(*finding.line);
    if (!finding.keyPath.empty())
        where += " at " + terminalSafe(finding.keyPath);
    return where;
}

void findings(std::string& out, std::string_view label, const Findings& list, std::string_view clean)
{
    if (list.empty()) {
        line(out, label, std::string(clean));
        return;
    }
    const std::size_t total = list.total();
    line(out, label, "failed with " + std::to_string(total) + (total == 1 ? " finding" : " findings"));
    // Holds pointers into the list, which must stay unchanged while the map is in use. Within a
    // check the findings keep the order of the list.
    std::map<std::string, std::vector<const Finding*>> byCheck;
    for (const auto& finding : list)
        byCheck[finding.check].push_back(&finding);
    for (const auto& [check, count] : list.countsByCheck()) {
        const auto& found = byCheck[check];
        out += "  " + check + " (" + std::to_string(count) + ")\n";
        // With 27 findings of one check this loop prints 20, and the line after it says "and 7
        // more".
        for (std::size_t index = 0; index < found.size() && index < listedPerCheck; ++index)
            out += "    " + location(*found[index]) + ": " + found[index]->detail + "\n";
        if (count > listedPerCheck)
            out += "    and " + std::to_string(count - listedPerCheck) + " more\n";
    }
}

void verdict(std::string& out, const StallVerdict& verdict)
{
    out += "Stall verdict\n";
    if (verdict.markers.empty())
        out += "  No stall was marked.\n";
    if (verdict.unlistedMarkers > 0)
        out += "  The " + std::to_string(verdict.unlistedMarkers) + " earliest markers are not listed.\n";
    for (const auto& marker : verdict.markers) {
        // The fallback completes the phrase, so a package without an offset shows "(local time
        // unknown)".
        out += "  Stall marked at " + marker.utc + " (local " + marker.local.value_or("time unknown") + ")\n";
        // An empty wait list means that nothing was open only if there was lifecycle evidence to
        // judge by. Without this order of tests, missing evidence would be reported as the absence
        // of open waits.
        if (marker.waits.empty() && !verdict.lifecycleEvidence)
            out += "    " + std::string(OBXStallVerdict::noLifecycleEvidence) + "\n";
        else if (marker.waits.empty())
            out += "    " + std::string(OBXStallVerdict::noOpenWait) + "\n";
        for (const auto& wait : marker.waits)
            out += "    open " + wait.kind + ", session " + wait.session + ", request " + wait.request + ", started "
                + wait.startedAt + ", last activity " + wait.lastActivityAt.value_or("none seen") + ", quiet "
                + OBXStallVerdict::quietText(wait.quietSeconds) + "\n";
        if (marker.unlistedWaits > 0)
            out += "    and " + std::to_string(marker.unlistedWaits) + " more open waits\n";
    }
    // The two leading spaces are part of the label and count towards its 20 columns, so these
    // values align with those of the summary below.
    line(out, "  Lifecycle limit", std::string(OBXStallVerdict::lifecycleLimitText(verdict.lifecycleLimitReached)));
    line(out, "  Stall summary", std::string(OBXStallVerdict::agreementText(verdict.agreement)));
}

} // namespace

std::string terminalSafe(std::string_view raw, std::size_t limit)
{
    // Everything below relies on valid UTF-8: the lead byte then gives the length of the
    // character, and no step lands inside one. Invalid input is therefore decoded first.
    const std::string text = OBXUtf8::isValid(raw) ? std::string(raw) : OBXUtf8::decodeLossy(raw);
    std::string out;
    std::size_t characters = 0;
    for (std::size_t index = 0; index < text.size();) {
        const auto lead = static_cast<unsigned char>(text[index]);
        const std::size_t length = OBXReorderingCharacters::length(lead);
        const std::string_view character = std::string_view(text).substr(index, length);
        index += length;
        // The limit counts code points, not bytes or columns, and the ellipsis comes on top of it.
        // With a limit of 3, "abc" stays whole and "abcd" becomes "abc…".
        if (++characters > limit) {
            out += "…";
            break;
        }
        // Covers the control characters below 0x20, DEL, and U+0080 to U+009F, which UTF-8 writes
        // as C2 80 to C2 9F. The no-break space, C2 A0, just passes. Line feeds and tabs are
        // replaced too, so a value cannot start a line of its own.
        const bool control = lead < 0x20 || lead == 0x7F
            || (character.size() == 2 && lead == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0);
        const bool bidi = OBXReorderingCharacters::reorders(character);
        // A replaced character becomes one question mark however many bytes it had.
        out += control || bidi ? std::string("?") : std::string(character);
    }
    return out;
}

std::string render(const Inspection& inspection)
{
    const auto& summary = inspection.summary;
    std::string out = "Corvantide diagnostic package " + terminalSafe(inspection.packageName) + "\n";
    verdict(out, inspection.verdict);
    line(out, "Collector", value(summary.collectorVersion) + " (build " + value(summary.collectorBuild) + ")");
    line(out, "Collection ID", value(summary.collectionID));
    line(out, "Started", value(summary.startedAt));
    line(out, "Ended", value(summary.endedAt));
    line(out, "Samples", summary.samples ? std::to_string(*summary.samples) : "unknown");
    line(out, "Marked stalls", std::to_string(summary.markedStalls));
    // The offset is added whenever the package states one, even if the zone's name is unknown.
    line(out, "Time zone",
        value(summary.timeZone)
            + (summary.utcOffsetSeconds ? " (" + OBXPackageSummary::utcOffsetText(*summary.utcOffsetSeconds) + ")"
                                        : ""));
    if (summary.productCopies.empty())
        line(out, "Product copies", "none recorded");
    // Only the first copy carries the label. The others pass an empty one, which line pads to the
    // same column.
    for (std::size_t index = 0; index < summary.productCopies.size(); ++index) {
        const auto& copy = summary.productCopies[index];
        line(out, index == 0 ? "Product copies" : "",
            terminalSafe(copy.path) + " " + terminalSafe(copy.version) + " (" + terminalSafe(copy.build) + "), "
                + (copy.verified ? "verified " + terminalSafe(copy.checkedAt) : "not verified"));
    }
    line(out, "Operating system",
        value(summary.operatingSystem) + (summary.architecture ? ", " + terminalSafe(*summary.architecture) : ""));
    // Names are cut to 64 characters instead of the default 240, since many of them can share this
    // one line.
    std::string sources;
    for (const auto& source : summary.unavailableSources.value_or(std::vector<std::string>()))
        sources += (sources.empty() ? "" : ", ") + terminalSafe(source, 64);
    // The absent list has to be tested before the joined text: both cases leave the text empty,
    // but one means "unknown" and the other "none".
    line(out, "Sources unavailable", !summary.unavailableSources ? "unknown" : sources.empty() ? "none" : sources);
    if (const auto& coverage = summary.logCoverage)
        line(out, "Log coverage",
            std::to_string(coverage->logs) + " logs: " + std::to_string(coverage->observed) + " observed, "
                + std::to_string(coverage->noMatchingEvents) + " no matching events, "
                + std::to_string(coverage->unreadable) + " unreadable, " + std::to_string(coverage->tailLimitReached)
                + " reached the tail limit");
    else
        line(out, "Log coverage", "not recorded");
    line(out, "Saved prompts",
        std::string(summary.promptsRequested.value_or(false) ? "requested, " : "not requested, ")
            + (summary.promptRecords ? std::to_string(*summary.promptRecords) : "unknown")
            + " records: " + value(summary.promptStatus));
    findings(out, "Checks", inspection.checks, "passed");
    // Without an audit the line is left out altogether, so the report does not say "clean" about
    // something that was not examined.
    if (inspection.audit)
        findings(out, "Privacy audit", *inspection.audit, "clean");
    return out;
}

} // namespace OBXTextReport
