// Tests of redaction, the credential rules, identifiers, endpoints and the capture session's hash.
#include "Sha256Hex.hpp"
#include "core/privacy/CredentialRuleMatcher.hpp"
#include "core/privacy/Endpoint.hpp"
#include "core/privacy/Redaction.hpp"
#include "core/privacy/SecretCatalogue.hpp"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using OBXPrivacy::redact;

struct RedactionCase {
    const char* name;
    std::string text;
    std::optional<std::string> home;
    std::string expected;
};

class RedactTest : public testing::TestWithParam<RedactionCase> { };

TEST_P(RedactTest, GivesExpectedText)
{
    const auto& example = GetParam();
    EXPECT_EQ(redact(example.text, example.home), example.expected);
}

INSTANTIATE_TEST_SUITE_P(Redaction, RedactTest,
    testing::Values(RedactionCase { "PlainTextAbsentHome", "no secrets here: /v1/messages 200", std::nullopt,
                        "no secrets here: /v1/messages 200" },
        RedactionCase { "PlainTextEmptyHome", "no secrets here", std::string(), "no secrets here" },
        RedactionCase { "EmptyText", "", std::string("/Users/alice"), "" },
        RedactionCase { "HomeEverywhere", "/Users/alice/x and file:///Users/alice/y?z, again /Users/alice",
            std::string("/Users/alice"), "~/x and file://~/y?z, again ~" },
        RedactionCase { "HomeInAnyLetterCase", "/users/ALICE/x", std::string("/Users/alice"), "~/x" },
        RedactionCase { "AuthorizationHeaderWithBearer", "Authorization: Bearer abc.def-123", std::nullopt,
            "Authorization: [REDACTED] [REDACTED]" },
        RedactionCase { "BearerAlone", "Bearer", std::nullopt, "Bearer" },
        RedactionCase { "BearerLowerCase", "token is bearer xyz123 ok", std::nullopt, "token is Bearer [REDACTED] ok" },
        RedactionCase { "BearerStopsAtQuote", "\"Bearer abc\"", std::nullopt, "\"Bearer [REDACTED]\"" },
        RedactionCase { "BearerNeedsWordBoundary", "xBearer abc", std::nullopt, "xBearer abc" },
        RedactionCase { "JsonApiKey", R"({"api_key": "s3cr3t value", "model": "m"})", std::nullopt,
            R"({"api_key": [REDACTED], "model": "m"})" },
        RedactionCase { "ApostropheValue", "password='a b c' next", std::nullopt, "password=[REDACTED] next" },
        RedactionCase { "EqualsValueUpToSemicolon", "secret=abc;rest=1", std::nullopt, "secret=[REDACTED];rest=1" },
        RedactionCase { "KeyVariants", "x-api-key:1 access_token = 2, refresh-token:3 credential=4 API KEY: 5",
            std::nullopt,
            "x-api-key:[REDACTED] access_token = [REDACTED], refresh-token:[REDACTED] credential=[REDACTED] "
            "API KEY: [REDACTED]" },
        RedactionCase { "SecretKeySevenCharacters", "sk-abcdefg", std::nullopt, "sk-abcdefg" },
        RedactionCase { "SecretKeyEightCharacters", "key sk-abcdefgh end", std::nullopt, "key [REDACTED_KEY] end" },
        RedactionCase { "SecretKeyIsCaseSensitive", "SK-abcdefghij", std::nullopt, "SK-abcdefghij" },
        RedactionCase { "UrlPassword", "see https://user:pa55@example.com/x", std::nullopt,
            "see https://[REDACTED]@example.com/x" },
        RedactionCase { "UrlPasswordUpperCaseScheme", "HTTP://u:p@h", std::nullopt, "HTTP://[REDACTED]@h" },
        RedactionCase { "QueryParameters", "GET /x?key=abc&token=def&page=2 HTTP/1.1", std::nullopt,
            "GET /x?key=[REDACTED]&token=[REDACTED]&page=2 HTTP/1.1" },
        RedactionCase { "QueryParameterAnyCase", "/x?Api_Key=abc", std::nullopt, "/x?Api_Key=[REDACTED]" },
        // A credential the single pass leaves partly in place is taken on the next pass.
        RedactionCase { "QuotedValueRunningOn", "password=\"hunter\"2 next", std::nullopt, "password=[REDACTED] next" },
        RedactionCase { "PathThatStartsWithTheHomeKept", "/Users/alicesk-abcdefghij /Users/alice.bak /Users/alice-2",
            std::string("/Users/alice"), "/Users/alicesk-abcdefghij /Users/alice.bak /Users/alice-2" },
        RedactionCase { "HomeBeforeAPathBoundary", R"(/Users/alice:/Users/alice/x "/Users/alice")",
            std::string("/Users/alice"), R"(~:~/x "~")" },
        // The further rules, each on the shape it closes.
        RedactionCase { "AuthorizationBasic", "Authorization: Basic dXNlcjpwYXNz", std::nullopt,
            "Authorization: [REDACTED] [REDACTED]" },
        RedactionCase { "AuthorizationDigest", "authorization: Digest username=\"bob\", response=\"6629fae4\"",
            std::nullopt, "authorization: [REDACTED] [REDACTED]" },
        RedactionCase { "ProxyAuthorizationToken", "Proxy-Authorization: Token abc123\nnext line", std::nullopt,
            "Proxy-Authorization: [REDACTED] [REDACTED]\nnext line" },
        RedactionCase {
            "CookieHeader", "Cookie: session=abc; theme=dark", std::nullopt, "Cookie: [REDACTED]; theme=dark" },
        RedactionCase { "SetCookieHeader", "Set-Cookie: id=a3fWa; Expires=Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt,
            "Set-Cookie: [REDACTED]; Expires=Wed, 21 Oct 2015 07:28:00 GMT" },
        // A header's value ends with the header, never with the line or the body around it.
        RedactionCase { "HeaderInsideJsonString",
            R"({"headers":"Authorization: Basic dXNlcjpwYXNz","model":"claude-3","max_tokens":100})", std::nullopt,
            R"({"headers":"Authorization: [REDACTED] [REDACTED]","model":"claude-3","max_tokens":100})" },
        RedactionCase { "HeaderBeforeEscapedLineBreak", R"("Authorization: Token abc
Accept: */*")",
            std::nullopt,
            R"("Authorization: [REDACTED] [REDACTED]
Accept: */*")" },
        RedactionCase { "DigestInsideJsonString",
            R"({"h":"Authorization: Digest username="bob", response="66"","n":1})", std::nullopt,
            R"({"h":"Authorization: [REDACTED] [REDACTED]","n":1})" },
        RedactionCase { "JsonCookie", R"({"cookie": "a=1; b=2", "model": "m"})", std::nullopt,
            R"({"cookie": [REDACTED], "model": "m"})" },
        RedactionCase { "UrlTokenUserInformation", "git clone https://ghtoken123@github.com/x", std::nullopt,
            "git clone https://[REDACTED]@github.com/x" },
        RedactionCase { "PostgresUrl", "psql postgres://u:pw@db.example.com/app", std::nullopt,
            "psql postgres://[REDACTED]@db.example.com/app" },
        // An unencoded "/" ends the user information, so "pa" is a port and "/ss@host/x" a path.
        RedactionCase {
            "UrlSlashEndsUserInformation", "https://bob:pa/ss@host/x", std::nullopt, "https://bob:pa/ss@host/x" },
        RedactionCase { "UrlAtInPathKept",
            "http://localhost:5173/@vite/client and https://registry.npmjs.org:443/@types/node", std::nullopt,
            "http://localhost:5173/@vite/client and https://registry.npmjs.org:443/@types/node" },
        RedactionCase { "UrlLastAtEndsUserInformation", "a8p://suse@:pw@+se@:pw@+ao8a4sp://suse@:pw@+ao8a44nn",
            std::nullopt, "a8p://[REDACTED]@+ao8a4sp://[REDACTED]@+ao8a44nn" },
        RedactionCase {
            "UrlUserInformationBeforeQuery", "https://h?next=a@b.example", std::nullopt, "https://h?next=a@b.example" },
        RedactionCase { "UrlPasswordWithAt", "https://bob:p@ss@host/x", std::nullopt, "https://[REDACTED]@host/x" },
        RedactionCase {
            "UrlWithEscapedSlashes", R"(https:\/\/bob:hunter2@h\/x)", std::nullopt, R"(https:\/\/[REDACTED]@h\/x)" },
        RedactionCase {
            "UrlWithOneEscapedSlashSecond", R"(data:/\/bob:hunter2@h)", std::nullopt, R"(data:/\/[REDACTED]@h)" },
        RedactionCase {
            "UrlWithOneEscapedSlashFirst", R"(data:\//bob:hunter2@h)", std::nullopt, R"(data:\//[REDACTED]@h)" },
        RedactionCase { "UrlWithoutUserInformationKept", "https://example.com/a/b?x=1", std::nullopt,
            "https://example.com/a/b?x=1" },
        RedactionCase { "FurtherNamesKeyValue",
            "token=abc secret_key=def private_key: ghi credentials=jkl aws_secret_access_key = mno", std::nullopt,
            "token=[REDACTED] secret_key=[REDACTED] private_key: [REDACTED] credentials=[REDACTED] "
            "aws_secret_access_key = [REDACTED]" },
        RedactionCase { "FurtherNamesJsonWithEscapedQuotes", R"({"secret_key":"ab\"cd","token":"x\"y"})", std::nullopt,
            R"({"secret_key":[REDACTED],"token":[REDACTED]})" },
        RedactionCase { "FirstRuleNameWithEscapedQuote", R"({"password":"ab\"cd","model":"m"})", std::nullopt,
            R"({"password":[REDACTED],"model":"m"})" },
        // A query parameter's value ends at "&": the next parameter and the JSON around it stay,
        // while a value cut at an escaped quote after other names still loses its rest.
        RedactionCase { "QueryTokenInJsonString", R"({"url":"https://h/x?token=abc&page=1","next":"v"})", std::nullopt,
            R"({"url":"https://h/x?token=[REDACTED]&page=1","next":"v"})" },
        RedactionCase { "QueryKeyBeforeMember", R"({"u":"x?KEY=a&b=2", "n": 1})", std::nullopt,
            R"({"u":"x?KEY=[REDACTED]&b=2", "n": 1})" },
        RedactionCase {
            "QueryPasswordWithEscapedQuote", R"(x?password="a\"b")", std::nullopt, "x?password=[REDACTED]" },
        RedactionCase { "TokenCountsKept", "max_tokens: 100 promptTokens=5 token_count: 3", std::nullopt,
            "max_tokens: 100 promptTokens=5 token_count: 3" },
        RedactionCase { "ProviderTokenShapes",
            "sk_live_4eC39HqLyjWDarjtT1zdp7dc ghp_1234567890abcdefghijABCDEFGHIJ "
            "github_pat_11ABCDEFG0123456789_abcdefghij xoxb-123456789012-abcdefghijkl AKIAIOSFODNN7EXAMPLE "
            "ASIAIOSFODNN7EXAMPLE AIzaSyA1234567890abcdefghijklmnopqrstu",
            std::nullopt,
            "[REDACTED_KEY] [REDACTED_KEY] [REDACTED_KEY] [REDACTED_KEY] [REDACTED_KEY] [REDACTED_KEY] "
            "[REDACTED_KEY]" },
        RedactionCase { "JsonWebToken",
            "jwt eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U end",
            std::nullopt, "jwt [REDACTED_KEY] end" },
        RedactionCase { "PemPrivateKey",
            "before\n-----BEGIN RSA PRIVATE KEY-----\nMIIEpAIBAAKCAQEA\nabc\n-----END RSA PRIVATE KEY-----\nafter",
            std::nullopt, "before\n[REDACTED_KEY]\nafter" },
        RedactionCase { "PemPrivateKeyWithoutEnd", "-----BEGIN PRIVATE KEY-----\nMIIEpAIBAAKCAQEA", std::nullopt,
            "[REDACTED_KEY]" },
        RedactionCase { "NameValuePair", R"({"name":"X-Api-Key","value":"abc\"def"})", std::nullopt,
            R"({"name":"X-Api-Key","value":[REDACTED]})" },
        RedactionCase { "ValueNamePair", R"({"value": "abc", "name": "Authorization"})", std::nullopt,
            R"({"value": [REDACTED], "name": "Authorization"})" },
        RedactionCase { "OrdinaryNameValuePairKept", R"({"name":"Content-Type","value":"application/json"})",
            std::nullopt, R"({"name":"Content-Type","value":"application/json"})" },
        RedactionCase { "InvalidUtf8Repaired", std::string("a\xff") + "b", std::nullopt,
            "a\xEF\xBF\xBD"
            "b" },
        // Blanks outside ASCII part a name from its value as ASCII blanks do.
        RedactionCase { "NoBreakSpaceAfterBearer",
            "Bearer\xC2\xA0"
            "abc.def",
            std::nullopt, "Bearer [REDACTED]" },
        RedactionCase { "VerticalTabAfterBearer",
            "Bearer\x0B"
            "abc.def",
            std::nullopt, "Bearer [REDACTED]" },
        RedactionCase { "IdeographicSpaceAfterName",
            "password:\xE3\x80\x80"
            "abc",
            std::nullopt, "password:\xE3\x80\x80[REDACTED]" },
        // A credential word glued to a letter outside ASCII still starts a rule's match.
        RedactionCase { "NameAfterLetterOutsideAscii",
            "\xE6\x97\xA5\xE6\x9C\xAC"
            "token: abc",
            std::nullopt,
            "\xE6\x97\xA5\xE6\x9C\xAC"
            "token: [REDACTED]" },
        RedactionCase { "BearerAfterLetterOutsideAscii",
            "\xC3\xA9"
            "Bearer abc.def",
            std::nullopt,
            "\xC3\xA9"
            "Bearer [REDACTED]" },
        // Case folding is character by character: a sharp s is not "ss".
        RedactionCase { "SharpSIsNotDoubleS",
            "pa\xC3\x9F"
            "word=abc",
            std::nullopt,
            "pa\xC3\x9F"
            "word=abc" },
        // A placeholder word is one only where a word ends, letters outside ASCII included.
        RedactionCase { "PlaceholderWordRunningOn",
            "my password is not\xC3\xA9"
            "1",
            std::nullopt, "my password is [REDACTED]" },
        RedactionCase { "PlaceholderWordKept", "my password is not set", std::nullopt, "my password is not set" },
        // A value of any length before a credential name is replaced.
        RedactionCase { "LongValueBeforeName",
            "{\"value\": \"" + std::string(5000, 'v') + "\", \"name\": \"Authorization\"}", std::nullopt,
            "{\"value\": [REDACTED], \"name\": \"Authorization\"}" }),
    [](const testing::TestParamInfo<RedactionCase>& testCase) { return testCase.param.name; });

TEST(CredentialRules, AreValidPatternsWithTheFiveFirst)
{
    const auto& rules = OBXPrivacy::credentialRules();
    for (std::size_t rule = 0; rule < rules.size(); ++rule)
        EXPECT_TRUE(OBXPrivacy::credentialRuleUsable(rule)) << rule;
    EXPECT_EQ(rules[0].replacement, "Bearer [REDACTED]");
    EXPECT_EQ(rules[1].replacement, "\\1[REDACTED]");
    EXPECT_EQ(rules[2].replacement, "[REDACTED_KEY]");
    EXPECT_EQ(rules[3].replacement, "\\1[REDACTED]@");
    EXPECT_EQ(rules[4].replacement, "\\1[REDACTED]");
}

// The skip of rules whose words are missing from the folded text must never change a result:
// compare with every pattern run unconditionally, on texts whose case variants fold oddly.
TEST(CredentialRules, SkippingARuleNeverChangesTheResult)
{
    const std::string texts[] = {
        "plain text without anything",
        "PASSWORD: hunter2",
        "\xC5\xBF"
        "ecret=abc", // long s
        "\xE2\x84\xAA"
        "ey=abc", // Kelvin sign
        "pa\xC3\x9F"
        "word=abc",
        "authorization=x",
        "AUTHOR\xC4\xB0ZATION: y",
        "author\xC4\xB1zation: z",
        "BEARER abc.def",
        "HTTPS://u:p@host/",
        "/x?KEY=1&Token=2",
        "SK-abcdefghij sk-abcdefghij",
        "\xF0\x9F\x98\x80 token: t",
        // A two-letter word at the start of a text and after others; a word pair in JSON.
        "ghp_abcdefghijklmnopqrstuvwxyz0123",
        "id ghs_ABCDEFGHIJKLMNOPQRSTUVWXYZ",
        "{\"name\":\"X-Api-Key\",\"value\":\"v\"}",
    };
    for (const auto& text : texts) {
        std::string expected = text;
        for (std::size_t rule = 0; rule < OBXPrivacy::credentialRuleCount; ++rule)
            expected = OBXPrivacy::withCredentialRuleApplied(rule, expected).value_or(expected);
        EXPECT_EQ(OBXPrivacy::redactCredentials(text), OBXPrivacy::withoutSecrets(expected)) << text;
    }
}

TEST(RedactCredentials, LeavesHomeDirectoryAlone)
{
    EXPECT_EQ(OBXPrivacy::redactCredentials("/Users/alice count=abc&x"), "/Users/alice count=abc&x");
    EXPECT_EQ(OBXPrivacy::redactCredentials("/Users/alice?token=abc&x"), "/Users/alice?token=[REDACTED]&x");
}

TEST(Redact, HandlesMegabyteLinesOfHostileText)
{
    std::string text;
    for (int i = 0; i < 200'000; ++i)
        text += "password:\"";
    EXPECT_EQ(redact(text, std::string("/h")), "password:[REDACTED]");
    std::string bearers;
    for (int i = 0; i < 300'000; ++i)
        bearers += "Bearer ";
    std::string expected;
    for (int i = 0; i < 150'000; ++i)
        expected += "Bearer [REDACTED] ";
    EXPECT_EQ(redact(bearers, std::nullopt), expected);
}

TEST(Redact, GivesTheSameResultOnManyThreadsAtOnce)
{
    const std::string text = "Authorization: Bearer abc\nkey sk-abcdefghijk at https://u:p@h/?token=t in /Users/alice";
    const std::string expected = redact(text, std::string("/Users/alice"));
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (std::size_t t = 0; t < mismatches.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i)
                mismatches[t] += redact(text, std::string("/Users/alice")) != expected;
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
    EXPECT_EQ(expected,
        "Authorization: [REDACTED] [REDACTED]\nkey [REDACTED_KEY] at https://[REDACTED]@h/?token=[REDACTED] in ~");
}

struct IdentifierCase {
    const char* name;
    Json value;
    std::optional<std::string> expected;
};

class IdentifierTest : public testing::TestWithParam<IdentifierCase> { };

TEST_P(IdentifierTest, AcceptsOnlyShortIdentifiers)
{
    EXPECT_EQ(OBXPrivacy::identifier(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Identifier, IdentifierTest,
    testing::Values(IdentifierCase { "ModelName", "claude-3.5-sonnet-20241022", "claude-3.5-sonnet-20241022" },
        IdentifierCase { "AllAllowedCharacters", "a_b.c:d/e@f+g h-9", "a_b.c:d/e@f+g h-9" },
        IdentifierCase { "Number", 42, std::nullopt }, IdentifierCase { "Boolean", true, std::nullopt },
        IdentifierCase { "Object", Json::object({ { "a", "b" } }), std::nullopt },
        IdentifierCase { "Null", nullptr, std::nullopt }, IdentifierCase { "Empty", "", std::nullopt },
        IdentifierCase { "Length160", std::string(160, 'm'), std::string(160, 'm') },
        IdentifierCase { "Length161", std::string(161, 'm'), std::nullopt },
        IdentifierCase { "EqualsSign", "a=b", std::nullopt }, IdentifierCase { "Comma", "a,b", std::nullopt },
        IdentifierCase { "TrailingLineBreak", "model\n", std::nullopt }, IdentifierCase { "Tab", "a\tb", std::nullopt },
        IdentifierCase { "NonAscii", "modèle", std::nullopt },
        IdentifierCase { "SecretKey", "sk-ant-api03-abcdef", "[REDACTED_KEY]" },
        IdentifierCase { "BearerToken", "Bearer abc123", "Bearer [REDACTED]" },
        IdentifierCase { "CredentialKeyWithColon", "token:abc", "token:[REDACTED]" },
        IdentifierCase { "SecretKeyWithColon", "secret:abc", "secret:[REDACTED]" }),
    [](const testing::TestParamInfo<IdentifierCase>& testCase) { return testCase.param.name; });

TEST(Identifier, AbsentValueIsAbsent)
{
    EXPECT_EQ(OBXPrivacy::identifier(nullptr), std::nullopt);
}

struct EndpointCase {
    const char* name;
    Json value;
    std::optional<std::string> expected;
};

class EndpointTest : public testing::TestWithParam<EndpointCase> { };

TEST_P(EndpointTest, ReducesWebUrls)
{
    EXPECT_EQ(OBXPrivacy::endpoint(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Endpoint, EndpointTest,
    testing::Values(EndpointCase { "LoopbackWithQueryAndFragment", "http://127.0.0.1:8080/v1/messages?key=abc#frag",
                        "http://127.0.0.1:8080/v1/messages" },
        EndpointCase { "OtherPathOmitted", "https://api.example.com:443/v1/models",
            "https://api.example.com:443/%5Bpath-omitted%5D" },
        EndpointCase { "TrailingSlashOmitted", "https://h/v1/", "https://h/%5Bpath-omitted%5D" },
        EndpointCase { "PathIsCaseSensitive", "https://h/V1", "https://h/%5Bpath-omitted%5D" },
        EndpointCase { "EmptyPath", "https://h", "https://h" }, EndpointCase { "RootPath", "https://h/", "https://h/" },
        EndpointCase { "AllowedPaths", "http://h/api/v1", "http://h/api/v1" },
        EndpointCase { "ChatCompletions", "http://h/v1/chat/completions", "http://h/v1/chat/completions" },
        EndpointCase { "UserAndPasswordDropped", "https://user:pw@example.com/v1", "https://example.com/v1" },
        EndpointCase { "SchemeCaseKept", "HTTPS://Example.COM/api", "HTTPS://Example.COM/api" },
        EndpointCase { "Ipv6HostAsWritten", "http://[::1]:11434/v1", "http://[::1]:11434/v1" },
        EndpointCase { "SecretKeyInHost", "https://sk-abcdefghijkl.example.com", "https://[REDACTED_KEY].example.com" },
        EndpointCase { "OtherScheme", "ftp://example.com/v1", std::nullopt },
        EndpointCase { "BareHostAndPort", "localhost:8080", std::nullopt },
        EndpointCase { "BareAddressAndPort", "127.0.0.1:8080", std::nullopt },
        EndpointCase { "NoHost", "http:/v1/messages", std::nullopt },
        EndpointCase { "EmptyHost", "http:///v1", std::nullopt },
        EndpointCase { "NotAUrl", "http://exa mple.com", std::nullopt },
        EndpointCase { "NotAString", 8080, std::nullopt },
        // Endpoint reduction checks every character itself; a general URL parser asserted on this one.
        EndpointCase { "BrokenPathSegment", "G:]", std::nullopt },
        EndpointCase { "BracketInPath", "http://h/a]b", std::nullopt },
        EndpointCase { "IPvFutureHost", "https://[v1.secret]/v1", std::nullopt },
        EndpointCase { "HostOutsideIdentifierCharacters", "https://a!b.example/v1", std::nullopt },
        EndpointCase { "PasswordWithSlashDropped", "https://bob:pa%2Fss@example.com/v1", "https://example.com/v1" },
        EndpointCase { "EncodedAllowedPath", "https://h/v1%2Fmessages", "https://h/v1%2Fmessages" },
        EndpointCase { "TwoAtSigns", "https://a@b@h/v1", std::nullopt },
        EndpointCase { "PortMustBeDigits", "https://h:80a/v1", std::nullopt },
        EndpointCase { "NonAsciiHost", "https://h\xC3\xA9.example/", std::nullopt }),
    [](const testing::TestParamInfo<EndpointCase>& testCase) { return testCase.param.name; });

TEST(CaptureSessionID, HashesUuidTextAndLowerCasedIdentifier)
{
    const OBXUUID capture = OBXUUID::random();
    const std::string hash = OBXPrivacy::captureSessionID("ABC-Def", capture);
    EXPECT_EQ(hash, sha256Hex(capture.text() + "abc-def"));
    EXPECT_EQ(hash.size(), 64u);
    EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(CaptureSessionID, IgnoresLetterCaseIncludingNonAscii)
{
    const OBXUUID capture = OBXUUID::random();
    EXPECT_EQ(OBXPrivacy::captureSessionID("SESSION-ÄÖ", capture), OBXPrivacy::captureSessionID("session-äö", capture));
    // Full lower-casing: the dotted capital I becomes i followed by a combining dot.
    EXPECT_EQ(OBXPrivacy::captureSessionID("\xC4\xB0", capture), sha256Hex(capture.text() + "i\xCC\x87"));
}

TEST(CaptureSessionID, DiffersBetweenCollections)
{
    EXPECT_NE(
        OBXPrivacy::captureSessionID("s", OBXUUID::random()), OBXPrivacy::captureSessionID("s", OBXUUID::random()));
}

} // namespace
