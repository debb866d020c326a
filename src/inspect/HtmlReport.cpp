// obx-inspect's HTML report: verdict, summary, timeline, waits, port owners and findings on one page.
#include "inspect/HtmlReport.hpp"

#include "core/collection/PackageLayout.hpp"
#include "inspect/HtmlText.hpp"
#include "inspect/MaskedValue.hpp"
#include "inspect/Timeline.hpp"
#include "inspect/TimelineSvg.hpp"

#include <openssl/evp.h>

#include <array>
#include <map>

namespace OBXHtmlReport {
namespace {

using OBXHtmlText::escape;

// Builds one self-contained HTML page from an inspection. The entry point constructs a Page, which
// works out the timeline and the masking allowances once, and its render method calls one method
// per section. The section methods return nothing and append to one shared buffer, so the order of
// the calls is the order on the page and each section must close the tags it opens. Package text
// that they write is escaped on the way in, and strings taken straight from records are masked
// before that.
constexpr std::size_t maximumTableRows = 1000;
// Applies to a whole findings section, whereas Findings caps each check separately: six checks
// with 100 listed findings each already exceed it.
constexpr std::size_t maximumFindingRows = 500;
// The latest markers get a table each, of their first waits.
constexpr std::size_t maximumMarkerTables = 40;
constexpr std::size_t maximumWaitsPerMarker = 50;

// These exact bytes are both hashed and written into the page, including the line break right
// after the opening delimiter. The section methods refer to the class names by literal, so a
// rename has to be made in both places. Dark mode only overrides variables; the owner colours o0
// to o5 are not among them and stay the same in both schemes.
constexpr std::string_view styleSheet = R"css(
:root { color-scheme: light dark; --bg: #fbfbfd; --fg: #1d1d1f; --muted: #6e6e73; --card: #ffffff;
  --line: #d2d2d7; --lane: #f2f2f5; --stream: #3478f6; --tool: #8e5bd9; --approval: #d98a0b;
  --open: #e5333a; --ok: #1f8f4e; --bad: #d12d33; --sample: #8e8e93; --collection: rgba(52,120,246,0.08);
  --o0: #2f9e8f; --o1: #c25e9a; --o2: #6c8f2f; --o3: #b36b2c; --o4: #4d6fb8; --o5: #8a6d3b; }
@media (prefers-color-scheme: dark) {
  :root { --bg: #161618; --fg: #ececf0; --muted: #9a9aa2; --card: #1f1f23; --line: #3a3a40; --lane: #26262b;
    --stream: #5a94ff; --tool: #ad85f0; --approval: #f0a830; --open: #ff5a5f; --ok: #3ecf7a; --bad: #ff5a5f;
    --sample: #8e8e93; --collection: rgba(90,148,255,0.12); } }
* { box-sizing: border-box; }
body { margin: 0; background: var(--bg); color: var(--fg);
  font: 14px/1.45 -apple-system, BlinkMacSystemFont, "Segoe UI", "Helvetica Neue", Arial, sans-serif; }
main { max-width: 1180px; margin: 0 auto; padding: 28px 24px 48px; }
header { display: flex; align-items: baseline; justify-content: space-between; gap: 16px; flex-wrap: wrap; }
h1 { font-size: 22px; margin: 0 0 4px; font-weight: 650; }
h2 { font-size: 16px; margin: 0 0 12px; font-weight: 650; }
h3 { font-size: 14px; margin: 14px 0 6px; font-weight: 650; }
.subtitle { color: var(--muted); margin: 0; word-break: break-all; }
.badge { display: inline-block; padding: 4px 12px; border-radius: 999px; font-weight: 600; color: #fff; }
.badge.passed { background: var(--ok); } .badge.failed { background: var(--bad); }
section { background: var(--card); border: 1px solid var(--line); border-radius: 12px; padding: 18px 20px;
  margin-top: 18px; overflow-x: auto; }
dl.summary { display: grid; grid-template-columns: max-content 1fr; gap: 6px 24px; margin: 0; }
dl.summary dt { color: var(--muted); } dl.summary dd { margin: 0; word-break: break-word; }
table + dl.summary, p + dl.summary { margin-top: 12px; }
table { border-collapse: collapse; width: 100%; font-variant-numeric: tabular-nums; }
th, td { text-align: left; padding: 5px 10px 5px 0; border-bottom: 1px solid var(--line); vertical-align: top;
  word-break: break-word; }
th { color: var(--muted); font-weight: 600; }
.muted { color: var(--muted); } .good { color: var(--ok); } .bad { color: var(--bad); }
code { font: 12px/1.4 ui-monospace, SFMono-Regular, Menlo, Consolas, monospace; }
figure.timeline { margin: 0 0 14px; } figure.timeline svg { min-width: 820px; } figcaption { color: var(--muted); font-size: 12px; margin-top: 4px; }
svg text { fill: var(--fg); font-size: 11px; } svg .tick { fill: var(--muted); }
svg .grid { stroke: var(--line); stroke-width: 1; } svg .lane { fill: var(--lane); }
svg .sample { stroke: var(--sample); stroke-width: 1.5; } svg .collection { fill: var(--collection); }
svg .wait.stream { fill: var(--stream); } svg .wait.tool { fill: var(--tool); }
svg .wait.approval { fill: var(--approval); } svg .wait { opacity: 0.75; }
svg .wait.open-at-marker { opacity: 1; stroke: var(--open); stroke-width: 2; }
svg .idle { stroke: var(--open); stroke-width: 1.5; stroke-dasharray: 4 3; }
svg .last-activity { fill: var(--card); stroke: var(--open); stroke-width: 2; }
svg .marker line { stroke: var(--open); stroke-width: 2; } svg .marker text { fill: var(--open); font-weight: 700; }
svg .port.owner-none { fill: var(--lane); } svg .port.owner-0 { fill: var(--o0); } svg .port.owner-1 { fill: var(--o1); }
svg .port.owner-2 { fill: var(--o2); } svg .port.owner-3 { fill: var(--o3); } svg .port.owner-4 { fill: var(--o4); }
svg .port.owner-5 { fill: var(--o5); }
.legend { display: flex; gap: 16px; flex-wrap: wrap; color: var(--muted); font-size: 12px; margin: 6px 0 10px; }
.swatch { display: inline-block; width: 12px; height: 10px; border-radius: 2px; margin-right: 5px; vertical-align: -1px; }
.swatch.stream { background: var(--stream); } .swatch.tool { background: var(--tool); }
.swatch.approval { background: var(--approval); } .swatch.open { background: var(--card); border: 2px solid var(--open); }
.swatch.marker { background: var(--open); width: 3px; }
table.waits th, table.waits td { white-space: nowrap; word-break: normal; }
tr.open-at-marker td:first-child { border-left: 3px solid var(--open); padding-left: 8px; }
)css";

// Gives the Base64 of the sheet's SHA-256 digest, the form that a Content-Security-Policy hash
// source takes. Computing it on each run means that an edit to the sheet needs no stored hash to
// be updated with it.
std::string styleHash()
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest {};
    unsigned int length = 0;
    EVP_Digest(styleSheet.data(), styleSheet.size(), digest.data(), &length, EVP_sha256(), nullptr);
    // Base64 writes 4 characters for every 3 bytes begun, and EVP_EncodeBlock adds a terminating
    // zero. With EVP_MAX_MD_SIZE at 64 this is 4 * 22 + 1 = 89 bytes; the 32-byte digest used here
    // fills 44 of them plus the zero.
    std::array<unsigned char, 4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1> encoded {};
    const int written = EVP_EncodeBlock(encoded.data(), digest.data(), static_cast<int>(length));
    // The length returned by the encoder leaves out the terminating zero, so none ends up inside
    // the policy text.
    return std::string(reinterpret_cast<const char*>(encoded.data()), static_cast<std::size_t>(written));
}

// Only an absent value turns into "unknown"; a present but empty string is passed on as it is.
std::string orUnknown(const std::optional<std::string>& value)
{
    return value ? *value : "unknown";
}

// Makes one table cell from one key of a record. A missing key still yields a cell, an empty one,
// because leaving it out would shift the rest of the row under the wrong headings.
std::string cell(const Json& record, const char* key, const AuditAllowances& allowed)
{
    const auto found = record.find(key);
    if (found == record.end())
        return "<td></td>";
    // Masking comes before escaping so that it works on the text as recorded; the other way round
    // it would see HTML entities in place of characters such as quotes and ampersands.
    if (found->is_string())
        return "<td>" + escape(OBXMaskedValue::shown(found->get_ref<const std::string&>(), allowed)) + "</td>";
    // Numbers and booleans carry no free text, so they skip the masking and are printed in their
    // JSON form, such as 429 or true.
    if (found->is_number() || found->is_boolean())
        return "<td>" + escape(found->dump()) + "</td>";
    // Null, arrays and objects end up here. The muted mark tells the reader that the key is
    // present but its value is not shown, unlike the empty cell of a missing key.
    return "<td class=\"muted\">…</td>";
}

// One report in the making. The inspection is held by reference and must outlive the page, while
// the timeline and the allowances are computed in the constructor and owned, so that the sections
// share one result.
class Page {
public:
    explicit Page(const Inspection& inspection)
        : inspection_(inspection)
        , summary_(inspection.summary)
        , timeline_(OBXTimeline::build(inspection.contents))
        , allowed_(OBXMaskedValue::allowances(inspection.contents))
    { }

    std::string render()
    {
        // The policy blocks every load and admits a single inline style element by its hash. It
        // has to stand before that element, since a policy given in a meta tag governs only what
        // follows it. The sheet goes in unescaped and with nothing around it: one extra space
        // would change the hash and the browser would drop all styling. A hash does not cover
        // style attributes, so the sections must style through classes.
        out_ = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
               "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'sha256-"
            + styleHash()
            + "'; img-src 'none'; base-uri 'none'; form-action 'none'\">"
              "<meta name=\"referrer\" content=\"no-referrer\">"
              "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
              "<title>"
            + escape("Diagnostic package " + inspection_.packageName) + "</title><style>" + std::string(styleSheet)
            + "</style></head><body><main>";
        header();
        verdict();
        summary();
        findings("checks", "Checks", inspection_.checks, "All checks passed.");
        // An audit is optional. Without one the section is left out altogether, because an empty
        // section would claim that the audit had found nothing.
        if (inspection_.audit)
            findings("audit", "Privacy audit", *inspection_.audit, "The audit found nothing private.");
        timeline();
        openWaits();
        portOwnership();
        coverage();
        usage();
        launches();
        unavailable();
        out_ += "</main></body></html>\n";
        // A member is not moved on return by itself, hence the explicit move, which avoids copying
        // the whole page. The buffer is left in an unspecified state, and the assignment at the
        // top of this method replaces it if render is called again.
        return std::move(out_);
    }

private:
    void header()
    {
        // The badge follows the inspection's own passed() and is not derived from the sections
        // below. Each of the two literals finishes the class attribute and supplies the label, so
        // the colour and the word cannot disagree.
        const bool passed = inspection_.passed();
        out_ += "<header><div><h1>Corvantide diagnostic package</h1><p class=\"subtitle\">"
            + escape(inspection_.packageName) + "</p></div><span id=\"result\" class=\"badge "
            + (passed ? "passed\">Passed" : "failed\">Failed") + "</span></header>";
    }

    // What support reads first, as the text and JSON summaries open with it.
    void verdict()
    {
        const StallVerdict& verdict = inspection_.verdict;
        out_ += "<section id=\"verdict\"><h2>Stall verdict</h2>";
        if (verdict.markers.empty())
            out_ += "<p class=\"muted\">No stall was marked.</p>";
        if (verdict.unlistedMarkers > 0)
            out_ += "<p class=\"muted\">The " + std::to_string(verdict.unlistedMarkers)
                + " earliest markers are not listed.</p>";
        // Numbering starts at 1 with the first marker listed, however many earlier ones were left
        // out. The headings in openWaits count differently, by position among all the timeline's
        // markers.
        for (std::size_t index = 0; index < verdict.markers.size(); ++index)
            verdictMarker(verdict.markers[index], index + 1);
        out_ += "<dl class=\"summary\">";
        row("lifecycle-limit", "Lifecycle limit",
            std::string(OBXStallVerdict::lifecycleLimitText(verdict.lifecycleLimitReached)));
        row("stall-summary", "Stall summary", std::string(OBXStallVerdict::agreementText(verdict.agreement)));
        out_ += "</dl></section>";
    }

    // Lays out waits whose texts and quiet times the verdict has already worked out; openWaits, by
    // contrast, derives its rows from the timeline.
    void verdictMarker(const StallVerdict::Marker& marker, std::size_t number)
    {
        out_ += "<h3>" + escape("Stall marked at " + marker.utc) + " <span class=\"muted\">"
            + escape("(local " + marker.local.value_or("time unknown") + ")") + "</span></h3>";
        if (marker.waits.empty()) {
            // An empty list can mean that the lifecycle events showed nothing open, or that there
            // was no evidence to judge by. The second case gets its own sentence and the bad
            // style, so that it is not read as good news.
            const bool evidence = inspection_.verdict.lifecycleEvidence;
            out_ += std::string(evidence ? "<p class=\"muted\">" : "<p class=\"bad\">")
                + escape(evidence ? OBXStallVerdict::noOpenWait : OBXStallVerdict::noLifecycleEvidence) + "</p>";
            return;
        }
        out_ += "<table class=\"waits\" id=\"verdict-marker-" + std::to_string(number)
            + "\"><thead><tr><th>Open</th><th>Session</th><th>Request</th><th>Started</th><th>Last activity</th>"
              "<th>Quiet</th></tr></thead><tbody>";
        for (const auto& wait : marker.waits)
            out_ += "<tr class=\"open-at-marker\"><td>" + escape(wait.kind) + "</td><td><code>" + escape(wait.session)
                + "</code></td><td><code>" + escape(wait.request) + "</code></td><td>" + escape(wait.startedAt)
                + "</td><td>" + escape(wait.lastActivityAt.value_or("none seen")) + "</td><td>"
                + escape(OBXStallVerdict::quietText(wait.quietSeconds)) + "</td></tr>";
        out_ += "</tbody></table>";
        // The list was shortened before it reached this page, and the marker carries the number
        // left out, so no limit is applied here.
        if (marker.unlistedWaits > 0)
            out_ += "<p class=\"muted\">and " + std::to_string(marker.unlistedWaits) + " more open waits</p>";
    }

    // Name and value are escaped here, so callers pass plain text; escaping beforehand would show
    // entities to the reader. The id is written as it stands and must be a literal fit for an
    // attribute. Call it only while a summary list is open.
    void row(std::string_view id, std::string_view name, const std::string& value)
    {
        out_ += "<dt>" + escape(name) + "</dt><dd id=\"summary-" + std::string(id) + "\">" + escape(value) + "</dd>";
    }

    void summary()
    {
        out_ += "<section id=\"summary\"><h2>Summary</h2><dl class=\"summary\">";
        row("collector", "Collector",
            orUnknown(summary_.collectorVersion) + " (build " + orUnknown(summary_.collectorBuild) + ")");
        row("collection-id", "Collection ID", orUnknown(summary_.collectionID));
        row("started", "Started", orUnknown(summary_.startedAt));
        row("ended", "Ended", orUnknown(summary_.endedAt));
        // The offset is added in brackets only when it was recorded, so a zone without one stands
        // alone and an offset without a zone follows "unknown".
        row("time-zone", "Time zone",
            orUnknown(summary_.timeZone)
                + (summary_.utcOffsetSeconds ? " (" + OBXPackageSummary::utcOffsetText(*summary_.utcOffsetSeconds) + ")"
                                             : ""));
        row("samples", "Samples", summary_.samples ? std::to_string(*summary_.samples) : "unknown");
        row("stalls", "Marked stalls", std::to_string(summary_.markedStalls));
        std::string copies;
        // The text gathered so far decides the separator: the first copy gets none and each later
        // one is preceded by a semicolon.
        for (const auto& copy : summary_.productCopies)
            copies += (copies.empty() ? "" : "; ") + copy.path + " " + copy.version + " (" + copy.build + "), "
                + (copy.verified ? "verified" : "not verified");
        row("product-copies", "Product copies", copies.empty() ? "none recorded" : copies);
        row("operating-system", "Operating system",
            orUnknown(summary_.operatingSystem) + (summary_.architecture ? ", " + *summary_.architecture : ""));
        std::string sources;
        // An absent list is replaced by an empty one just for this loop, and that temporary lives
        // until the loop ends. The row below tests the optional again, because an empty text alone
        // could not tell "unknown" from "none".
        for (const auto& source : summary_.unavailableSources.value_or(std::vector<std::string>()))
            sources += (sources.empty() ? "" : ", ") + source;
        row("unavailable", "Sources unavailable",
            !summary_.unavailableSources ? "unknown"
                : sources.empty()        ? "none"
                                         : sources);
        // The row appears in either case, so that a package without coverage data says so instead
        // of silently lacking the line.
        if (const auto& coverage = summary_.logCoverage)
            row("log-coverage", "Log coverage",
                std::to_string(coverage->logs) + " logs: " + std::to_string(coverage->observed) + " observed, "
                    + std::to_string(coverage->noMatchingEvents) + " no matching events, "
                    + std::to_string(coverage->unreadable) + " unreadable; "
                    + std::to_string(coverage->tailLimitReached) + " reached the tail limit");
        else
            row("log-coverage", "Log coverage", "not recorded");
        // The two absences read differently: a missing request flag counts as not requested, while
        // a missing number of records is given as unknown. The status text, if there is one,
        // closes the line.
        std::string prompts = summary_.promptsRequested.value_or(false) ? "requested, " : "not requested, ";
        prompts += (summary_.promptRecords ? std::to_string(*summary_.promptRecords) : "unknown") + " records. "
            + summary_.promptStatus.value_or("");
        row("saved-prompts", "Saved prompts", prompts);
        // Uses total() and not size(), so findings past the cap count too: a check that made 130
        // findings lists 100 and adds 130 here. Audit findings are not part of this row.
        row("checks", "Check result",
            inspection_.checks.empty() ? "passed"
                                       : "failed with " + std::to_string(inspection_.checks.total()) + " findings");
        out_ += "</dl></section>";
    }

    // Shared by the checks and the audit. The id goes into the markup unescaped, so it must be a
    // literal, while the title and the all-clear sentence are escaped here.
    void findings(std::string_view id, std::string_view title, const Findings& list, std::string_view clean)
    {
        out_ += "<section id=\"" + std::string(id) + "\"><h2>" + escape(title) + "</h2>";
        // Looking at the listed findings is enough for the all-clear: the first finding of a check
        // is listed before any of its findings can be merely counted.
        if (list.empty()) {
            out_ += "<p class=\"good\">" + escape(clean) + "</p></section>";
            return;
        }
        out_ += "<p class=\"bad\">";
        // These figures include the unlisted findings and can therefore add up to more than the
        // rows below. The map yields the checks in the order of their names.
        for (const auto& [check, count] : list.countsByCheck())
            out_ += "<code>" + escape(check) + "</code> × " + std::to_string(count) + " &nbsp; ";
        out_ += "</p><table><thead><tr><th>Finding</th><th>File</th><th>Line</th><th>Key path</th><th>Detail</th></tr>"
                "</thead><tbody>";
        for (std::size_t index = 0; index < list.size() && index < maximumFindingRows; ++index) {
            const auto& finding = list[index];
            out_ += "<tr><td><code>" + escape(finding.check) + "</code></td><td>" + escape(finding.file) + "</td><td>"
                + (finding.line ? std::to_string(*finding.line) : "") + "</td><td><code>" + escape(finding.keyPath)
                + "</code></td><td>" + escape(finding.detail) + "</td></tr>";
        }
        out_ += "</tbody></table>";
        // Rows can be missing because of the cap per check or the limit of this page, and the
        // sentence covers both. With 720 found and 600 listed, 500 rows appear and 720 - 500 = 220
        // are reported; with 130 found and 100 listed, it is 30.
        if (list.total() > maximumFindingRows || list.total() > list.size())
            out_ += "<p class=\"muted\">" + std::to_string(list.total() - std::min(list.size(), maximumFindingRows))
                + " more findings are counted above but not listed.</p>";
        out_ += "</section>";
    }

    void timeline()
    {
        out_ += "<section id=\"timeline\"><h2>Timeline</h2>";
        const auto span = timeline_.span();
        // The early return closes the section itself. It also guards the use of both ends of the
        // span in the last drawing.
        if (!span) {
            out_ += "<p class=\"muted\">The package holds nothing with a time.</p></section>";
            return;
        }
        out_ += "<div class=\"legend\"><span><span class=\"swatch stream\"></span>model stream</span>"
                "<span><span class=\"swatch tool\"></span>tool run</span>"
                "<span><span class=\"swatch approval\"></span>approval</span>"
                "<span><span class=\"swatch open\"></span>open at a stall marker</span>"
                "<span><span class=\"swatch marker\"></span>stall marker</span></div>";
        // The close-up needs both ends of the collection and is skipped if either is unknown; the
        // drawing of the whole span follows regardless.
        if (timeline_.collectionStart && timeline_.collectionEnd) {
            // For a collection from 10:00:00 to 10:02:00 the window runs from 09:55:00 to
            // 10:02:30.
            const auto from = *timeline_.collectionStart - std::chrono::minutes(5);
            const auto to = *timeline_.collectionEnd + std::chrono::seconds(30);
            out_ += OBXTimelineSvg::render(timeline_, from, to, "The collection and the five minutes before it (UTC).");
        }
        out_ += OBXTimelineSvg::render(timeline_, span->first, span->second,
            "Everything the package records, from its first to its last event (UTC); the collection is shaded.");
        out_ += "</section>";
    }

    // Works out from the timeline which waits were open at each marker, and consults the verdict
    // only to explain a marker that has none.
    void openWaits()
    {
        if (timeline_.markers.empty())
            return;
        out_ += "<section id=\"open-waits\"><h2>Waits open at each stall marker</h2>";
        const std::size_t count = timeline_.markers.size();
        // Skips from the front so that the latest markers remain. With 45 markers, first is 5, and
        // the headings run from Stall 6 to Stall 45, keeping each marker's number in the full
        // list.
        const std::size_t first = count > maximumMarkerTables ? count - maximumMarkerTables : 0;
        if (first > 0)
            out_ += "<p class=\"muted\">The " + std::to_string(first) + " earliest markers are not listed.</p>";
        for (std::size_t index = first; index < count; ++index) {
            const auto& marker = timeline_.markers[index];
            out_ += "<h3>" + escape("Stall " + std::to_string(index + 1) + " at " + marker.text) + "</h3>";
            std::string rows;
            std::size_t open = 0;
            for (const auto& wait : timeline_.waits) {
                // The order of the two tests matters: a wait that was not open is passed over
                // before the increment, so the counter covers open waits alone. It keeps rising
                // past the limit because the closing sentence needs the full number: 63 open waits
                // give 50 rows and 13 reported as further.
                if (!wait.openAt(marker.at) || ++open > maximumWaitsPerMarker)
                    continue;
                const auto last = wait.lastActivityBefore(marker.at);
                // A wait without earlier activity is measured from its start, though its activity
                // column says "none seen". The cast drops the fraction, so 12.9 seconds of quiet
                // reads as 12 s.
                const auto idle
                    = std::chrono::duration_cast<std::chrono::seconds>(marker.at - last.value_or(wait.start));
                // Identifiers are cut to their first 12 characters, and shorter ones pass
                // unchanged. The cut comes before the escaping, as cutting afterwards could split
                // an entity in two.
                rows += "<tr class=\"open-at-marker\"><td>" + escape(wait.kind) + "</td><td><code>"
                    + escape(wait.session.substr(0, 12)) + "</code></td><td><code>"
                    + escape(wait.correlation.substr(0, 12)) + "</code></td><td>"
                    + escape(OBXTimeText::iso8601Milliseconds(wait.start)) + "</td><td>"
                    + (last ? escape(OBXTimeText::iso8601Milliseconds(*last)) : "none seen") + "</td><td>"
                    + std::to_string(idle.count()) + " s</td></tr>";
            }
            // The first open wait produces a row, so empty rows mean that none was found. Missing
            // evidence is tested first; otherwise a lack of data would be reported as a lack of
            // waits.
            if (rows.empty() && !inspection_.verdict.lifecycleEvidence) {
                out_ += "<p class=\"bad\">No lifecycle evidence: the lifecycle sources were unavailable.</p>";
                continue;
            }
            if (rows.empty()) {
                out_ += "<p class=\"muted\">No wait was open at this marker in the retained events.</p>";
                continue;
            }
            out_ += "<table class=\"waits\" id=\"marker-" + std::to_string(index + 1)
                + "-waits\"><thead><tr><th>Kind</th><th>Session</th><th>Request</th><th>Started</th>"
                  "<th>Last activity</th><th>Quiet before the marker</th></tr></thead><tbody>"
                + rows + "</tbody></table>";
            if (open > maximumWaitsPerMarker)
                out_ += "<p class=\"muted\">" + std::to_string(open - maximumWaitsPerMarker)
                    + " further open waits are not listed.</p>";
        }
        out_ += "</section>";
    }

    void portOwnership()
    {
        out_ += "<section id=\"port-ownership\"><h2>Proxy port ownership</h2>";
        // Without a known port there is nothing to relate the owners to, so the section ends here,
        // and the port can be dereferenced below.
        if (!timeline_.proxyPort) {
            out_ += "<p class=\"muted\">The package names no proxy port.</p></section>";
            return;
        }
        out_ += "<p>Port " + std::to_string(*timeline_.proxyPort)
            + "</p><table><thead><tr><th>From</th>"
              "<th>Listening</th></tr></thead><tbody>";
        const auto& owners = timeline_.portOwners;
        // This list keeps its beginning, where the marker and record tables keep their end, which
        // is why the note after it speaks of later changes.
        for (std::size_t index = 0; index < owners.size() && index < maximumTableRows; ++index) {
            const auto& owner = owners[index];
            // Times are floored to whole seconds, so 10:00:00.900 is shown as 10:00:00. An empty
            // owner stands for a stretch in which nothing was listening.
            out_ += "<tr><td>" + escape(OBXTimeText::iso8601(std::chrono::floor<std::chrono::seconds>(owner.from)))
                + "</td><td>" + escape(owner.owner.empty() ? "nothing" : owner.owner) + "</td></tr>";
        }
        out_ += "</tbody></table>";
        if (owners.size() > maximumTableRows)
            out_ += "<p class=\"muted\">" + std::to_string(owners.size() - maximumTableRows)
                + " later changes of owner are not shown.</p>";
        out_ += "</section>";
    }

    // Draws records in the order given, one column per pair of record key and heading. Headings
    // and cells both come from that one list, so they stay aligned. Values go through cell, which
    // does the masking and escaping.
    void table(std::string_view id, std::string_view title, const std::vector<JsonRecord>& records,
        std::initializer_list<std::pair<const char*, const char*>> columns)
    {
        out_ += "<section id=\"" + std::string(id) + "\"><h2>" + escape(title) + "</h2>";
        if (records.empty()) {
            out_ += "<p class=\"muted\">None recorded.</p></section>";
            return;
        }
        out_ += "<table><thead><tr>";
        for (const auto& [key, heading] : columns)
            out_ += "<th>" + escape(heading) + "</th>";
        out_ += "</tr></thead><tbody>";
        // Keeps the end of the list: of 1200 records the first 200 are skipped and indexes 200 to
        // 1199 are drawn. The note below calls the skipped rows the oldest, so callers should pass
        // records from oldest to newest.
        const std::size_t first = records.size() > maximumTableRows ? records.size() - maximumTableRows : 0;
        for (std::size_t index = first; index < records.size(); ++index) {
            out_ += "<tr>";
            for (const auto& [key, heading] : columns)
                out_ += cell(records[index].value, key, allowed_.view());
            out_ += "</tr>";
        }
        out_ += "</tbody></table>";
        if (first > 0)
            out_ += "<p class=\"muted\">The " + std::to_string(first) + " oldest rows are not shown.</p>";
        out_ += "</section>";
    }

    void coverage()
    {
        // Repackages the entries of one document as records, so that the shared table can draw
        // them. A missing document, a missing key or a value that is not an array leaves this
        // empty, and the table then says that nothing was recorded. Entries that are not objects
        // are dropped, as they have no keys to look up.
        std::vector<JsonRecord> logs;
        if (const Json* document = inspection_.contents.document(OBXPackageLayout::logCoverage))
            if (const auto found = document->find("logs"); found != document->end() && found->is_array())
                for (const auto& log : *found)
                    if (log.is_object())
                        logs.push_back({ 0, log });
        table("log-coverage", "Log coverage", logs,
            { { "source", "Events file" }, { "status", "Status" }, { "eventCount", "Events" },
                { "tailLimitReached", "Tail limit reached" } });
    }

    void usage()
    {
        // Only the keys named here reach the page; whatever else a metadata record holds stays
        // out. Adding a pair therefore widens what the report discloses, with masking applied to
        // strings alone.
        table("usage", "Usage rows", inspection_.contents.records(OBXPackageLayout::sessionMetadata),
            { { "timestamp", "Time" }, { "model", "Model" }, { "provider", "Provider" },
                { "promptTokens", "Prompt tokens" }, { "completionTokens", "Completion tokens" },
                { "durationSeconds", "Seconds" }, { "streamOutcome", "Outcome" }, { "statusCode", "Status" } });
    }

    void launches()
    {
        // As with the usage rows, the pairs decide which parts of a launch record are shown, and
        // in which order.
        table("launches", "Agent launches", inspection_.contents.records(OBXPackageLayout::agentLaunches),
            { { "loggedTime", "Time" }, { "event", "Event" }, { "port", "Port" } });
    }

    void unavailable()
    {
        out_ += "<section id=\"unavailable\"><h2>Sources unavailable</h2>";
        // Absent and empty are different answers: without a list nothing is known about the
        // sources, and an empty one means that none was missing. Testing for absence first also
        // makes the dereferences below valid.
        if (!summary_.unavailableSources) {
            out_ += "<p class=\"bad\">Unknown: the manifest that lists them could not be read.</p></section>";
            return;
        }
        if (summary_.unavailableSources->empty()) {
            out_ += "<p class=\"muted\">Every source was read in the last sample.</p></section>";
            return;
        }
        out_ += "<ul>";
        for (const auto& source : *summary_.unavailableSources)
            out_ += "<li><code>" + escape(source) + "</code></li>";
        out_ += "</ul></section>";
    }

    // Refers to the caller's object, as does the summary below, which is a part of it; neither is
    // copied.
    const Inspection& inspection_;
    const PackageSummary& summary_;
    TimelineModel timeline_;
    // Owns what the table cells receive as a view. AuditAllowances holds string views, so this has
    // to stay alive for as long as tables are being drawn.
    OBXMaskedValue::PackageAllowances allowed_;
    std::string out_;
};

} // namespace

// The temporary Page lives until the return expression is complete, well within the life of the
// inspection it refers to. The string handed back owns its text and keeps no link to either.
std::string render(const Inspection& inspection)
{
    return Page(inspection).render();
}

} // namespace OBXHtmlReport
