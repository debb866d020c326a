// Tests of the prompt record sanitiser: kept fields, the cut, data URIs, binary bodies and redaction.
#include "core/privacy/PromptSanitiser.hpp"

#include "core/support/Json.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using OBXPrivacy::sanitizedPromptRecord;

const Json omittedSide = { { "omitted", "Binary content is not included by this collector." } };

Json textSide(std::string text)
{
    return { { "encoding", "utf8" }, { "text", std::move(text) } };
}

Json sanitizedInput(const std::string& text, std::string_view homeDirectory = "/Users/alice")
{
    return sanitizedPromptRecord({ { "input", textSide(text) } }, homeDirectory)["input"];
}

TEST(PromptSanitiser, KeepsMetadataIdSidesAndTruncationFlag)
{
    const Json record = {
        { "id", "rec-1" },
        { "model", "claude-sonnet" },
        { "promptTokens", 12 },
        { "conversation", "secret prose" },
        { "record", { { "provider", "anthropic" }, { "prompt", "x" } } },
        { "input", textSide("Hello from /Users/alice/project with Bearer abc123") },
        { "output", { { "encoding", "utf8" }, { "text", "ok" }, { "extra", 1 } } },
        { "outputTruncated", true },
    };
    const Json expected = {
        { "id", "rec-1" },
        { "model", "claude-sonnet" },
        { "promptTokens", 12 },
        { "record", { { "provider", "anthropic" } } },
        { "input",
            { { "encoding", "utf8" }, { "text", "Hello from ~/project with Bearer [REDACTED]" },
                { "truncatedByCollector", false } } },
        { "output", { { "encoding", "utf8" }, { "text", "ok" }, { "truncatedByCollector", false } } },
        { "outputTruncated", true },
    };
    EXPECT_EQ(sanitizedPromptRecord(record, "/Users/alice"), expected);
}

TEST(PromptSanitiser, TakesTheHomeDirectoryOutOfIdentifiers)
{
    const Json record = { { "model", "/Users/alice/models/local-7b" }, { "id", "/Users/alice" } };
    EXPECT_EQ(
        sanitizedPromptRecord(record, "/Users/alice"), (Json { { "model", "~/models/local-7b" }, { "id", "~" } }));
    EXPECT_EQ(sanitizedPromptRecord(record, ""), record);
}

TEST(PromptSanitiser, LeavesOutSidesThatAreNotObjects)
{
    const Json result = sanitizedPromptRecord(
        { { "input", "plain prompt" }, { "id", "a=b" }, { "outputTruncated", "yes" } }, "/Users/alice");
    EXPECT_EQ(result, Json::object());
    EXPECT_EQ(sanitizedPromptRecord(Json::array({ 1 }), "/h"), Json::object());
}

TEST(PromptSanitiser, OmitsSidesThatAreNotUtf8Text)
{
    for (const Json& side :
        { Json { { "encoding", "base64" }, { "text", "aGk=" } }, Json { { "encoding", "UTF8" }, { "text", "hi" } },
            Json { { "encoding", "utf8" } }, Json { { "encoding", "utf8" }, { "text", 5 } }, Json::object() }) {
        EXPECT_EQ(sanitizedPromptRecord({ { "output", side } }, "/h")["output"], omittedSide) << side.dump();
    }
}

TEST(PromptSanitiser, CutsAtUserPerceivedCharacters)
{
    const std::string exact(OBXPrivacy::promptBodyCharactersPerSide, 'a');
    const Json whole = sanitizedInput(exact);
    EXPECT_EQ(whole["text"], exact);
    EXPECT_EQ(whole["truncatedByCollector"], false);

    const Json cut = sanitizedInput(exact + "b");
    EXPECT_EQ(cut["text"], exact);
    EXPECT_EQ(cut["truncatedByCollector"], true);

    // Each "e" with a combining acute accent is one character of three bytes; a family emoji of
    // several code points joined by zero-width joiners is one character too.
    std::string accented;
    for (std::size_t i = 0; i < OBXPrivacy::promptBodyCharactersPerSide; ++i)
        accented += "e\xCC\x81";
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    const Json graphemes = sanitizedInput(accented + family);
    EXPECT_EQ(graphemes["text"], accented);
    EXPECT_EQ(graphemes["truncatedByCollector"], true);
    const Json fits = sanitizedInput(accented.substr(3) + family);
    EXPECT_EQ(fits["text"], accented.substr(3) + family);
    EXPECT_EQ(fits["truncatedByCollector"], false);

    // A carriage return and line feed are one character too.
    const std::string lines = std::string(OBXPrivacy::promptBodyCharactersPerSide - 1, 'a') + "\r\n";
    const Json crlf = sanitizedInput(lines + "b");
    EXPECT_EQ(crlf["text"], lines);
    EXPECT_EQ(crlf["truncatedByCollector"], true);
}

TEST(PromptSanitiser, RemovesDataUrisBeforeTheCut)
{
    const std::string prose(100'000, 'p');
    const std::string uri = "data:image/png;base64," + std::string(100'000 - 22, 'A');
    const Json side = sanitizedInput(prose + " " + uri + " " + prose);
    EXPECT_EQ(side["text"], prose + " [binary omitted] " + prose);
    EXPECT_EQ(side["truncatedByCollector"], false);
}

TEST(PromptSanitiser, RedactsBeforeAndAfterTheCut)
{
    const std::size_t limit = OBXPrivacy::promptBodyCharactersPerSide;
    const std::string filler(limit - 5, 'x');
    // A key straddling the limit is redacted whole before the cut; its head does not remain.
    const Json key = sanitizedInput(filler + " sk-abcdefghijkl");
    EXPECT_EQ(key["text"], filler + " [RED");
    EXPECT_EQ(key["truncatedByCollector"], true);
    // So is a home path, which then fits.
    const Json homeSide = sanitizedInput(filler + " /Users/alice/x");
    EXPECT_EQ(homeSide["text"], filler + " ~/x");
    EXPECT_EQ(homeSide["truncatedByCollector"], false);
    EXPECT_EQ(sanitizedInput("in /Users/alice", "")["text"], "in /Users/alice");
}

TEST(PromptSanitiser, RedactsTheStringsOfAJsonBodyBeforeWritingItBack)
{
    const Json side
        = sanitizedInput(R"({"content":"psql https://bob:hunter2pw@db.example.com/ ; cat /Users/alice/.netrc",)"
                         R"("auth":"Bearer\tabc123","cwd":"/USERS/ALICE","/Users/alice/key":1,)"
                         R"("headers":[{"name":"X-Api-Key","value":"k123"}],"text":"token: t0k"})");
    EXPECT_EQ(side["text"],
        R"({"auth":"Bearer [REDACTED]","content":"psql https:\/\/[REDACTED]@db.example.com\/ ; cat ~\/.netrc",)"
        R"("cwd":"~","headers":[{"name":"X-Api-Key","value":[REDACTED]}],"text":"token: [REDACTED]","~\/key":1})");
}

struct BodyCase {
    const char* name;
    std::string text;
    std::string expected;
};

class BinaryBodyTest : public testing::TestWithParam<BodyCase> { };

TEST_P(BinaryBodyTest, RemovesBinaryBodies)
{
    EXPECT_EQ(sanitizedInput(GetParam().text)["text"], GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(PromptSanitiser, BinaryBodyTest,
    testing::Values(
        BodyCase { "ChatImagePart",
            R"({"model": "m", "messages": [{"role": "user", "content": [{"type": "text", "text": "look"},
               {"type": "image_url", "image_url": {"url": "data:image/png;base64,iVBORw0KGgo="}}]}]})",
            R"({"messages":[{"content":[{"text":"look","type":"text"},{"omitted":"binary attachment"}],"role":"user"}],"model":"m"})" },
        BodyCase { "TypedImageWithNestedData",
            R"([{"type": "image", "source": {"type": "base64", "data": "iVBORw0KGgo="}}, 1.5e0, null])",
            R"([{"omitted":"binary attachment"},1.5,null])" },
        BodyCase { "AudioKeyAtDepth", R"({"a": {"b": [{"audio": {"data": "AAAA", "format": "wav"}}]}})",
            R"({"a":{"b":[{"audio":"[binary omitted]"}]}})" },
        BodyCase { "BinaryKeysWithoutType", R"({"base64": 7, "image_url": null, "type": 3})",
            R"({"base64":"[binary omitted]","image_url":"[binary omitted]","type":3})" },
        BodyCase { "DataUriInJsonStringKept", R"({"text": "data:image/png;base64,AAAA"})",
            R"({"text":"data:image\/png;base64,AAAA"})" },
        BodyCase {
            "CapitalDataUriInPlainText", "see DATA:IMAGE/PNG;BASE64,IVBORW0KGGO= here", "see [binary omitted] here" },
        BodyCase { "DataUriAtTheStartAfterOtherColons", "data:image/png;base64,AAAA a:b \u00e9:c d\u00e9ta:x",
            "[binary omitted] a:b \u00e9:c d\u00e9ta:x" },
        BodyCase { "SeveralDataUris", "a data:audio/wav;base64,UklG,b data:application/pdf;base64,JVBE;",
            "a [binary omitted],b [binary omitted];" },
        BodyCase { "IncompleteDataUri", "data:image/png;base64, data:video/mp4,AAAA data:text/plain;base64,QQ==",
            "data:image/png;base64, data:video/mp4,AAAA data:text/plain;base64,QQ==" },
        BodyCase { "BodyAfterByteOrderMarkAndWhiteSpace", "\xEF\xBB\xBF \r\n\t{\"audio\": {\"data\": \"AAAA\"}}",
            R"({"audio":"[binary omitted]"})" },
        BodyCase { "BareJsonStringIsText", R"("data:image/gif;base64,R0lG")", R"("[binary omitted]")" },
        BodyCase { "NumberOutOfRangeFallsBackToText", R"({"n": 1e999, "u": "data:image/png;base64,AAAA"})",
            R"({"n": 1e999, "u": "[binary omitted]"})" }),
    [](const testing::TestParamInfo<BodyCase>& testCase) { return testCase.param.name; });

TEST(PromptSanitiser, BodyNestedBeyondTheParserLimitIsText)
{
    const std::string deep = std::string(100'000, '[') + "\"data:image/png;base64,AAAA\"" + std::string(100'000, ']');
    const Json side = sanitizedInput(deep);
    EXPECT_EQ(side["text"], std::string(100'000, '[') + "\"[binary omitted]\"" + std::string(100'000, ']'));
}

TEST(PromptSanitiser, HostileDataUriRunsFinish)
{
    // Every "data:image/" shares one long subtype run with no base64 marker after it.
    std::string hostile;
    for (int i = 0; i < 200'000; ++i)
        hostile += "data:image/";
    const Json side = sanitizedInput(hostile);
    EXPECT_EQ(side["text"].get<std::string>().size(), OBXPrivacy::promptBodyCharactersPerSide);
    EXPECT_EQ(side["truncatedByCollector"], true);
}

TEST(PromptSanitiser, InvalidUtf8TextComesBackWritable)
{
    const Json record = { { "input", textSide(std::string("caf\xC3") + "\xff\xfe data") } };
    const Json result = sanitizedPromptRecord(record, "/h");
    EXPECT_EQ(result["input"]["text"], "caf\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD data");
    EXPECT_NO_THROW(OBXJson::compact(result));
}

} // namespace
