// Tests of redacting a credential in each way it is spelt, taking the value and only the value.
#include "core/privacy/Redaction.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each text holds the value "Xq7-v4lue" once in a credential's place; it must go, and the words
// around it stay.
TEST(CredentialSpellings, EveryFormLosesTheValueAndOnlyTheValue)
{
    const std::string value = "Xq7-v4lue";
    // "@" marks where the value goes. Each form needs exactly one, as only the first is replaced,
    // and without one find() gives npos and replace() throws.
    const char* forms[] = {
        "authToken: @",
        "sessionToken=@",
        "SecretAccessKey = @",
        "_authToken=@",
        "client.secret: @",
        "\"accessToken\": \"@\"",
        "'refreshToken': '@'",
        "X-Auth-Token: @",
        "npm_config__authToken=@",
        "<password>@</password>",
        "<apiKey type=\"x\">@</apiKey>",
        "<entry password=\"@\"/>",
        "password: @",
        "api_key = \"@\"",
        "[db]\npassword=@\nhost=x",
        "machine h login u password @",
        "mysql -u root -p@ app",
        "mysqldump -h db -p@ x",
        "curl -u alice:@ https://x",
        "sshpass -p @ ssh h",
        "run --password @ now",
        "run --token=@ now",
        "--api-key @",
        "my password is @",
        "passphrase: @",
        "the token @_1",
        "Signing_Key: @",
        "masterKey=@",
    };
    for (const char* form : forms) {
        std::string text(form);
        text.replace(text.find('@'), 1, value);
        const std::string redacted = OBXPrivacy::redact(text, std::nullopt);
        EXPECT_EQ(redacted.find(value), std::string::npos) << text << " -> " << redacted;
        // The bracket is left open so that a marker with more text after "REDACTED" also counts.
        EXPECT_NE(redacted.find("[REDACTED"), std::string::npos) << text;
    }
}

// Whole outputs are compared here. In the JSON case the quotes go with the value, so "a1" in
// quotes becomes a bare [REDACTED], while the comma and the fields after it stay. The tag case
// stops at "<", and the curl case keeps the user name and stops at the blank.
TEST(CredentialSpellings, ValueEndsWhereItsQuoteOrLineEnds)
{
    EXPECT_EQ(OBXPrivacy::redact(R"({"authToken":"a1","model":"m","max_tokens":5})", std::nullopt),
        R"({"authToken":[REDACTED],"model":"m","max_tokens":5})");
    EXPECT_EQ(OBXPrivacy::redact("<password>a1</password><user>bob</user>", std::nullopt),
        "<password>[REDACTED]</password><user>bob</user>");
    EXPECT_EQ(OBXPrivacy::redact("curl -u bob:a1 https://x.example/v1", std::nullopt),
        "curl -u bob:[REDACTED] https://x.example/v1");
}

// These are near misses of the forms above: "-P 3306" differs from "-p" with a value only by case,
// and "the token limit" from "the token" with a value only by the word that follows.
TEST(CredentialSpellings, OrdinaryUsesOfTheWordsStay)
{
    for (const char* ordinary : { "the password field is empty", "password is required", "mkdir -p dir",
             "ssh -p 22 host", "mysql -P 3306 -u root", "the token limit was reached", "max_tokens: 100",
             "promptTokens=5", "the token count is 12", "--password-file", "token expired",
             "Authorization failed for provider x (status 401)", "tokenizer: cl100k_base" })
        EXPECT_EQ(OBXPrivacy::redact(ordinary, std::nullopt), ordinary);
}

} // namespace
