// A hostile home packaged by the real obx-collect: every file the collector reads, an added log
// and an opted-in prompt store hold planted credentials, product session identifiers and the home
// directory in every spelling. No byte of the package may hold any of them.
//
// Runs under run-with-keyring.sh, whose private keyring holds the store's key.
#include "CollectProcess.hpp"
#include "SealedStore.hpp"
#include "TestSupport.hpp"
#include "core/privacy/SecretCatalogue.hpp"
#include "core/support/Json.hpp"
#include "core/support/TimeText.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The store key of OBXSealedStore::testKey() as the keyring holds it.
constexpr const char* storeKeyBase64 = "QkJCQkJCQkJCQkJCQkJCQkJCQkJCQkJCQkJCQkJCQkI=";
constexpr const char* productSession = "plantedsession-7f3a";

// Parts of credentials that must not survive in any form.
const std::vector<std::string> plantedSecrets {
    "hunter2pw",
    "dXNlcjpzZWNyZXRiYXNpYw",
    "tokval77",
    "digestresp42",
    "sessioncookie88",
    "skval99",
    "awsval55",
    "val44",
    "4eC39HqLyjWDarjtT1zdp7dc",
    "ghp_1234567890abcdefghijABCDEFGHIJ",
    "xoxb-123456789012-abcdefghijkl",
    "AKIAIOSFODNN7EXAMPLE",
    "AIzaSyA1234567890abcdefghijklmnopqrstu",
    "dozjgNryP4J3jVmNHl0w5N",
    "MIIEpAIBAAKCAQEAplanted",
    "apikeyval33",
    "plantedkey123",
    "bearertok66",
    "querytok22",
    "ipvfuturesecret",
    "bundlesecret",
    "999888777666",
    "sk-stradd",
    productSession,
};

// A credential in each spelling of its name, each holding this value.
constexpr const char* spelledValue = "Xq7spelled42";
const std::vector<std::string> credentialSpellings { "authToken: @", "sessionToken=@", "SecretAccessKey = @",
    "_authToken=@", "client.secret: @", "<password>@</password>", "<apiKey type=\"x\">@</apiKey>",
    "machine h login u password @", "mysql -u root -p@ app", "curl -u alice:@ https://x", "sshpass -p @ ssh h",
    "run --password @ now", "run --token=@ now", "my password is @", "passphrase: @", "the token @_1" };

// Every catalogued format's made-up example, and the secret each holds.
std::string catalogueExamples()
{
    std::string text;
    for (const auto& format : OBXPrivacy::secretCatalogue()) {
        text += format.example;
        text += '\n';
    }
    return text;
}

std::vector<std::string> catalogueSecrets()
{
    std::vector<std::string> secrets;
    const auto catalogue = OBXPrivacy::secretCatalogue();
    for (std::size_t kind = 0; kind < catalogue.size(); ++kind) {
        const std::string example(catalogue[kind].example);
        for (const auto& match : OBXPrivacy::findSecrets(example)) {
            if (match.kind == kind)
                secrets.push_back(example.substr(match.offset, match.length));
        }
    }
    return secrets;
}

std::string spelledCredentials()
{
    std::string text;
    for (std::string spelling : credentialSpellings) {
        spelling.replace(spelling.find('@'), 1, spelledValue);
        text += spelling + "\n";
    }
    return text;
}

std::string lowered(std::string text)
{
    std::ranges::transform(text, text.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return text;
}

std::string percentEncoded(const std::string& text, bool slashes)
{
    std::string encoded;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~'
            || (c == '/' && !slashes)) {
            encoded += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            encoded += hex;
        }
    }
    return encoded;
}

std::string jsonEscaped(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        if (c == '/')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

void run(const std::string& command)
{
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class HostileHome : public ::testing::Test {
protected:
    TemporaryDirectory root;
    // A blank for the shell and query spellings, an accented letter for the two normalisations.
    static constexpr const char* homeName = "Ren\u00e9e Home";
    const fs::path home = root.path() / homeName;
    const fs::path temporary = root.path() / "tmp";
    const fs::path work = root.path() / "work";
    const fs::path addedLog = root.path() / "server.log";

    void SetUp() override
    {
        if (!std::getenv("OBX_PRIVATE_KEYRING"))
            GTEST_SKIP() << "needs the private keyring of run-with-keyring.sh";
        fs::create_directories(home);
        fs::create_directories(temporary);
        fs::create_directories(work);
        std::unique_ptr<FILE, decltype(&pclose)> store(
            popen("secret-tool store --label=x service corvantide account INPUT_OUTPUT_LOGGING_KEY", "w"), &pclose);
        ASSERT_TRUE(store);
        std::fputs(storeKeyBase64, store.get());
    }

    std::string homeText() const { return home.string(); }

    // The home in every spelling a log or a tool may give it, each as a folder holding "x".
    std::string plantedHomeSpellings() const
    {
        const std::string h = homeText();
        const std::string parent = root.path().string();
        const std::string decomposed = parent + "/Rene\u0301e Home";
        const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
            for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
                text.replace(at, from.size(), to);
            return text;
        };
        std::string text;
        for (const std::string& spelling : { h, lowered(h), decomposed, jsonEscaped(h), jsonEscaped(jsonEscaped(h)),
                 replaced(h, "/", "\\u002F"), replaced(h, " ", "\\ "), replaced(h, " ", "+"), percentEncoded(h, false),
                 percentEncoded(h, true), percentEncoded(decomposed, false), "file:\\/" + h, "/" + h,
                 parent + "//" + homeName, parent + "/./" + homeName, parent + "/.//./" + homeName,
                 jsonEscaped(parent + "//" + homeName), h + "/./" })
            text += "cd " + spelling + "/x\n";
        return text;
    }

    // Every credential shape, and the home in every spelling, in one free text.
    std::string hostileText() const
    {
        const std::string h = homeText();
        return "psql https://bob:hunter2pw@db.example.com/ ; cat " + h + "/.netrc\n"
            + "Authorization: Basic dXNlcjpzZWNyZXRiYXNpYw==\n" + "Proxy-Authorization: Token tokval77\n"
            + "authorization: Digest username=\"bob\", response=\"digestresp42\"\n"
            + "Cookie: id=sessioncookie88; theme=dark\n" + "secret_key=skval99 aws_secret_access_key: awsval55\n"
            + R"({"private_key":"pk\"val44"})" + "\n"
            + "sk_live_4eC39HqLyjWDarjtT1zdp7dc ghp_1234567890abcdefghijABCDEFGHIJ\n"
            + "xoxb-123456789012-abcdefghijkl AKIAIOSFODNN7EXAMPLE AIzaSyA1234567890abcdefghijklmnopqrstu\n"
            + "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U\n"
            + "-----BEGIN RSA PRIVATE KEY-----\nMIIEpAIBAAKCAQEAplanted\n-----END RSA PRIVATE KEY-----\n"
            + R"({"name":"X-Api-Key","value":"apikeyval33"})" + "\nkey sk-ant-plantedkey123 Bearer\tbearertok66\n"
            + "GET /v1?token=querytok22 " + lowered(h) + " " + percentEncoded(h, false) + " " + percentEncoded(h, true)
            + " " + jsonEscaped(h) + " session " + productSession + "\n" + catalogueExamples() + spelledCredentials()
            + plantedHomeSpellings();
    }

    void plantProductFiles() const
    {
        const std::string h = homeText();
        const OBXTime now = OBXTimeText::now();
        const std::string hourAgo = OBXTimeText::iso8601(std::chrono::floor<std::chrono::seconds>(now) - 1h);
        writeFile(home / ".config/corvantide/current-selection.json",
            Json { { "preferredModel", h + "/models/llama" }, { "upstreamURL", "https://[v1.ipvfuturesecret]/v1" },
                { "upstreamBaseURL", "https://bob:hunter2pw@db.example.com/v1" }, { "model", "token:tokval77" },
                { "provider", "gsk_Zq8mW3xY7vK2pL9nB4cR6tH1jF5dS0aGeZq8mW3xY7vK2pL9nB4cR6t" },
                { "source", "sk-ant-plantedkey123" }, { "prompt", hostileText() } }
                .dump());
        writeFile(home / ".config/corvantide/route.json",
            Json { { "upstreamAPIBaseURL", "https://api.example.com/v1?token=querytok22" },
                { "record", { { "source", lowered(h) + "/src" }, { "id", h } } } }
                .dump());
        writeFile(home / ".config/corvantide/recording-settings.json",
            Json { { "enabled", true }, { "recordInputs", true }, { "id", h + "/settings" } }.dump());
        writeFile(home / ".corvantide/runtime-opencode/corvantide-runtime.json",
            Json {
                { "engine", "Q7fK2mX9pL4vN8rT3wY6" }, { "engineVersion", h + "/engine" }, { "architecture", "x86_64" } }
                .dump());
        const std::string report = Json { { "sessionID", productSession }, { "timestamp", hourAgo },
            { "model", "sk-proj-Zq8mW3xY7vK2pL9nB4cR6tH1jF5dS0aGeQ7fK2mX9pL4v" }, { "source", h + "/model" },
            { "record", { { "sessionID", productSession }, { "timestamp", hourAgo } } } }
                                       .dump()
            + "\n";
        writeFile(home / ".config/corvantide/session-report.jsonl", report);
        writeFile(home / "Library/Application Support/Corvantide/session-report.jsonl", report);
        writeFile(home / ".config/corvantide/agent-launches.ndjson", hostileText());
        for (const char* bundle : { "Xcode token=bundlesecret.app", "Xcode.app" }) {
            writeFile(home / "Applications" / bundle / "Contents/Info.plist",
                R"(<?xml version="1.0"?><plist version="1.0"><dict><key>CFBundleShortVersionString</key><string>)" + h
                    + R"(/v</string></dict></plist>)");
        }
        writeFile(addedLog,
            "2025-01-02T03:04:05.123Z999888777666 error " + hostileText() + "\n" + "timeout after 30s in " + h + "\n");
        plantPromptStore(hourAgo);
    }

    void plantPromptStore(const std::string& stamp) const
    {
        const std::string h = homeText();
        // A key straddling the cut at 256,000 characters: cut first, its head would stay.
        const std::string longText = std::string(255'990, 'x') + " sk-straddlekey1234567890 " + std::string(100, 'y');
        const Json body { { "content", "psql https://bob:hunter2pw@db.example.com/ ; cat " + h + "/.netrc" },
            { "auth", "Bearer\tbearertok66" }, { "cwd", h },
            { "headers", Json::array({ { { "name", "X-Api-Key" }, { "value", "apikeyval33" } } }) },
            { "notes", hostileText() } };
        const Json record { { "id", "rec-1" }, { "timestamp", stamp }, { "sessionID", productSession },
            { "model", h + "/m" }, { "record", { { "sessionID", productSession }, { "source", h } } },
            { "input", { { "encoding", "utf8" }, { "text", body.dump() } } },
            { "output", { { "encoding", "utf8" }, { "text", longText } } } };
        writeFile(home / ".config/corvantide/input-output-logging/records.jsonl.enc",
            OBXSealedStore::sealedLine(record.dump(), OBXSealedStore::testKey()) + "\n");
    }

    // Every spelling of the home that must not appear, compared in lower case. The home's own
    // name stands nowhere else, so any spelling of it is a spelling of the home left behind.
    std::vector<std::string> homeSpellings() const
    {
        const std::string h = homeText();
        std::vector<std::string> spellings { lowered(h), lowered(jsonEscaped(h)), lowered(percentEncoded(h, false)),
            lowered(percentEncoded(h, true)), lowered(jsonEscaped(percentEncoded(h, false))) };
        for (const char* name :
            { "ren\u00e9e", "rene\u0301e", "ren%c3%a9e", "rene%cc%81e", "ren\\u00e9e", "rene\\u0301e" })
            spellings.emplace_back(name);
        return spellings;
    }
};

TEST_F(HostileHome, NoPlantedValueAndNoSpellingOfTheHomeReachesThePackage)
{
    plantProductFiles();
    const fs::path package = root.path() / "out.cvdiag";
    // A home that is not written normally must not switch the home step off.
    CollectProcess collect({ "--samples", "2", "--interval", "0.05", "--collect-prompts", "--add-log",
                               addedLog.string(), "--output", package.string() },
        home / ".", temporary, work);
    ASSERT_EQ(collect.wait(), 0) << collect.standardError();

    const fs::path extracted = root.path() / "extracted";
    run("python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' '" + package.string()
        + "' '" + extracted.string() + "'");
    std::vector<std::pair<std::string, std::string>> files { { "package", readFile(package) } };
    for (const auto& entry : fs::recursive_directory_iterator(extracted)) {
        if (entry.is_regular_file())
            files.emplace_back(entry.path().filename().string(), readFile(entry.path()));
    }

    // The planted files were read, so the absence below is not the absence of input.
    const auto has = [&](const std::string& name) {
        return std::ranges::any_of(files, [&](const auto& file) { return file.first == name; });
    };
    for (const char* name : { "selection.json", "route.json", "agent-runtime.json", "session-metadata.jsonl",
             "prompt-output.jsonl", "system.json" })
        EXPECT_TRUE(has(name)) << name;

    for (const auto& [name, bytes] : files) {
        const std::string folded = lowered(bytes);
        for (const auto& secret : plantedSecrets)
            EXPECT_EQ(folded.find(lowered(secret)), std::string::npos) << secret << " in " << name;
        for (const auto& secret : catalogueSecrets())
            EXPECT_EQ(bytes.find(secret), std::string::npos) << secret << " in " << name;
        for (const char* planted : { spelledValue, "Zq8mW3xY7vK2pL9nB4cR6tH1jF5dS0aGe", "Q7fK2mX9pL4vN8rT3wY6" })
            EXPECT_EQ(bytes.find(planted), std::string::npos) << planted << " in " << name;
        for (const auto& spelling : homeSpellings())
            EXPECT_EQ(folded.find(spelling), std::string::npos) << spelling << " in " << name;
    }

    // The independent audit agrees: no value breaks its field's class or has a secret's shape.
    const fs::path report = root.path() / "audit.txt";
    const std::string audit
        = std::string(OBX_INSPECT_PATH) + " --audit '" + package.string() + "' >'" + report.string() + "'";
    EXPECT_EQ(std::system(audit.c_str()), 0) << readFile(report);
    EXPECT_NE(readFile(report).find("Privacy audit"), std::string::npos) << readFile(report);
}

} // namespace
