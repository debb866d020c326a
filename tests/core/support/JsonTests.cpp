// Tests of the JSON writer and reader: key order, numbers, escapes, refusals and the fast path.
#include "core/support/Error.hpp"
#include "core/support/Json.hpp"

#include <gtest/gtest.h>

#include <limits>

TEST(JsonWriter, CompactRecordSortsKeysAndEscapesSlash)
{
    const Json record { { "zeta", 1 }, { "alpha", "a/b" }, { "Mid", true }, { "n", nullptr } };
    EXPECT_EQ(OBXJson::compact(record), R"({"Mid":true,"alpha":"a\/b","n":null,"zeta":1})");
}

TEST(JsonWriter, NumbersKeepTheirKind)
{
    const Json record { { "float", 30.0 }, { "fraction", 0.25 }, { "negative", -7 }, { "big", 18446744073709551615ULL },
        { "zero", -0.0 } };
    EXPECT_EQ(
        OBXJson::compact(record), R"({"big":18446744073709551615,"float":30,"fraction":0.25,"negative":-7,"zero":0})");
}

TEST(JsonWriter, EscapesControlCharactersAndRepairsInvalidUtf8)
{
    const Json record { { "text", std::string("tab\there\x01 quote\" back\\ \xff end") } };
    EXPECT_EQ(OBXJson::compact(record), "{\"text\":\"tab\\there\\u0001 quote\\\" back\\\\ \xEF\xBF\xBD end\"}");
}

// Strings are scanned several bytes at a time; an escape must be found wherever it falls.
TEST(JsonWriter, EscapesAtEveryOffsetOfALongString)
{
    for (std::size_t offset = 0; offset < 20; ++offset) {
        const std::string before(offset, 'a');
        const std::string after(offset % 9 + 1, 'b');
        const Json record { { "t", before + "\"\\/\n\x01\x7f\xc3\xa9" + after } };
        EXPECT_EQ(OBXJson::compact(record), "{\"t\":\"" + before + "\\\"\\\\\\/\\n\\u0001\x7f\xc3\xa9" + after + "\"}")
            << offset;
    }
}

TEST(JsonWriter, RefusesWhatCannotBeWritten)
{
    for (const double bad : { std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() }) {
        try {
            OBXJson::compact(Json { { "value", bad } });
            FAIL() << "non-finite number was written";
        } catch (const OBXError& error) {
            EXPECT_EQ(error.domain(), OBXError::serializerDomain);
        }
    }
    EXPECT_THROW(OBXJson::compact(Json("top-level string")), OBXError);
    Json deep = Json::array();
    for (int i = 0; i < OBXJson::maximumDepth + 5; ++i)
        deep = Json::array({ std::move(deep) });
    EXPECT_THROW(OBXJson::pretty(deep), OBXError);
}

TEST(JsonWriter, PrettyDocumentHasOneMemberPerLine)
{
    const Json document { { "b", Json::array({ 1, 2 }) }, { "a", Json::object() }, { "c", Json::array() } };
    EXPECT_EQ(OBXJson::pretty(document), "{\n  \"a\" : {},\n  \"b\" : [\n    1,\n    2\n  ],\n  \"c\" : []\n}");
    EXPECT_EQ(OBXJson::pretty(Json("x/y")), "\"x\\/y\"");
}

TEST(JsonReader, RefusesMalformedAndTooDeepInput)
{
    EXPECT_FALSE(OBXJson::parse("{\"a\":").has_value());
    EXPECT_FALSE(OBXJson::parse("\"\xff\"").has_value());
    EXPECT_FALSE(OBXJson::parse(std::string(60'000, '[') + std::string(60'000, ']')).has_value());
    EXPECT_TRUE(OBXJson::parse(std::string(100, '[') + std::string(100, ']')).has_value());
    EXPECT_FALSE(OBXJson::parseObject("[1]").has_value());
    ASSERT_TRUE(OBXJson::parseObject(R"({"a":1})").has_value());
}

// Most texts are read by a fast path; whatever it takes must come out as nlohmann's parser gives
// it, in type and digit, and whatever the parser refuses must stay refused.
TEST(JsonReader, GivesWhatTheParserGivesOnHostileTexts)
{
    const std::string nested512 = std::string(512, '[') + std::string(512, ']');
    const std::string texts[] = {
        R"({"a":1,"a":2})",
        R"({"n":-0,"m":0,"f":-0.0,"e":1E2,"g":1.5e-7})",
        R"([18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809])",
        R"([1e400,-1e400])",
        R"(["\ud800","\udc00\ud800","\ud83d\ude00","\u0000"])",
        "\xEF\xBB\xBF{\"bom\":true}",
        "{\"tab\":\"a\tb\"}",
        std::string("{}\0", 3),
        "{} x",
        " \r\n\t[] ",
        "\"top\"",
        "nul",
        "",
        R"({"a":[{"b":{}}],"c":null,"d":true,"e":false,"f":"\/\"\\\b\f\n\r\t\u00e9"})",
        nested512,
        "[" + nested512 + "]",
    };
    for (const std::string& text : texts) {
        const auto reference = Json::parse(text.begin(), text.end(), nullptr, false);
        const auto value = OBXJson::parse(text);
        const bool tooDeep = &text == &texts[std::size(texts) - 1];
        ASSERT_EQ(value.has_value(), !reference.is_discarded() && !tooDeep) << text;
        if (value) {
            EXPECT_EQ(value->dump(), reference.dump()) << text;
        }
    }
    // Integers keep their kind: the writer gives "-0" and "0" alike, but comparisons do not.
    const auto zeros = OBXJson::parse(R"([-0,0])");
    ASSERT_TRUE(zeros.has_value());
    EXPECT_TRUE((*zeros)[0].is_number_integer() && !(*zeros)[0].is_number_unsigned());
    EXPECT_TRUE((*zeros)[1].is_number_unsigned());
}
