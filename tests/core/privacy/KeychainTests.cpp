// Runs against the private Secret Service that run-with-keyring.sh starts; refuses to run
// anywhere else, so that it can never touch a developer's own keyring.
#include "core/privacy/PromptReader.hpp"
#include "core/support/Error.hpp"

#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Name and value pairs as secret-tool takes them. They must stay the same as those storeCommand()
// writes by default, or SetUp would no longer clear the item a previous test stored.
constexpr std::string_view itemAttributes = "service corvantide account INPUT_OUTPUT_LOGGING_KEY";
// Damaged data, a missing service and a locked item all give this one text. Only the error code
// tells them apart.
constexpr std::string_view unlockError = "Saved prompt records could not be unlocked. No credentials were exported.";
// Bytes 0 to 31.
constexpr std::string_view keyBase64 = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";

// Inside single quotes the shell has no escape, so a quote is written by closing, adding an
// escaped quote and opening again: it's becomes 'it'\''s'. The result can be quoted once more,
// which the locked-item test relies on.
std::string shellQuoted(std::string_view text)
{
    std::string quoted = "'";
    for (const char character : text)
        quoted += character == '\'' ? std::string("'\\''") : std::string(1, character);
    return quoted + "'";
}

// Returns void because the ASSERT macros need it. A failed assertion leaves only this function,
// and the calling test goes on.
void runWithInput(const std::string& command, std::string_view input)
{
    FILE* pipe = popen(command.c_str(), "w");
    ASSERT_NE(pipe, nullptr) << command;
    fwrite(input.data(), 1, input.size(), pipe);
    // pclose() ends the command's input and waits for it, so the item is stored by the time this
    // returns.
    ASSERT_EQ(pclose(pipe), 0) << command;
}

// Collects standard output and ignores the exit status. A command that cannot be started gives an
// empty string, which then shows up as a mismatch in the caller.
std::string outputOf(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    while (const std::size_t read = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, read);
    pclose(pipe);
    return output;
}

// The account goes into the command unquoted, so it must be a plain word. The secret itself is
// read from standard input.
std::string storeCommand(std::string_view account = "INPUT_OUTPUT_LOGGING_KEY")
{
    return "secret-tool store --label=x service corvantide account " + std::string(account);
}

// The -w0 option also drops the newline at the end. A stored newline makes an item unusable by
// itself, so it would hide whether the size was the reason.
std::string bytesAsBase64(std::size_t size)
{
    std::string bytes(size, '\x5a');
    return outputOf("printf %s " + shellQuoted(bytes) + " | base64 -w0");
}

// The environment text is passed to env as it is, so callers quote their own values and put "-u"
// options before assignments.
std::string probeOutput(const std::string& environment)
{
    return outputOf("env " + environment + " " + shellQuoted(OBX_KEYCHAIN_PROBE) + " 2>/dev/null");
}

class Keychain : public ::testing::Test {
protected:
    // The check comes first because the clear below would otherwise reach whatever keyring the
    // session has. Skipping here also keeps the test body from running.
    void SetUp() override
    {
        if (!std::getenv("OBX_PRIVATE_KEYRING"))
            GTEST_SKIP() << "needs the private Secret Service of run-with-keyring.sh";
        std::system(("secret-tool clear " + std::string(itemAttributes)).c_str());
    }

    // An unusable item must raise an error and not look like a missing one, for which
    // existingKey() returns nullopt.
    static void expectUnusableItem(std::string_view storedText)
    {
        runWithInput(storeCommand(), storedText);
        try {
            OBXPromptReader::existingKey();
            ADD_FAILURE() << "no error for " << storedText;
        } catch (const OBXError& error) {
            EXPECT_EQ(error.domain(), "OBXKeychain") << storedText;
            EXPECT_EQ(error.code(), 0) << storedText;
            EXPECT_EQ(error.description(), unlockError) << storedText;
        }
    }
};

TEST_F(Keychain, ReturnsTheStoredKey)
{
    runWithInput(storeCommand(), keyBase64);
    const auto key = OBXPromptReader::existingKey();
    ASSERT_TRUE(key.has_value());
    ASSERT_EQ(key->size(), 32u);
    // Each stored byte equals its index, so a shifted or reordered key fails at once.
    for (std::size_t index = 0; index < key->size(); ++index)
        EXPECT_EQ(key->data()[index], index);
}

TEST_F(Keychain, AMissingItemIsNoKeyAndNoError)
{
    EXPECT_EQ(OBXPromptReader::existingKey(), std::nullopt);
    // Another account of the same service is not the recording key.
    runWithInput(storeCommand("OTHER_KEY"), keyBase64);
    EXPECT_EQ(OBXPromptReader::existingKey(), std::nullopt);
}

// Texts of 31, 32 and 33 bytes all encode to 44 characters and differ only in padding, so the
// length of the text cannot decide. The decoded size has to be checked.
TEST_F(Keychain, DataThatIsNotTheBase64OfThirtyTwoBytesIsUnusable)
{
    for (const std::string& text : { bytesAsBase64(16), bytesAsBase64(48), bytesAsBase64(31), bytesAsBase64(33),
             std::string(keyBase64) + "\n", " " + std::string(keyBase64), std::string(keyBase64).substr(0, 43),
             std::string("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8"), std::string("not a key"),
             std::string("\xff\xfe") + std::string(keyBase64).substr(2) })
        expectUnusableItem(text);
}

// The size is right for a key, but read as Base64 these 32 letters decode to only 24 bytes.
TEST_F(Keychain, RawKeyBytesAreNotAcceptedInPlaceOfTheirBase64Text)
{
    expectUnusableItem(std::string(32, 'k'));
}

TEST_F(Keychain, WithoutAReachableServiceTheLookupFailsAtOnce)
{
    TemporaryDirectory scratch;
    const std::string unavailable = "error OBXKeychain -25291\n" + std::string(unlockError) + "\n";
    // With no bus address set, D-Bus libraries look for a socket in the runtime directory. An
    // empty one keeps the probe from finding the session's real bus.
    const std::string runtime = "XDG_RUNTIME_DIR=" + shellQuoted(scratch.path().string());
    // A bus address where nothing listens, and no bus address at all.
    EXPECT_EQ(probeOutput(runtime + " DBUS_SESSION_BUS_ADDRESS=unix:path=" + (scratch.path() / "no-bus").string()),
        unavailable);
    EXPECT_EQ(probeOutput("-u DBUS_SESSION_BUS_ADDRESS -u DISPLAY " + runtime), unavailable);
}

TEST_F(Keychain, ALockedItemIsRefusedWithoutWaitingForAnUnlock)
{
    // A keyring of its own, locked after the item is stored; no prompt can be shown without a display.
    const std::string script = storeCommand() + " && dbus-send --session --print-reply --dest=org.freedesktop.secrets "
        + "/org/freedesktop/secrets org.freedesktop.Secret.Service.Lock "
        + "array:objpath:/org/freedesktop/secrets/collection/login >/dev/null && exec "
        + shellQuoted(OBX_KEYCHAIN_PROBE);
    // The key travels down the pipe to secret-tool, the first command of the script. Waiting for
    // the lock's reply and joining with "&&" mean the probe runs only after the item is stored and
    // locked. The reply is discarded so that only the probe's line is compared.
    const std::string command = shellQuoted(OBX_RUN_WITH_KEYRING) + " sh -c " + shellQuoted(script);
    const std::string output
        = outputOf("printf %s " + shellQuoted(std::string(keyBase64)) + " | " + command + " 2>/dev/null");
    EXPECT_EQ(output, "error OBXKeychain -25308\n" + std::string(unlockError) + "\n");
}

} // namespace
