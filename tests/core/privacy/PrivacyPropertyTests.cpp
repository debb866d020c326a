// Property tests: random credentials and home paths never survive redaction, identifiers or records.
#include "PrivacyInvariants.hpp"

#include "core/privacy/Endpoint.hpp"
#include "core/privacy/MetadataAllowList.hpp"
#include "core/privacy/PromptSanitiser.hpp"
#include "core/privacy/Redaction.hpp"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

namespace {

constexpr std::string_view home = "/Users/alice";

// Pieces that combine into credentials, near-misses and the home directory in many ways.
constexpr auto pieces = std::to_array<std::string_view>({
    "Bearer",
    "bearer",
    " ",
    "\t",
    "\n",
    "\"",
    "'",
    ":",
    "=",
    " = ",
    ",",
    ";",
    "}",
    "{",
    "<",
    ">",
    "api_key",
    "API-KEY",
    "authorization",
    "x-api-key",
    "access_token",
    "refreshToken",
    "password",
    "secret",
    "credential",
    "sk-",
    "sk-abcdefgh",
    "AbC123_-",
    "https://",
    "http://",
    "user",
    "pw",
    "@",
    "?",
    "&",
    "key=",
    "token=",
    "/",
    "/Users/alice",
    "/Users/alic",
    "e",
    "~",
    "\xC3\xA9",
    "[REDACTED]",
    // Shapes of the further rules, and the home in its other spellings.
    "Cookie",
    "Set-Cookie",
    "Proxy-Authorization",
    "Basic",
    "token",
    "secret_key",
    "private_key",
    "aws_secret_access_key",
    "ghp_",
    "AKIAIOSFODNN7EXAMP",
    "eyJhbGci",
    ".",
    "-----BEGIN PRIVATE KEY-----",
    "\"name\"",
    "\"value\"",
    "X-Api-Key",
    "postgres://",
    "\\",
    "\\/",
    "/USERS/ALICE",
    "\\/Users\\/alice",
    "%2FUsers%2Falice",
    "/Users",
    "alice",
    "//",
    "/./",
    "%2F",
    "\\\\/",
    "\\u002F",
});

std::string randomText(std::mt19937& random, std::size_t maximumPieces)
{
    std::uniform_int_distribution<std::size_t> count(0, maximumPieces);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::string text;
    for (std::size_t n = count(random); n > 0; --n)
        text += pieces[pick(random)];
    return text;
}

constexpr int rounds = 4000;

TEST(PrivacyProperty, RedactLeavesNoCredentialAndNoHome)
{
    std::mt19937 random(20260301);
    for (int round = 0; round < rounds; ++round) {
        const std::string text = randomText(random, 24);
        const std::string kept = OBXPrivacy::redact(text, std::string(home));
        ASSERT_FALSE(PrivacyInvariants::leaks(kept, home)) << "input: " << text << "\nkept: " << kept;
    }
}

TEST(PrivacyProperty, IdentifiersAndEndpointsLeaveNoCredential)
{
    std::mt19937 random(7);
    for (int round = 0; round < rounds; ++round) {
        const std::string text = randomText(random, 10);
        if (const auto kept = OBXPrivacy::identifier(Json(text))) {
            ASSERT_FALSE(PrivacyInvariants::holdsCredential(*kept)) << "input: " << text << "\nkept: " << *kept;
        }
        const std::string url = "https://" + randomText(random, 6) + "/" + randomText(random, 6);
        if (const auto kept = OBXPrivacy::endpoint(Json(url))) {
            ASSERT_FALSE(PrivacyInvariants::holdsCredential(*kept)) << "input: " << url << "\nkept: " << *kept;
        }
    }
}

TEST(PrivacyProperty, RecordsLeaveNoCredentialAndNoHome)
{
    std::mt19937 random(99);
    for (int round = 0; round < rounds / 4; ++round) {
        const Json record = {
            { "id", randomText(random, 6) },
            { "model", randomText(random, 6) },
            { "upstreamURL", "http://" + randomText(random, 8) },
            { "record", { { "source", randomText(random, 6) } } },
            { "input", { { "encoding", "utf8" }, { "text", randomText(random, 40) } } },
            { "output", { { "encoding", "utf8" }, { "text", "{\"k\": \"" + randomText(random, 20) + "\"}" } } },
        };
        const Json sanitised = OBXPrivacy::sanitizedPromptRecord(record, home);
        const auto leak = PrivacyInvariants::firstLeak(sanitised, home);
        ASSERT_FALSE(leak) << "record: " << record.dump() << "\nleak: " << *leak;
        ASSERT_FALSE(PrivacyInvariants::firstLeak(OBXPrivacy::metadata(record), ""));
    }
}

} // namespace
