// Tests of obx-inspect's audit on planted values: each is named, never printed; clean text raises none.
#include "FindingText.hpp"
#include "ZipBuilder.hpp"
#include "core/privacy/SecretCatalogue.hpp"
#include "core/support/Json.hpp"
#include "inspect/Inspection.hpp"
#include "inspect/JsonReport.hpp"
#include "inspect/TextReport.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const std::string plantedCollectionID = "6F1C2A4B-9D3E-4F5A-8B7C-1D2E3F4A5B6C";
const std::string plantedFolder = "Corvantide-OBX-" + plantedCollectionID + "/";

struct Planted {
    const char* value;
    const char* check;
};

// Raw values written straight into a package's files, past the collector's redaction.
const Planted plantedValues[] = {
    { "ghp_0123456789abcdefghijABCDEFGHIJ", "provider-token" },
    { "xoxb-1234567890-abcdefghij", "provider-token" },
    { "glpat-abcdefghij0123456789", "provider-token" },
    { "hf_abcdefghijklmnopqrstuvwxyz0123456789", "provider-token" },
    { "AIzaSyA0123456789abcdefghijklmnopqrstu", "provider-token" },
    { "sk-proj-Ab3dEf6hIj9kLm2nOp5qRs8t", "provider-token" },
    { "Zq8Kx2Lm9Np4Rt7Vw1Yb3Cd6Fg0Hj5", "random-token" },
    { "/Users/alice/Projects", "home-directory" },
    { "/home/bob/src", "home-directory" },
    { "/root/.config", "home-directory" },
    { "C:\\Users\\carol\\Documents", "home-directory" },
    { "file:///home/dave/notes.txt", "home-directory" },
    { "%2Fhome%2Feve%2Fx", "home-directory" },
    { "/home//bob/src", "home-directory" },
    { "/Users/./alice/Projects", "home-directory" },
    { "//home/.//bob", "home-directory" },
    { "\\/home\\/\\/eve", "home-directory" },
    { "%2Fhome%2F.%2F%2Feve", "home-directory" },
    { "D2F1A9C4-5B6E-4C7D-8E9F-0A1B2C3D4E5F", "session-identifier" },
    { "ses_4Kd9xQ2mZ7pL1vR8", "session-identifier" },
    { "frank@example.org", "email-address" },
};

std::string packageWith(const std::string& selectionValue, const std::string& routeValue)
{
    return ZipBuilder()
        .add(plantedFolder + "selection.json", OBXJson::compact(Json { { "model", selectionValue } }))
        .add(plantedFolder + "route.json", OBXJson::compact(Json { { "upstreamLabel", routeValue } }))
        .bytes();
}

TEST(AuditPlantedValues, EveryPlantedValueIsNamedByFilePlaceAndKindAndNeverPrinted)
{
    for (const auto& plant : plantedValues) {
        const std::string value = plant.value;
        const std::string check = plant.check;
        const Inspection inspection
            = OBXInspection::inspectBytes("plantedValues.cvdiag", packageWith(value, value), AuditRequest::run);
        ASSERT_TRUE(inspection.audit);
        for (const char* file : { "selection.json", "route.json" }) {
            const bool found = std::any_of(inspection.audit->begin(), inspection.audit->end(), [&](const Finding& f) {
                return f.file == file && f.check == check && f.keyPath.starts_with("$.") && !f.detail.empty();
            });
            EXPECT_TRUE(found) << value << " in " << file << "\n" << describe(*inspection.audit);
        }
        const std::string reports = OBXTextReport::render(inspection) + OBXJsonReport::render(inspection);
        EXPECT_EQ(reports.find(value), std::string::npos) << value;
    }
}

// Whatever the collector's catalogue knows as a secret, the audit finds too, and never repeats.
TEST(AuditPlantedValues, EveryCatalogueExampleIsFoundAndNeverPrinted)
{
    for (const auto& format : OBXPrivacy::secretCatalogue()) {
        const std::string value(format.example);
        const Inspection inspection
            = OBXInspection::inspectBytes("plantedValues.cvdiag", packageWith(value, "claude"), AuditRequest::run);
        ASSERT_TRUE(inspection.audit);
        const bool found = std::any_of(inspection.audit->begin(), inspection.audit->end(),
            [](const Finding& f) { return f.file == "selection.json" && !f.check.empty() && !f.detail.empty(); });
        EXPECT_TRUE(found) << format.name << "\n" << describe(*inspection.audit);
        const std::string reports = OBXTextReport::render(inspection) + OBXJsonReport::render(inspection);
        EXPECT_EQ(reports.find(value), std::string::npos) << format.name;
    }
}

// What the collector writes, and ordinary text, stays clean.
TEST(AuditPlantedValues, WhatTheCollectorWritesRaisesNoAlarm)
{
    for (const char* clean :
        { "password: [REDACTED]", "Bearer [REDACTED]", "[REDACTED_KEY]", "~/Projects/app", "costs ~ 5 minutes",
            "git@github.com:corvantide/app.git", "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0",
            plantedCollectionID.c_str(), "claude-3-5-sonnet-20241022", "https://api.example.com/%5Bpath-omitted%5D",
            "/usr/local/bin/node", "Corvantide 4.2.1 (build 20260301.1)", "x86_64-linux-gnu",
            R"({"auth":"Bearer [REDACTED]"})", "Bearer [REDACTED], then" }) {
        const Inspection inspection
            = OBXInspection::inspectBytes("clean.cvdiag", packageWith(clean, clean), AuditRequest::run);
        ASSERT_TRUE(inspection.audit);
        const bool privacyFinding = std::any_of(inspection.audit->begin(), inspection.audit->end(),
            [](const Finding& finding) { return finding.check != "free-text"; });
        EXPECT_FALSE(privacyFinding) << clean << "\n" << describe(*inspection.audit);
    }
}

} // namespace
