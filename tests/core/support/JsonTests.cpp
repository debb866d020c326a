#include "core/support/Json.hpp"
#include "core/support/OBXError.hpp"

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
