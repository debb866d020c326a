// Tests of obx-inspect on hostile packages: broken archives, huge contents, damaged manifests, stray text.
#include "FindingText.hpp"
#include "ZipBuilder.hpp"
#include "core/support/Json.hpp"
#include "inspect/HtmlReport.hpp"
#include "inspect/Inspection.hpp"
#include "inspect/JsonReport.hpp"
#include "inspect/PackageArchive.hpp"
#include "inspect/TextReport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

const std::string folder = "Corvantide-OBX-6F1C2A4B-9D3E-4F5A-8B7C-1D2E3F4A5B6C/";

bool hasFinding(const Inspection& inspection, std::string_view check)
{
    return std::any_of(inspection.checks.begin(), inspection.checks.end(),
        [&](const Finding& finding) { return finding.check == check; });
}

struct HostileCase {
    const char* name;
    std::function<std::string()> archive;
    const char* finding;
    ReadBudget budget = {};
};

class HostilePackage : public testing::TestWithParam<HostileCase> { };

// Each case must end with its named finding, exit status 1, and reports that can be written.
TEST_P(HostilePackage, GivesItsNamedFinding)
{
    const auto& hostile = GetParam();
    const Inspection inspection
        = OBXInspection::inspectBytes("hostile.cvdiag", hostile.archive(), AuditRequest::run, hostile.budget);
    EXPECT_TRUE(hasFinding(inspection, hostile.finding)) << describe(inspection.checks);
    EXPECT_FALSE(inspection.passed());
    const std::string text = OBXTextReport::render(inspection);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\x1b'), 0);
    EXPECT_EQ(OBXHtmlReport::render(inspection).find("<script"), std::string::npos);
}

std::string manifestOnly(std::string_view extraName, std::string_view extraContent)
{
    return ZipBuilder()
        .add(folder, "", ZipBuilder::Kind::directory)
        .add(folder + "manifest.json", "{}")
        .add(std::string(extraName), std::string(extraContent))
        .bytes();
}

std::string withFile(std::string_view name, std::string content)
{
    return ZipBuilder().add(folder + std::string(name), std::move(content)).bytes();
}

// An entry whose name gets `patch` in place of "XX" in the chosen headers after libzip wrote it.
std::string patchedName(std::string_view patch, ZipPatch::Headers headers)
{
    auto bytes = manifestOnly(folder + "XX.json", "{}");
    ZipPatch::renameEntries(bytes, "XX", patch, headers);
    return bytes;
}

std::string deepJson(std::size_t depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

INSTANTIATE_TEST_SUITE_P(Archives, HostilePackage,
    testing::Values(HostileCase { "climbing_name", [] { return manifestOnly(folder + "../../etc/passwd", "x"); },
                        "entry-name-unsafe" },
        HostileCase { "absolute_name", [] { return manifestOnly("/etc/cron.d/x", "x"); }, "entry-name-unsafe" },
        HostileCase { "backslash_name", [] { return manifestOnly(folder + "..\\..\\x", "x"); }, "entry-name-unsafe" },
        HostileCase {
            "escape_in_name", [] { return patchedName("\x1b[", ZipPatch::Headers::both); }, "entry-name-unsafe" },
        HostileCase { "escape_in_central_name", [] { return patchedName("\x1b[", ZipPatch::Headers::central); },
            "entry-name-unsafe" },
        HostileCase { "escape_in_local_name", [] { return patchedName("\x1b[", ZipPatch::Headers::local); },
            "archive-inconsistent" },
        // Not UTF-8, so read as code page 437, where the control bytes stand for symbols.
        HostileCase { "escape_in_cp437_name", [] { return patchedName("\x1b\x80", ZipPatch::Headers::both); },
            "entry-name-unsafe" },
        HostileCase { "symbolic_link",
            [] { return ZipBuilder().add(folder + "system.json", "/etc/passwd", ZipBuilder::Kind::symlink).bytes(); },
            "entry-link" },
        HostileCase { "duplicate_names",
            [] {
                auto bytes = ZipBuilder().add(folder + "route.json", "{}").add(folder + "routf.json", "{}").bytes();
                // Rename the second entry to the first one's name in both of its headers.
                for (auto at = bytes.find("routf.json"); at != std::string::npos; at = bytes.find("routf.json"))
                    bytes[at + 4] = 'e';
                return bytes;
            },
            "entry-duplicate" },
        HostileCase { "outside_folder", [] { return manifestOnly("stray.json", "{}"); }, "entry-outside-folder" },
        HostileCase {
            "two_folders", [] { return manifestOnly("Corvantide-OBX-OTHER/x.json", "{}"); }, "top-level-folder" },
        HostileCase { "nested_folder", [] { return manifestOnly(folder + "sub/x.json", "{}"); }, "nested-entry" },
        HostileCase { "encrypted_entry",
            [] { return ZipBuilder().addEncrypted(folder + "manifest.json", "{}").bytes(); }, "entry-encrypted" },
        HostileCase { "unsupported_method",
            [] {
                auto bytes = withFile("manifest.json", "{}");
                ZipPatch::setCompressionMethod(bytes, 97);
                return bytes;
            },
            "entry-unsupported" },
        HostileCase { "entry_longer_than_declared",
            [] {
                auto bytes = withFile("manifest.json", std::string(4096, ' ') + "{}");
                ZipPatch::setUncompressedSize(bytes, 10);
                return bytes;
            },
            "entry-size-mismatch" },
        // 64 MiB of zeros deflate to about 64 KB; the entry budget here is 1 MiB.
        HostileCase { "zip_bomb_entry", [] { return withFile("system.json", std::string(64 << 20, '\0')); },
            "entry-too-large", ReadBudget { .entryBytes = 1 << 20 } },
        HostileCase { "zip_bomb_total",
            [] {
                ZipBuilder builder;
                for (int index = 0; index < 8; ++index)
                    builder.add(
                        folder + "source-" + std::to_string(index + 2) + "-events.jsonl", std::string(1 << 20, '\n'));
                return builder.bytes();
            },
            "archive-budget-exceeded", ReadBudget { .totalBytes = 4 << 20 } },
        HostileCase { "truncated_archive",
            [] {
                const auto whole = manifestOnly(folder + "system.json", std::string(4096, 'x'));
                return whole.substr(0, whole.size() / 2);
            },
            "archive-unreadable" },
        HostileCase { "not_an_archive", [] { return std::string("PK\x05\x06 not really", 16); }, "archive-unreadable" },
        HostileCase { "empty_archive", [] { return ZipBuilder().bytes(); }, "top-level-folder" },
        HostileCase { "hundred_megabyte_line",
            [] {
                return withFile(
                    "collection-timeline.jsonl", "{\"observedAt\":\"" + std::string(100 << 20, 'a') + "\"}\n");
            },
            "json-too-large" },
        HostileCase { "nested_hundred_thousand_deep", [] { return withFile("system.json", deepJson(100'000)); },
            "json-too-deep" },
        HostileCase { "nested_in_a_line",
            [] { return withFile("agent-lifecycle.jsonl", "{\"a\":" + deepJson(100'000) + "}\n"); }, "json-too-deep" },
        HostileCase {
            "invalid_utf8", [] { return withFile("route.json", "{\"model\":\"\xC3\x28\xFF\"}"); }, "invalid-utf8" },
        HostileCase { "unknown_file", [] { return manifestOnly(folder + "notes.txt", "hello"); }, "unexpected-file" },
        HostileCase { "not_json", [] { return withFile("listeners.json", "{\"commandStatus\":"); }, "json-invalid" },
        // A second manifest.json that only a reader walking local headers sees.
        HostileCase { "hidden_local_header",
            [] {
                const auto hidden = ZipBuilder().add(folder + "manifest.json", "{\"samples\":9}").bytes();
                const auto shown = withFile("manifest.json", "{}");
                return hidden.substr(0, hidden.find(std::string_view("PK\x01\x02", 4))) + shown;
            },
            "hidden-local-header" },
        HostileCase { "line_not_an_object", [] { return withFile("agent-launches.jsonl", "[1,2]\n"); }, "wrong-type" }),
    [](const testing::TestParamInfo<HostileCase>& parameter) { return std::string(parameter.param.name); });

// An 8 KB archive of a million "{}" lines: six million findings, of which each check lists only
// its first ones and counts the rest, in every report.
TEST(HostilePackageBounds, FindingsOfEachCheckAreListedUpToTheirCapAndCounted)
{
    std::string lines;
    for (int line = 0; line < 1'000'000; ++line)
        lines += "{}\n";
    const Inspection inspection
        = OBXInspection::inspectBytes("hostile.cvdiag", withFile("agent-lifecycle.jsonl", lines), AuditRequest::run);
    const auto counts = inspection.checks.countsByCheck();
    EXPECT_EQ(counts.at("missing-key"), 6'000'000u);
    EXPECT_LE(inspection.checks.size(), 20 * Findings::listedPerCheck);
    const Json json = Json::parse(OBXJsonReport::render(inspection));
    EXPECT_EQ(json["checks"]["counts"]["missing-key"], 6'000'000);
    EXPECT_LE(json["checks"]["findings"].size(), 20 * Findings::listedPerCheck);
    EXPECT_NE(OBXTextReport::render(inspection).find("  missing-key (6000000)\n"), std::string::npos);
    EXPECT_NE(OBXHtmlReport::render(inspection).find("counted above but not listed"), std::string::npos);
}

std::string lifecycleLine(std::string_view event, std::string_view time, int request)
{
    return OBXJson::compact(Json { { "schemaVersion", 1 }, { "classification", "agent_lifecycle" }, { "event", event },
               { "loggedTime", time }, { "sessionID", std::string(64, 'a') },
               { "correlationID", std::to_string(request) } })
        + "\n";
}

// Ten thousand years of collection, and 2,000 markers with 2,000 waits open at each: every
// drawing and table stays small and says what it left out.
TEST(HostilePackageBounds, DrawingsAndTablesStayBoundedAndCountWhatTheyLeaveOut)
{
    const std::string manifest
        = OBXJson::compact(Json { { "startedAt", "0000-01-01T00:00:00Z" }, { "endedAt", "9999-12-31T23:59:59Z" } });
    const Inspection ages = OBXInspection::inspectBytes(
        "hostile.cvdiag", ZipBuilder().add(folder + "manifest.json", manifest).bytes(), AuditRequest::skip);
    const std::string agesHtml = OBXHtmlReport::render(ages);
    EXPECT_LT(agesHtml.size(), 200'000u);
    std::size_t ticks = 0;
    for (auto at = agesHtml.find("class=\"tick\""); at != std::string::npos;
         at = agesHtml.find("class=\"tick\"", at + 1))
        ++ticks;
    EXPECT_GT(ticks, 2u);
    EXPECT_LE(ticks, 2u * 10);

    std::string timeline;
    for (int marker = 0; marker < 2000; ++marker)
        timeline += OBXJson::compact(Json { { "event", "user_marked_stop" },
                        { "observedAt",
                            "2026-03-01T12:" + std::to_string(10 + marker / 60 % 50) + ":"
                                + std::to_string(10 + marker % 50) + "Z" },
                        { "utcOffsetSeconds", 0 } })
            + "\n";
    std::string lifecycle;
    for (int request = 0; request < 2000; ++request)
        lifecycle += lifecycleLine("stream_started", "2026-03-01T12:00:00Z", request);
    const Inspection crowded = OBXInspection::inspectBytes("hostile.cvdiag",
        ZipBuilder()
            .add(folder + "collection-timeline.jsonl", timeline)
            .add(folder + "agent-lifecycle.jsonl", lifecycle)
            .bytes(),
        AuditRequest::skip);
    const std::string html = OBXHtmlReport::render(crowded);
    EXPECT_LT(html.size(), 8'000'000u);
    EXPECT_NE(html.find("earliest stall markers are not drawn"), std::string::npos);
    EXPECT_NE(html.find("further quiet times are not drawn"), std::string::npos);
    EXPECT_NE(html.find("earliest markers are not listed"), std::string::npos);
    EXPECT_NE(html.find("further open waits are not listed"), std::string::npos);
}

// Values the audit flags are withheld from every summary and table, asked for an audit or not;
// reordering characters never reach the page.
TEST(HostilePackageText, FlaggedValuesAreWithheldAndReorderingCharactersReplacedInEveryReport)
{
    const std::string token = "ghp_0123456789abcdefghijABCDEFGHIJ";
    const std::string home = "/home/alice/work";
    const std::string manifest = OBXJson::compact(Json { { "promptStatus", "saved with " + token },
        { "timezone", home }, { "unavailableSources", Json::array({ "alice@example.org" }) } });
    const std::string system = OBXJson::compact(Json { { "macOS", "Linux \u202Egnp.exe" },
        { "verifiedInstallationChecks", Json::array({ Json { { "path", home }, { "version", token } } }) } });
    const std::string usage = OBXJson::compact(Json { { "model", token }, { "provider", "x\u2067y" } }) + "\n";
    const std::string archive = ZipBuilder()
                                    .add(folder + "manifest.json", manifest)
                                    .add(folder + "system.json", system)
                                    .add(folder + "session-metadata.jsonl", usage)
                                    .bytes();
    for (const auto audit : { AuditRequest::skip, AuditRequest::run }) {
        const Inspection inspection = OBXInspection::inspectBytes("hostile.cvdiag", archive, audit);
        const std::string html = OBXHtmlReport::render(inspection);
        for (const std::string& report :
            { OBXTextReport::render(inspection), OBXJsonReport::render(inspection), html }) {
            for (const auto& secret : { token, home, std::string("alice@example.org") })
                EXPECT_EQ(report.find(secret), std::string::npos) << secret << "\n" << report.substr(0, 2000);
            EXPECT_NE(report.find("withheld"), std::string::npos);
        }
        EXPECT_EQ(html.find("\xE2\x80\xAE"), std::string::npos);
        EXPECT_EQ(html.find("\xE2\x81\xA7"), std::string::npos);
        EXPECT_NE(html.find("Linux \xEF\xBF\xBDgnp.exe"), std::string::npos);
    }
}

// A manifest that cannot be read leaves what it states unknown, and is never called missing.
TEST(HostilePackageManifest, ADamagedManifestLeavesItsStatementsUnknownAndIsNamed)
{
    const Inspection rejected = OBXInspection::inspectBytes(
        "hostile.cvdiag", withFile("manifest.json", "{\"unavailableSources\": ["), AuditRequest::skip);
    EXPECT_NE(OBXTextReport::render(rejected).find("Sources unavailable unknown\n"), std::string::npos)
        << OBXTextReport::render(rejected);
    const std::string html = OBXHtmlReport::render(rejected);
    EXPECT_EQ(html.find("Every source was read"), std::string::npos);
    EXPECT_NE(html.find("id=\"summary-unavailable\">unknown<"), std::string::npos);
    EXPECT_TRUE(Json::parse(OBXJsonReport::render(rejected))["summary"]["unavailableSources"].is_null());

    std::string damaged
        = ZipBuilder()
              .add(folder + "system.json", "{}")
              .add(folder + "manifest.json", "{\"samples\": 1, \"note\": \"" + std::string(4000, 'x') + "\"}")
              .bytes();
    const auto data = damaged.find("manifest.json") + 13 + 40;
    damaged[data] = static_cast<char>(damaged[data] ^ 0x55);
    const Inspection broken = OBXInspection::inspectBytes("hostile.cvdiag", damaged, AuditRequest::skip);
    EXPECT_FALSE(hasFinding(broken, "manifest-missing")) << describe(broken.checks);
    EXPECT_TRUE(std::any_of(broken.checks.begin(), broken.checks.end(), [](const Finding& finding) {
        return finding.check.starts_with("entry-") && finding.file == "manifest.json";
    })) << describe(broken.checks);
}

std::string markerLine(std::string_view time)
{
    return OBXJson::compact(
               Json { { "event", "user_marked_stop" }, { "observedAt", time }, { "utcOffsetSeconds", 3600 } })
        + "\n";
}

// The verdict opens the summary; without lifecycle evidence it never says that no wait was open,
// and a stall summary that names other waits than the pairing finds is called out.
TEST(StallVerdictFirst, OpensTheSummaryAndNeverClaimsWhatTheEvidenceCannotShow)
{
    const std::string manifest = OBXJson::compact(
        Json { { "utcOffsetSeconds", 3600 }, { "unavailableSources", Json::array({ "proxy-and-agent-logs" }) } });
    const Inspection blind = OBXInspection::inspectBytes("blind.cvdiag",
        ZipBuilder()
            .add(folder + "manifest.json", manifest)
            .add(folder + "collection-timeline.jsonl", markerLine("2026-03-01T12:00:00Z"))
            .bytes(),
        AuditRequest::skip);
    const std::string text = OBXTextReport::render(blind);
    EXPECT_EQ(text.find("Stall verdict\n"), text.find('\n') + 1) << text;
    EXPECT_NE(
        text.find("Stall marked at 2026-03-01T12:00:00.000Z (local 2026-03-01 13:00:00 UTC+01:00)"), std::string::npos)
        << text;
    EXPECT_NE(text.find("no lifecycle evidence"), std::string::npos) << text;
    EXPECT_EQ(text.find("no wait was open"), std::string::npos) << text;
    const std::string blindPage = OBXHtmlReport::render(blind);
    EXPECT_EQ(blindPage.find("No wait was open"), std::string::npos);
    EXPECT_EQ(blindPage.find("no wait was open"), std::string::npos);
    // The page opens with the verdict too, before the summary.
    const auto verdictBlock = blindPage.find("<section id=\"verdict\"><h2>Stall verdict</h2>");
    ASSERT_NE(verdictBlock, std::string::npos);
    EXPECT_LT(verdictBlock, blindPage.find("<section id=\"summary\">"));
    EXPECT_LT(blindPage.find("</header>"), verdictBlock);
    EXPECT_NE(blindPage.find("Stall marked at 2026-03-01T12:00:00.000Z <span class=\"muted\">(local 2026-03-01 "
                             "13:00:00 UTC+01:00)</span>"),
        std::string::npos);
    EXPECT_NE(blindPage.find("<p class=\"bad\">no lifecycle evidence: the lifecycle sources were unavailable</p>"),
        std::string::npos);
    EXPECT_EQ(Json::parse(OBXJsonReport::render(blind))["stallVerdict"]["lifecycleEvidence"], false);

    const std::string stall = OBXJson::compact(Json { { "markedAt", "2026-03-01T12:05:00Z" },
        { "lifecycleLimitReached", true }, { "openObservedWaits", Json::array() } });
    const Inspection disagreeing = OBXInspection::inspectBytes("disagreeing.cvdiag",
        ZipBuilder()
            .add(folder + "manifest.json",
                OBXJson::compact(Json { { "utcOffsetSeconds", 0 }, { "unavailableSources", Json::array() } }))
            .add(folder + "collection-timeline.jsonl", markerLine("2026-03-01T12:05:00Z"))
            .add(folder + "agent-lifecycle.jsonl",
                lifecycleLine("stream_started", "2026-03-01T12:00:00Z", 7)
                    + lifecycleLine("stream_activity", "2026-03-01T12:00:48Z", 7))
            .add(folder + "stall-summary.json", stall)
            .bytes(),
        AuditRequest::skip);
    const Json verdict = Json::parse(OBXJsonReport::render(disagreeing))["stallVerdict"];
    EXPECT_EQ(verdict["stallSummary"], "disagrees");
    EXPECT_EQ(verdict["lifecycleLimitReached"], true);
    ASSERT_EQ(verdict["markers"][0]["openWaits"].size(), 1u);
    EXPECT_EQ(verdict["markers"][0]["openWaits"][0]["quiet"], "4 min 12 s");
    EXPECT_EQ(verdict["markers"][0]["openWaits"][0]["session"], "aaaaaaaaaaaa");
    EXPECT_NE(OBXTextReport::render(disagreeing).find("DISAGREES"), std::string::npos);
    const std::string page = OBXHtmlReport::render(disagreeing);
    const std::string block = page.substr(page.find("<section id=\"verdict\">"));
    for (const char* shown : { "<td>stream</td><td><code>aaaaaaaaaaaa</code></td>", "<td>4 min 12 s</td>",
             "reached: older lifecycle events were dropped", "DISAGREES with obx-inspect&#39;s own pairing" })
        EXPECT_NE(block.substr(0, block.find("</section>")).find(shown), std::string::npos) << shown << "\n" << block;
}

bool auditFound(const Inspection& inspection, std::string_view check, std::string_view file)
{
    return inspection.audit && std::any_of(inspection.audit->begin(), inspection.audit->end(), [&](const Finding& f) {
        return f.check == check && f.file == file;
    });
}

// Comments, extra fields and entries the reader refuses are searched or named as unsearched;
// the audit is never clean over bytes it did not see.
TEST(HostilePackageAudit, BytesOutsideTheFilesAreSearchedOrTheAuditFails)
{
    const Inspection hidden = OBXInspection::inspectBytes("hidden.cvdiag",
        ZipBuilder()
            .add(folder + "route.json", "{}")
            .withHiddenBytes("from /home/alice", "ghp_0123456789abcdefghijABCDEFGHIJ")
            .archiveComment("mail bob@example.org")
            .bytes(),
        AuditRequest::run);
    EXPECT_TRUE(auditFound(hidden, "email-address", "(the archive comment)")) << describe(*hidden.audit);
    EXPECT_TRUE(auditFound(hidden, "home-directory", "(entry #1 comment)")) << describe(*hidden.audit);
    EXPECT_TRUE(auditFound(hidden, "provider-token", "(entry #1 extra field)")) << describe(*hidden.audit);

    for (const auto& archive : { manifestOnly("stray.json", "{\"k\":\"/home/alice\"}"),
             manifestOnly(folder + "sub/x.json", "{}"), std::string("not a zip") }) {
        const Inspection unread = OBXInspection::inspectBytes("unread.cvdiag", archive, AuditRequest::run);
        ASSERT_TRUE(unread.audit);
        EXPECT_TRUE(std::any_of(unread.audit->begin(), unread.audit->end(), [](const Finding& finding) {
            return finding.check == "not-searched";
        })) << describe(*unread.audit);
    }
}

// Content the collector cannot write: more lifecycle records than it retains, an events file the
// coverage does not list.
TEST(HostilePackageContent, ContentTheCollectorCannotWriteIsAFinding)
{
    std::string lifecycle;
    for (int request = 0; request < 6001; ++request)
        lifecycle += lifecycleLine("stream_started", "2026-03-01T12:00:00Z", request);
    const Inspection inspection = OBXInspection::inspectBytes("content.cvdiag",
        ZipBuilder()
            .add(folder + "agent-lifecycle.jsonl", lifecycle)
            .add(folder + "log-coverage.json", "{\"observedAt\":\"2026-03-01T12:00:00Z\",\"logs\":[]}")
            .add(folder + "toolchain-events.jsonl", "\n")
            .bytes(),
        AuditRequest::skip);
    EXPECT_TRUE(std::any_of(inspection.checks.begin(), inspection.checks.end(), [](const Finding& finding) {
        return finding.check == "records-beyond-limit" && finding.file == "agent-lifecycle.jsonl";
    })) << describe(inspection.checks);
    EXPECT_TRUE(std::any_of(inspection.checks.begin(), inspection.checks.end(), [](const Finding& finding) {
        return finding.check == "events-not-covered" && finding.file == "toolchain-events.jsonl";
    })) << describe(inspection.checks);
}

TEST(HostilePackageNames, NamesOutsideTheVocabularyAreNeverRepeated)
{
    const std::string secretName = folder + "sk-live-0123456789abcdef.json";
    const Inspection inspection = OBXInspection::inspectBytes(
        "hostile.cvdiag", manifestOnly(secretName, "{\"token\":\"x\"}"), AuditRequest::run);
    const std::string text = OBXTextReport::render(inspection) + OBXHtmlReport::render(inspection);
    EXPECT_EQ(text.find("0123456789abcdef"), std::string::npos);
    EXPECT_NE(text.find("other file 1"), std::string::npos);
    ASSERT_TRUE(inspection.audit);
    EXPECT_TRUE(std::any_of(inspection.audit->begin(), inspection.audit->end(), [](const Finding& finding) {
        return finding.file == "(entry names)" && finding.check == "credential-provider-key";
    })) << describe(*inspection.audit);
}

TEST(HostilePackageText, TerminalControlAndReorderingCharactersAreReplaced)
{
    EXPECT_EQ(OBXTextReport::terminalSafe("a\x1b[31mb\xe2\x80\xae"
                                          "c\xc2\x9b"),
        "a?[31mb?c?");
    EXPECT_EQ(OBXTextReport::terminalSafe("\xff ok"), "\xef\xbf\xbd ok");
    EXPECT_EQ(OBXTextReport::terminalSafe(std::string(300, 'x')).size(), 240u + std::string("…").size());
}

} // namespace
