// Tests of reading chosen members of a JSON object, held to the full parse on every text.
#include "core/support/Json.hpp"
#include "core/support/JsonMembers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::vector<std::string> names { "timestamp", "sessionID", "id" };

// What the members are when the text is parsed whole: the reader must agree on every text.
std::optional<OBXJsonMembers::Values> parsedMembers(std::string_view text)
{
    const auto object = OBXJson::parseObject(text);
    if (!object)
        return std::nullopt;
    OBXJsonMembers::Values values;
    for (const auto& name : names) {
        const auto found = object->find(name);
        values.push_back(
            found != object->end() && found->is_string() ? std::optional(found->get<std::string>()) : std::nullopt);
    }
    return values;
}

std::string nested(int depth)
{
    return R"({"id":"deep","a":)" + std::string(static_cast<std::size_t>(depth - 1), '[')
        + std::string(static_cast<std::size_t>(depth - 1), ']') + "}";
}

TEST(JsonMembers, AgreeWithTheFullParseOnEveryText)
{
    const std::vector<std::string> texts {
        R"({"timestamp":"2026-03-04T12:00:00Z","sessionID":"S","id":"I","input":{"text":"x"}})",
        R"({"id":"first","id":"second"})",
        R"({"id":"first","id":5})",
        R"({"id":5,"id":"last"})",
        R"({"\u0069d":"escaped name","tim\u0065stamp":"t"})",
        R"({"id":"a\nb\t\"q\" \u00e9 \/ \\"})",
        R"({"id":"pair \ud83d\ude00"})",
        R"({"timestamp":1,"sessionID":null,"id":["x"]})",
        R"({"x":{"id":"inner"},"y":[{"timestamp":"t"}]})",
        R"({"id":"big","n":123456789012345678901234567890})",
        R"({"id":"tiny","n":1e-400,"m":-0.0,"k":18446744073709551615})",
        R"({"id":"huge","n":1e400})",
        "\xEF\xBB\xBF{\"id\":\"after a byte order mark\"}",
        " \t\r\n{\"id\":\"spaced\"} \n",
        "{\"id\":\"caf\xC3\xA9\"}",
        "{}",
        "",
        "[]",
        R"("id")",
        "5",
        "null",
        "{",
        R"({"id":"a"} x)",
        R"({"id":"a"}{})",
        R"({"id":"a",})",
        "{'id':'a'}",
        "{\"id\":\"raw\x01control\"}",
        "{\"id\":\"raw\ttab\"}",
        "{\"id\":\"\xFF\"}",
        "{\"id\":\"\xED\xA0\x80\"}",
        "{\"id\":\"\xC0\xAF\"}",
        R"({"id":"\ud800"})",
        R"({"id":"\udc00"})",
        R"({"id":"\uD800\u0041"})",
        R"({"id":"\\ud800 is text"})",
        R"({"id":"\x"})",
        std::string("{\"id\":\"a\"}\0", 11),
        std::string("{\"i\0d\":\"a\"}", 11),
        std::string("{\"id\":\"a\\u0000b\"}"),
        R"({"id":NaN})",
        R"({"id":"a","n":Infinity})",
        R"({"id":"a","n":01})",
        nested(509),
        nested(510),
        nested(511),
        nested(512),
        nested(513),
    };
    OBXJsonMembers reader(names);
    for (const auto& text : texts)
        EXPECT_EQ(reader.read(text), parsedMembers(text)) << text.substr(0, 80);
}

TEST(JsonMembers, ReadsTheLastValueOfARepeatedName)
{
    OBXJsonMembers reader(names);
    const auto values = reader.read(R"({"sessionID":"S","id":"first","id":"second"})");
    ASSERT_TRUE(values);
    EXPECT_EQ(*values, (OBXJsonMembers::Values { std::nullopt, "S", "second" }));
}

} // namespace
