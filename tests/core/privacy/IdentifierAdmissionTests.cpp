// Tests of identifier admission: random-looking tokens, the correlation hash and hashed secrets.
#include "core/privacy/CorrelationHash.hpp"
#include "core/privacy/IdentifierAdmission.hpp"
#include "core/privacy/MetadataAllowList.hpp"
#include "core/privacy/Redaction.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using OBXPrivacy::looksRandom;

TEST(LooksRandom, TellsTokensFromNames)
{
    for (const char* name :
        { "claude-3-5-sonnet-20241022", "gpt-4o-mini-2024-07-18", "anthropic.claude-3-5-sonnet-20240620-v1:0",
            "meta-llama/Llama-3.3-70B-Instruct-Turbo", "mistralai/Mixtral-8x7B-Instruct-v0.1",
            "Qwen2.5-Coder-32B-Instruct", "llama3.1:8b", "ollama", "openrouter", "ContextCompactionEnabled",
            "PromptCacheStrategyDefault", "16.4", "24A335", "3f1c9e0a7b5d2c4e6f8a0b1c3d5e7f9a1b3c5d7e",
            "6F9619FF-8B86-D011-B42D-00C04FC964FF", "req_1", "ses_abc", "us-east-1", "x86_64", "arm64",
            "@cf/meta/llama-3-8b-instruct", "gemini-2.0-flash-thinking-exp-01-21", "deepseek-r1-distill-llama-70b" })
        EXPECT_FALSE(looksRandom(name)) << name;
    for (const char* token : { "Q7fK2mX9pL4vN8rT3wY6", "ses_Q7fK2mX9pL4vN8rT3wY6aB", "a8f3k2m9x7q1w5e4r6t0y2u8",
             "wJalrXUtnFEMIK7MDENGbPxRfiCYEXAMPLEKEY", "model x4Kp9Lm2Qz7Rt5Wv8Ny3" })
        EXPECT_TRUE(looksRandom(token)) << token;
}

// The digest of the collection's UUID text followed by the identifier, in lower-case hexadecimal:
// the same identifier hashes alike within one package and differently in another.
TEST(CorrelationHash, IsTheSha256OfTheCaptureIDThenTheIdentifier)
{
    const auto capture = OBXUUID::parse("6F9619FF-8B86-4011-B42D-00C04FC964FF").value();
    EXPECT_EQ(OBXPrivacy::correlationHash("sk-ant-api03-abc", capture),
        "f881331155dbebd4a14072bbba2225393cc56462fa7d7463f4cac0ee1fa1b71b");
    EXPECT_EQ(
        OBXPrivacy::correlationHash("", capture), "1ff042614613b2fa2fc51e13537a9ed56aabe0f462f1d72234c566158e70f658");
    EXPECT_EQ(OBXPrivacy::correlationHash("\xC3\xA9\xC3\xA9\xC3\xA9", capture),
        "c428e50d775f138e1c16381d6254552f8f03abafc1e5d5315446391ad5a87264");
    EXPECT_NE(OBXPrivacy::correlationHash("sk-ant-api03-abc", OBXUUID::random()),
        OBXPrivacy::correlationHash("sk-ant-api03-abc", capture));
}

TEST(AdmittedIdentifier, HashesSecretsAndTokensAndKeepsNames)
{
    const OBXUUID capture = OBXUUID::random();
    const std::string key = "gsk_Zq8mW3xY7vK2pL9nB4cR6tH1jF5dS0aGeZq8mW3xY7vK2pL9nB4cR6t";
    EXPECT_EQ(OBXPrivacy::admittedIdentifier(Json(key), capture), OBXPrivacy::correlationHash(key, capture));
    EXPECT_EQ(OBXPrivacy::admittedIdentifier(Json("Q7fK2mX9pL4vN8rT3wY6"), capture),
        OBXPrivacy::correlationHash("Q7fK2mX9pL4vN8rT3wY6", capture));
    EXPECT_EQ(
        OBXPrivacy::admittedIdentifier(Json("claude-3-5-sonnet-20241022"), capture), "claude-3-5-sonnet-20241022");
    EXPECT_EQ(OBXPrivacy::admittedIdentifier(Json("a=b"), capture), std::nullopt);
    EXPECT_EQ(OBXPrivacy::admittedIdentifier(Json(1), capture), std::nullopt);
}

TEST(AdmitIdentifiers, HashesSessionsAndSecretsAtEveryLevel)
{
    const OBXUUID capture = OBXUUID::random();
    const Json original
        = Json::parse(R"({"sessionID":"SES_Ab","model":"gpt-4.1","source":"hf_Zq8mW3xY7vK2pL9nB4cR6tH1jF5dS0aGeQ",
        "promptTokens":12,"record":{"sessionID":"x","id":"Q7fK2mX9pL4vN8rT3wY6","provider":"openai"}})");
    Json reduced = OBXPrivacy::metadata(original);
    OBXPrivacy::admitIdentifiers(reduced, original, capture);
    const Json expected = {
        { "sessionID", OBXPrivacy::captureSessionID("SES_Ab", capture) },
        { "model", "gpt-4.1" },
        { "source", OBXPrivacy::correlationHash("hf_Zq8mW3xY7vK2pL9nB4cR6tH1jF5dS0aGeQ", capture) },
        { "promptTokens", 12 },
        { "record",
            { { "sessionID", OBXPrivacy::captureSessionID("x", capture) },
                { "id", OBXPrivacy::correlationHash("Q7fK2mX9pL4vN8rT3wY6", capture) }, { "provider", "openai" } } },
    };
    EXPECT_EQ(reduced, expected);
}

} // namespace
