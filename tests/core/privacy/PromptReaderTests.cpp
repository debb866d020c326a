// Tests of the prompt reader: strict Base64 and opening sealed lines, with every way a line fails.
#include "core/privacy/Base64.hpp"
#include "core/privacy/PromptReader.hpp"
#include "core/support/Error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

#include "PromptVectors.inc"

std::optional<std::string> decoded(std::string_view text)
{
    const auto size = OBXBase64::decodedSize(text);
    if (!size)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(*size);
    if (!OBXBase64::decode(text, bytes))
        return std::nullopt;
    return std::string(bytes.begin(), bytes.end());
}

OBXSecureBytes keyFromBase64(std::string_view text)
{
    const auto bytes = decoded(text).value();
    return OBXSecureBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

OBXSecureBytes testKey()
{
    return keyFromBase64(keyBase64);
}

struct ExpectedError {
    std::string domain;
    std::int64_t code;
};

ExpectedError errorOf(std::string_view line, const OBXSecureBytes& key)
{
    try {
        OBXPromptReader::decrypt(line, key);
    } catch (const OBXError& error) {
        return { error.domain(), error.code() };
    }
    return { "no error", 0 };
}

const ExpectedError fileCorrupt { OBXError::generalDomain, OBXError::fileCorruptCode };
const ExpectedError authenticationFailure { OBXPromptReader::cipherDomain, OBXPromptReader::authenticationFailureCode };
const ExpectedError incorrectSize { OBXPromptReader::cipherDomain, OBXPromptReader::incorrectParameterSizeCode };

void expectError(std::string_view line, const OBXSecureBytes& key, const ExpectedError& expected)
{
    const auto actual = errorOf(line, key);
    EXPECT_EQ(actual.domain, expected.domain) << line;
    EXPECT_EQ(actual.code, expected.code) << line;
}

std::string withCharacterChanged(std::string_view line, std::size_t index)
{
    std::string changed(line);
    changed[index] = changed[index] == 'A' ? 'B' : 'A';
    return changed;
}

TEST(StrictBase64, DecodesTheStandardVectors)
{
    const std::vector<std::pair<std::string_view, std::string_view>> vectors = {
        { "", "" },
        { "Zg==", "f" },
        { "Zm8=", "fo" },
        { "Zm9v", "foo" },
        { "Zm9vYg==", "foob" },
        { "Zm9vYmE=", "fooba" },
        { "Zm9vYmFy", "foobar" },
        { "+/+/", "\xfb\xff\xbf" },
    };
    for (const auto& [text, bytes] : vectors)
        EXPECT_EQ(decoded(text), std::string(bytes)) << text;
}

TEST(StrictBase64, RefusesAnythingButStrictText)
{
    for (const std::string_view text : { "Zg", "Zg=", "Zm9v\n", "Zm9v ", " Zm9v", "Zm\n9v", "Zm9v\r\n", "Zm9-", "Zm9_",
             "====", "Z===", "Zg==Zg==", "Z=g=", "Zm9v=", "Zm9vYg=\n", "Zm9\xc3\xa9" })
        EXPECT_FALSE(decoded(text).has_value()) << text;
}

TEST(StrictBase64, RefusesAnOutputOfTheWrongSize)
{
    std::vector<std::uint8_t> tooSmall(2);
    EXPECT_FALSE(OBXBase64::decode("Zm9v", tooSmall));
}

TEST(PromptReaderDecrypt, OpensALineSealedByAnotherImplementation)
{
    const Json record = OBXPromptReader::decrypt(sealedRecord, testKey());
    EXPECT_EQ(record, Json::parse(recordPlaintext));
    EXPECT_EQ(record["input"]["text"], "h\u00e9llo \u2713");
}

TEST(PromptReaderDecrypt, ALineSealedWithAnotherKeyFailsAuthentication)
{
    expectError(sealedRecordOtherKey, testKey(), authenticationFailure);
}

TEST(PromptReaderDecrypt, AnyChangedCharacterFailsAuthentication)
{
    // Nonce, ciphertext and tag: the first, a middle and the last significant character.
    const std::string_view line = sealedRecord;
    const std::size_t lastSignificant = line.find_last_not_of('=');
    for (const std::size_t index : { std::size_t { 0 }, std::size_t { 10 }, line.size() / 2, lastSignificant - 1 })
        expectError(withCharacterChanged(line, index), testKey(), authenticationFailure);
}

TEST(PromptReaderDecrypt, APlaintextThatIsNotAnObjectIsCorrupt)
{
    expectError(sealedArray, testKey(), fileCorrupt);
    expectError(sealedBareString, testKey(), fileCorrupt);
}

TEST(PromptReaderDecrypt, APlaintextThatIsNotJsonFailsAsTheJsonReaderDoes)
{
    const ExpectedError jsonError { OBXError::generalDomain, OBXPromptReader::jsonReadCode };
    expectError(sealedNotJson, testKey(), jsonError);
    expectError(sealedEmpty, testKey(), jsonError);
}

TEST(PromptReaderDecrypt, ALineThatIsNotStrictBase64IsCorrupt)
{
    const std::string line(sealedRecord);
    for (const std::string& changed : { line + "\n", line + " ", " " + line, line.substr(0, line.size() - 1),
             line.substr(0, 40) + "\n" + line.substr(40), std::string("not a sealed record"), std::string("@@@@") })
        expectError(changed, testKey(), fileCorrupt);
}

TEST(PromptReaderDecrypt, ABoxShorterThanNonceAndTagHasTheWrongSize)
{
    // 27 bytes, and nothing at all.
    expectError("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", testKey(), incorrectSize);
    expectError("", testKey(), incorrectSize);
}

TEST(PromptReaderDecrypt, AKeyOfTheWrongSizeIsRefusedBeforeTheLineIsRead)
{
    // The short line would otherwise fail on its size, the good line would open.
    for (const std::size_t size : { std::size_t { 0 }, std::size_t { 31 }, std::size_t { 33 } }) {
        const OBXSecureBytes key(size);
        expectError("AAAA", key, fileCorrupt);
        expectError(sealedRecord, key, fileCorrupt);
    }
}

} // namespace
