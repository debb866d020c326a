// Tests of reading a property list's top-level strings in binary, XML and old text forms.
#include "core/support/PropertyListStrings.hpp"
#include "core/support/TextPropertyList.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Strings = std::map<std::string, std::string>;

std::optional<Strings> read(std::string_view bytes)
{
    constexpr std::array<std::string_view, 3> keys = { "CFBundleVersion", "DTXcodeBuild", "k" };
    return OBXPropertyListStrings::read(bytes, keys);
}

std::string fromHex(std::string_view hex)
{
    std::string bytes;
    for (std::size_t index = 0; index + 1 < hex.size(); index += 2)
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(index, 2)), nullptr, 16));
    return bytes;
}

// Made by Python's plistlib: {"CFBundleVersion": "1.0 é😀" (UTF-16), "DTXcodeBuild": "16C5032a",
// "Nested": {"a": [1, 2]}, "Number": 5}.
const std::string binaryFixture
    = fromHex("62706c6973743030d4010203040506070c5f100f434642756e646c6556657273696f6e5c445458636f64654275696c64"
              "564e6573746564564e756d626572670031002e0030002000e9d83dde00583136433530333261d108095161a20a0b1001"
              "1002100508112330373e4d56595b5e60620000000000000101000000000000000d000000000000000000000000000000"
              "64");

// A binary property list of `objects`, referring to each other with two-byte references.
std::string binaryPropertyList(const std::vector<std::string>& objects, std::uint64_t top = 0)
{
    const auto bigEndian = [](std::uint64_t value, int width) {
        std::string bytes;
        for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
            bytes += static_cast<char>((value >> shift) & 0xFF);
        return bytes;
    };
    std::string data = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (const std::string& object : objects) {
        offsets.push_back(data.size());
        data += object;
    }
    const std::uint64_t table = data.size();
    for (const std::uint64_t offset : offsets)
        data += bigEndian(offset, 4);
    data += std::string(6, '\0') + '\x04' + '\x02';
    data += bigEndian(objects.size(), 8) + bigEndian(top, 8) + bigEndian(table, 8);
    return data;
}

std::string reference(std::uint16_t index)
{
    return { static_cast<char>(index >> 8), static_cast<char>(index & 0xFF) };
}

TEST(PropertyListStringsTest, ReadsTopLevelStringsOfBinaryLists)
{
    ASSERT_EQ(binaryFixture.size(), 145u);
    EXPECT_EQ(read(binaryFixture),
        (Strings { { "CFBundleVersion", "1.0 \xC3\xA9\xF0\x9F\x98\x80" }, { "DTXcodeBuild", "16C5032a" } }));
}

TEST(PropertyListStringsTest, NeverCrashesOnCutOrAlteredBinaryLists)
{
    for (std::size_t size = 0; size < binaryFixture.size(); ++size)
        EXPECT_FALSE(read(binaryFixture.substr(0, size)).has_value()) << size;
    for (std::size_t position = 8; position < binaryFixture.size(); ++position) {
        for (const char replacement : { '\x00', '\x0f', '\x7f', '\xff' }) {
            std::string altered = binaryFixture;
            altered[position] = replacement;
            (void)read(altered);
        }
    }
}

TEST(PropertyListStringsTest, SharedContainersAreNeverExpanded)
{
    // Forty arrays each holding the next one four times: 4^40 nodes if expanded.
    std::vector<std::string> objects = { "\xD2" + reference(1) + reference(2) + reference(3) + reference(4),
        "\x5F\x10\x0F"
        "CFBundleVersion",
        "\x5C"
        "DTXcodeBuild",
        "\x54"
        "16.2",
        "" };
    const std::uint16_t firstArray = 4;
    for (std::uint16_t level = 0; level < 40; ++level) {
        const std::uint16_t next = firstArray + level + 1;
        objects[firstArray + level] = "\xA4" + reference(next) + reference(next) + reference(next) + reference(next);
        objects.push_back("");
    }
    objects.back() = "\xA0";
    EXPECT_EQ(read(binaryPropertyList(objects)), (Strings { { "CFBundleVersion", "16.2" } }));

    // A dictionary that contains itself.
    const std::vector<std::string> cycle = { "\xD1" + reference(1) + reference(0), "\x51k" };
    EXPECT_EQ(read(binaryPropertyList(cycle)), Strings {});

    // One key given twice keeps its first value.
    const std::vector<std::string> twice
        = { "\xD2" + reference(1) + reference(1) + reference(2) + reference(3), "\x51k",
              "\x51"
              "a",
              "\x51"
              "b" };
    EXPECT_EQ(read(binaryPropertyList(twice)), (Strings { { "k", "a" } }));
}

TEST(PropertyListStringsTest, RefusesTopLevelsThatAreNotDictionaries)
{
    EXPECT_FALSE(read(binaryPropertyList({ "\xA0" })).has_value());
    EXPECT_FALSE(read(binaryPropertyList({ "\x51x" })).has_value());
    EXPECT_FALSE(read(binaryPropertyList({ "\xD0" }, 1)).has_value());
    EXPECT_FALSE(read(R"(<?xml version="1.0"?><plist version="1.0"><string>1</string></plist>)").has_value());
    EXPECT_FALSE(read("( CFBundleVersion, 1 )").has_value());
    EXPECT_FALSE(read("\"CFBundleVersion\"").has_value());
    EXPECT_FALSE(read("<0fbd>").has_value());
    EXPECT_FALSE(read("").has_value());
}

TEST(PropertyListStringsTest, ReadsXmlListsAndRefusesDeepNesting)
{
    const auto xml = [](int depth) {
        std::string text = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
                           "<key>CFBundleVersion</key><string>2&amp;3</string><key>Empty</key><array/>"
                           "<key>Deep</key>";
        for (int level = 1; level < depth; ++level)
            text += "<array>";
        for (int level = 1; level < depth; ++level)
            text += "</array>";
        return text + "</dict></plist>";
    };
    EXPECT_EQ(read(xml(OBXPropertyListStrings::maximumXmlNesting)), (Strings { { "CFBundleVersion", "2&3" } }));
    EXPECT_FALSE(read(xml(OBXPropertyListStrings::maximumXmlNesting + 1)).has_value());
}

TEST(PropertyListStringsTest, ReadsTheOldTextForm)
{
    const std::string text = "\xEF\xBB\xBF// A bundle's information, by hand\n"
                             "{\n"
                             "  /* the build */ CFBundleVersion = \"16 \\\"C\\\"\\t\\\\ \\U00e9\\Ud83d\\ude00\\101\";\n"
                             "  DTXcodeBuild = 16C5032a;\n"
                             "  'k' = 'single';\n"
                             "  Nested = { k = inner; CFBundleVersion = inner; };\n"
                             "  List = ( a, \"b\", <0fbd 771f>, { k = c; }, (), );\n"
                             "  Empty = {};\n"
                             "  Icon = < 0F bd >;\n"
                             "}\n";
    EXPECT_EQ(read(text),
        (Strings { { "CFBundleVersion",
                       "16 \"C\"\t\\ \xC3\xA9\xF0\x9F\x98\x80"
                       "A" },
            { "DTXcodeBuild", "16C5032a" }, { "k", "single" } }));
    // Containers under a wanted key are not strings; the first of two equal keys counts.
    EXPECT_EQ(read("{ k = (a); DTXcodeBuild = one; DTXcodeBuild = two; }"), (Strings { { "DTXcodeBuild", "one" } }));
    // A lone surrogate and invalid UTF-8 come back as replacement characters.
    EXPECT_EQ(read("{ k = \"\\Ud800x\xFF\"; }"), (Strings { { "k", "\xEF\xBF\xBDx\xEF\xBF\xBD" } }));
}

TEST(PropertyListStringsTest, RefusesMalformedOldTextForm)
{
    for (const std::string_view bad : { "{ k = v }", "{ k = v; ", "{ k v; }", "{ = v; }", "{ k = ; }", "{ k = v; } x",
             "{ k = \"v; }", "{ k = <0fb>; }", "{ k = <0fxz>; }", "{ k = (a b); }", "{ k = (a,; }", "{ k = v; /* }",
             "{ k = v; } }", "{ k = {; }", "{ (a) = v; }", "{ k = v;; }", "{ k = @; }" })
        EXPECT_FALSE(read(bad).has_value()) << bad;

    const auto nested = [](int depth) {
        std::string text = "{ k = v; d = ";
        for (int level = 1; level < depth; ++level)
            text += level % 2 ? "(" : "{ x = ";
        for (int level = depth - 1; level >= 1; --level)
            text += level % 2 ? ")" : "; }";
        return text + "; }";
    };
    EXPECT_EQ(read(nested(OBXTextPropertyList::maximumNesting)), (Strings { { "k", "v" } }));
    EXPECT_FALSE(read(nested(OBXTextPropertyList::maximumNesting + 1)).has_value());
    EXPECT_FALSE(read(nested(200'000)).has_value());
}

} // namespace
