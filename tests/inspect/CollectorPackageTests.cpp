// Tests of obx-inspect on packages the collector wrote: its checks, audit, summary and HTML report.
#include "FindingText.hpp"
#include "FixturePackage.hpp"
#include "SharedPackage.hpp"
#include "ZipBuilder.hpp"
#include "inspect/HtmlReport.hpp"
#include "inspect/Inspection.hpp"
#include "inspect/JsonReport.hpp"
#include "inspect/PackageArchive.hpp"
#include "inspect/TextReport.hpp"

#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

namespace {

std::set<std::string> checksOf(const Findings& findings)
{
    std::set<std::string> checks;
    for (const auto& finding : findings)
        checks.insert(finding.check);
    return checks;
}

// The package's files again as an archive, with `edit` applied to each file's bytes.
template <typename Edit> std::string rebuilt(const PackageArchive& archive, Edit edit)
{
    ZipBuilder builder;
    builder.add(archive.folder + "/", "", ZipBuilder::Kind::directory);
    for (const auto& [name, bytes] : archive.files)
        builder.add(archive.folder + "/" + name, edit(name, bytes));
    return builder.bytes();
}

TEST(CollectorPackage, PassesEveryCheckAndTheAuditWithTheFixturesPlantedSecrets)
{
    const Inspection inspection = OBXInspection::inspect(sharedFixturePackage(), AuditRequest::run);
    EXPECT_TRUE(inspection.checks.empty()) << describe(inspection.checks);
    ASSERT_TRUE(inspection.audit);
    EXPECT_TRUE(inspection.audit->empty()) << describe(*inspection.audit);
    EXPECT_GE(inspection.contents.files.size(), 20u);
    EXPECT_TRUE(inspection.passed());
}

// Every other home the tests make packages from audits clean too: no false alarm on what the
// collector writes, saved prompt bodies included.
TEST(CollectorPackage, EveryFixtureHomesPackagePassesTheAudit)
{
    using OBXInspectFixtures::FixtureHome;
    for (const auto home : { FixtureHome::everyLineRecorded, FixtureHome::promptsCollected, FixtureHome::empty }) {
        SCOPED_TRACE(static_cast<int>(home));
        TemporaryDirectory base;
        const auto package = OBXInspectFixtures::makeCollectorPackage(base.path(), home);
        const Inspection inspection = OBXInspection::inspect(package, AuditRequest::run);
        EXPECT_TRUE(inspection.checks.empty()) << describe(inspection.checks);
        ASSERT_TRUE(inspection.audit);
        EXPECT_TRUE(inspection.audit->empty()) << describe(*inspection.audit);
        EXPECT_EQ(inspection.contents.has("prompt-output.jsonl"), home == FixtureHome::promptsCollected);
    }
}

TEST(CollectorPackage, SummarisesWhatTheManifestAndTheSnapshotsSay)
{
    const Inspection inspection = OBXInspection::inspect(sharedFixturePackage(), AuditRequest::skip);
    const auto& summary = inspection.summary;
    const Json& manifest = *inspection.contents.document("manifest.json");
    EXPECT_EQ(summary.collectionID, manifest["collectionID"].get<std::string>());
    EXPECT_EQ(inspection.contents.archive.folder, "Corvantide-OBX-" + *summary.collectionID);
    // One sample, the marker's sample and the final one.
    EXPECT_EQ(summary.samples, 3);
    EXPECT_EQ(summary.markedStalls, 1);
    EXPECT_EQ(summary.promptsRequested, false);
    EXPECT_EQ(summary.promptStatus, "Saved prompts and outputs were not requested.");
    ASSERT_TRUE(summary.logCoverage);
    EXPECT_EQ(summary.logCoverage->logs, 18);
    EXPECT_EQ(summary.logCoverage->observed, 18);
    EXPECT_GT(summary.logCoverage->tailLimitReached, 0);
    EXPECT_TRUE(summary.operatingSystem && !summary.operatingSystem->empty());

    const std::string text = OBXTextReport::render(inspection);
    EXPECT_NE(text.find("Marked stalls       1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Stall summary     agrees with obx-inspect's own pairing"), std::string::npos) << text;
    EXPECT_NE(text.find("Checks              passed\n"), std::string::npos) << text;
    const Json json = Json::parse(OBXJsonReport::render(inspection));
    EXPECT_EQ(json["summary"]["samples"], 3);
    EXPECT_EQ(json["summary"]["collectionID"], *summary.collectionID);
    EXPECT_EQ(json["checks"]["passed"], true);
    EXPECT_TRUE(json["audit"].is_null());
}

// Each file gets one planted value; the audit names the file and the kind, never the value.
TEST(CollectorPackage, AuditFindsOnePlantedValueInEachFile)
{
    const auto original = OBXPackageArchive::read(sharedFixturePackageBytes());
    struct Plant {
        std::string value;
        std::string check;
    };
    const std::vector<Plant> plants = {
        { "sk-ant-api03-AbCdEfGhIjKlMnOp", "credential-provider-key" },
        { "ghp_0123456789abcdefghijABCDEFGHIJ", "provider-token" },
        { "/Users/alice/Projects/app", "home-directory" },
        { "alice@example.org", "email-address" },
        { "Bearer abcdef0123456789", "credential-bearer" },
        { "https://bob:hunter2@db.example.com/x", "credential-url-password" },
        { "AKIAABCDEFGHIJKLMNOP", "provider-token" },
        { "\\/home\\/alice\\/.ssh", "home-directory" },
        { "%2FUsers%2Falice%2F", "home-directory" },
        { "~alice/notes", "home-directory" },
        { "-----BEGIN RSA PRIVATE KEY-----", "provider-token" },
        { "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.c2lnbmF0dXJlLXZhbHVl", "provider-token" },
    };
    std::map<std::string, const Plant*> planted;
    std::size_t next = 0;
    const std::string edited = rebuilt(original, [&](const std::string& name, const std::string& bytes) {
        const Plant& plant = plants[next++ % plants.size()];
        planted[name] = &plant;
        // Into the first string value, so that the file stays well-formed JSON; the read-me
        // gets a line of its own.
        if (name == "READ-ME.txt")
            return bytes + "\n" + plant.value;
        const auto quote = bytes.find(":\"");
        if (quote == std::string::npos)
            return bytes + plant.value + "\n";
        std::string copy = bytes;
        copy.insert(quote + 2, plant.value + " ");
        return copy;
    });
    const Inspection inspection = OBXInspection::inspectBytes("edited.cvdiag", edited, AuditRequest::run);
    ASSERT_TRUE(inspection.audit);
    for (const auto& entry : planted) {
        const std::string& name = entry.first;
        const std::string& check = entry.second->check;
        const bool found = std::any_of(inspection.audit->begin(), inspection.audit->end(),
            [&](const Finding& finding) { return finding.file == name && finding.check == check; });
        EXPECT_TRUE(found) << name << " should show " << check;
    }
    for (const auto& finding : *inspection.audit)
        for (const auto& plant : plants)
            EXPECT_EQ((finding.file + finding.keyPath + finding.detail).find(plant.value), std::string::npos);
    EXPECT_NE(OBXTextReport::render(inspection).find("Privacy audit       failed"), std::string::npos);
}

TEST(CollectorPackage, AuditFlagsFreeTextWhereOnlyIdentifiersBelong)
{
    const auto original = OBXPackageArchive::read(sharedFixturePackageBytes());
    const std::string edited = rebuilt(original, [](const std::string& name, const std::string& bytes) {
        if (name != "agent-lifecycle.jsonl")
            return bytes;
        const Json first = Json::parse(bytes.substr(0, bytes.find('\n')));
        Json changed = first;
        changed["correlationID"] = "please fix the failing build in my project before the demo tomorrow";
        return OBXJson::compact(changed) + "\n" + bytes.substr(bytes.find('\n') + 1);
    });
    const Inspection inspection = OBXInspection::inspectBytes("edited.cvdiag", edited, AuditRequest::run);
    ASSERT_TRUE(inspection.audit);
    ASSERT_EQ(inspection.audit->size(), 1u) << describe(*inspection.audit);
    EXPECT_EQ(inspection.audit->front().check, "free-text");
    EXPECT_EQ(inspection.audit->front().file, "agent-lifecycle.jsonl");
    EXPECT_EQ(inspection.audit->front().line, 1);
    EXPECT_EQ(inspection.audit->front().keyPath, "$.correlationID");
}

TEST(CollectorPackage, ChecksCatchCountsAndListsThatDisagree)
{
    const auto original = OBXPackageArchive::read(sharedFixturePackageBytes());
    const std::string edited = rebuilt(original, [](const std::string& name, const std::string& bytes) {
        if (name != "manifest.json")
            return bytes;
        Json manifest = Json::parse(bytes);
        manifest["samples"] = 7;
        manifest["collectionID"] = "00000000-0000-4000-8000-000000000000";
        manifest["includedFiles"].push_back("route.json");
        manifest["includedFiles"].erase(
            std::find(manifest["includedFiles"].begin(), manifest["includedFiles"].end(), Json("system.json")));
        manifest["promptRecordCount"] = 2;
        manifest["extra"] = "x";
        manifest["utcOffsetSeconds"] = "3600";
        return OBXJson::pretty(manifest);
    });
    const Inspection inspection = OBXInspection::inspectBytes("edited.cvdiag", edited, AuditRequest::skip);
    EXPECT_EQ(checksOf(inspection.checks),
        (std::set<std::string> {
            "collection-id", "included-files", "prompt-count", "sample-count", "unknown-key", "wrong-type" }))
        << describe(inspection.checks);
    EXPECT_FALSE(inspection.passed());
}

TEST(CollectorPackage, HtmlReportIsSelfContainedAndShowsTheStall)
{
    const Inspection inspection = OBXInspection::inspect(sharedFixturePackage(), AuditRequest::run);
    const std::string html = OBXHtmlReport::render(inspection);
    EXPECT_NE(
        html.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'sha256-"),
        std::string::npos);
    for (const std::string_view forbidden :
        { "<script", "<link", "src=", "href=", "url(", "@import", "http://", "https://" })
        EXPECT_EQ(html.find(forbidden), std::string::npos) << forbidden;
    EXPECT_NE(html.find("<svg"), std::string::npos);
    EXPECT_NE(html.find("prefers-color-scheme: dark"), std::string::npos);
    EXPECT_NE(html.find("id=\"summary-samples\">3<"), std::string::npos);
    EXPECT_NE(html.find("class=\"marker\""), std::string::npos);
    EXPECT_NE(html.find("open-at-marker"), std::string::npos);
    EXPECT_NE(html.find("id=\"marker-1-waits\""), std::string::npos);
}

// Every string of every record replaced by markup: the report shows it as text.
TEST(CollectorPackage, MarkupInEveryStringIsShownAsText)
{
    const std::string markup = "<b id=\"injected\">'&x</b><script>alert(1)</script><svg onload=alert(2)>";
    const auto original = OBXPackageArchive::read(sharedFixturePackageBytes());
    std::function<void(Json&)> poison = [&](Json& value) {
        if (value.is_string())
            value = value.get<std::string>() + markup;
        else if (value.is_structured())
            for (auto& member : value)
                poison(member);
    };
    const std::string edited = rebuilt(original, [&](const std::string& name, const std::string& bytes) {
        if (name == "READ-ME.txt")
            return bytes + markup;
        std::string out;
        const bool lines = name.ends_with(".jsonl");
        for (std::size_t start = 0; start < bytes.size();) {
            const auto end = lines ? std::min(bytes.find('\n', start), bytes.size()) : bytes.size();
            if (end > start) {
                Json value = Json::parse(bytes.substr(start, end - start));
                poison(value);
                out += lines ? OBXJson::compact(value) + "\n" : OBXJson::pretty(value);
            }
            start = end + 1;
        }
        return out;
    });
    const Inspection inspection = OBXInspection::inspectBytes("<i>name</i>.cvdiag", edited, AuditRequest::run);
    const std::string html = OBXHtmlReport::render(inspection);
    EXPECT_EQ(html.find("<b id="), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("<svg onload"), std::string::npos);
    EXPECT_EQ(html.find("<i>"), std::string::npos);
    EXPECT_NE(html.find("&lt;b id=&quot;injected&quot;&gt;&#39;&amp;x&lt;/b&gt;"), std::string::npos);
    EXPECT_FALSE(inspection.checks.empty());
}

} // namespace
