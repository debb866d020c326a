// Tests of the secret catalogue: each entry's example and near miss, where secrets stand, replacements.
#include "core/privacy/Redaction.hpp"
#include "core/privacy/SecretCatalogue.hpp"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

using OBXPrivacy::findSecrets;
using OBXPrivacy::secretCatalogue;

class CatalogueEntry : public testing::TestWithParam<std::size_t> { };

std::vector<std::size_t> everyEntry()
{
    std::vector<std::size_t> indexes(secretCatalogue().size());
    for (std::size_t index = 0; index < indexes.size(); ++index)
        indexes[index] = index;
    return indexes;
}

TEST_P(CatalogueEntry, FindsItsExampleAndNothingInItsNearMiss)
{
    const auto& format = secretCatalogue()[GetParam()];
    const std::string example(format.example);
    const auto found = findSecrets(example);
    const auto own = std::ranges::find_if(found, [&](const auto& match) { return match.kind == GetParam(); });
    ASSERT_NE(own, found.end()) << format.name << ": " << example;
    const std::string secret = example.substr(own->offset, own->length);
    EXPECT_EQ(OBXPrivacy::redact(example, std::nullopt).find(secret), std::string::npos) << format.name;
    EXPECT_TRUE(findSecrets(format.nearMiss).empty()) << format.name << ": " << format.nearMiss;
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, CatalogueEntry, testing::ValuesIn(everyEntry()), [](const testing::TestParamInfo<std::size_t>& entry) {
        std::string name(secretCatalogue()[entry.param].name);
        std::ranges::replace_if(
            name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return std::to_string(entry.param) + "_" + name;
    });

// The secret found is the shape's group as the engine places it, also where the matcher takes a
// shorter way to it.
TEST(SecretCatalogue, PlacesEachSecretWhereItsShapesGroupStands)
{
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    const auto catalogue = secretCatalogue();
    for (std::size_t kind = 0; kind < catalogue.size(); ++kind) {
        const std::string example(catalogue[kind].example);
        const RE2 shape(re2::StringPiece(catalogue[kind].shape.data(), catalogue[kind].shape.size()), options);
        ASSERT_TRUE(shape.ok()) << catalogue[kind].name;
        std::array<re2::StringPiece, 2> parts;
        const int groups = std::min(shape.NumberOfCapturingGroups(), 1);
        ASSERT_TRUE(shape.Match(example, 0, example.size(), RE2::UNANCHORED, parts.data(), groups + 1));
        const re2::StringPiece secret = parts[static_cast<std::size_t>(groups)];
        const auto found = findSecrets(example);
        const auto own = std::ranges::find_if(found, [&](const auto& match) { return match.kind == kind; });
        ASSERT_NE(own, found.end()) << catalogue[kind].name;
        EXPECT_EQ(example.substr(own->offset, own->length), std::string(secret.data(), secret.size()))
            << catalogue[kind].name;
    }
}

TEST(SecretCatalogue, CoversTheCommonFormats)
{
    EXPECT_GE(secretCatalogue().size(), 150u);
}

TEST(SecretCatalogue, ReplacementsAreNoSecrets)
{
    EXPECT_TRUE(findSecrets("[REDACTED_KEY] [REDACTED] Bearer [REDACTED] ~/x").empty());
}

struct PlacedSecret {
    const char* text;
    std::string expected;
};

// A distinctive prefix is found after any character that is not part of a token, escapes included.
TEST(SecretCatalogue, DistinctivePrefixMatchesWhereverItStands)
{
    const std::string token = "ghp_Zq8mW3xY7vK2pL9nB4cR6tH1jF5dS0aGe";
    const std::vector<PlacedSecret> cases {
        { "\\n", "\\n[REDACTED_KEY]" },
        { "%22", "%22[REDACTED_KEY]" },
        { "\"", "\"[REDACTED_KEY]" },
        { "key:", "key:[REDACTED_KEY]" },
        { "\\u0022", "\\u0022[REDACTED_KEY]" },
    };
    for (const auto& placed : cases)
        EXPECT_EQ(OBXPrivacy::withoutSecrets(placed.text + token), placed.expected) << placed.text;
}

TEST(SecretCatalogue, ExactShapesOnly)
{
    for (const char* ordinary : { "ASIAPACIFICNORTHEAST1", "region AKIAISNOTAKEY", "sk_live_short", "xoxb-1",
             "ghp_short", "AIzaShort", "eyJhbGciOiJIUzI1NiJ9 alone", "-----BEGIN CERTIFICATE-----" })
        EXPECT_TRUE(findSecrets(ordinary).empty()) << ordinary;
}

TEST(SecretCatalogue, FindsEveryOccurrenceWithOffsets)
{
    const std::string text = "a AKIAIOSFODNN7EXAMPLE b AKIAIOSFODNN7EXAMPLE";
    const auto found = findSecrets(text);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].offset, 2u);
    EXPECT_EQ(found[0].length, 20u);
    EXPECT_EQ(found[1].offset, 25u);
    EXPECT_EQ(OBXPrivacy::withoutSecrets(text), "a [REDACTED_KEY] b [REDACTED_KEY]");
}

} // namespace
