// Tests of taking the home directory out of text in every spelling, a linked home's included.
#include "TestSupport.hpp"
#include "core/privacy/HomeSpellings.hpp"
#include "core/privacy/Redaction.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

using OBXPrivacy::redact;

// One row of the table. The name becomes part of the test's name, so it must be unique and made of
// letters and digits. The home may be given untidily, as in "/home/bob/../alice".
struct HomeCase {
    const char* name;
    std::string home;
    std::string text;
    std::string expected;
};

class HomeSpellingTest : public testing::TestWithParam<HomeCase> { };

TEST_P(HomeSpellingTest, ReplacesEverySpellingOfTheHome)
{
    EXPECT_EQ(redact(GetParam().text, GetParam().home), GetParam().expected);
}

// A match runs from the home's first separator to its last letter, and what lies outside stays as
// written. So "/home/./alice/./x" gives "~/./x": the dot step inside the home goes, the one after
// it stays. In "/./home/.//alice" the match starts at "/home", which leaves "/.~". A home of "/"
// replaces nothing, as otherwise "/etc/hosts" would lose its first slash.
INSTANTIATE_TEST_SUITE_P(Home, HomeSpellingTest,
    testing::Values(HomeCase { "TrailingSlash", "/home/alice/", "cd /home/alice && ls", "cd ~ && ls" },
        HomeCase { "DecomposedFoundForComposed", "/Users/Ren\u00e9e", "at /Users/Rene\u0301e/x", "at ~/x" },
        HomeCase { "ComposedFoundForDecomposed", "/Users/Rene\u0301e", "at /Users/Ren\u00e9e/x", "at ~/x" },
        HomeCase {
            "UnicodeEscapedSlashes", "/home/alice", R"({"p":"\u002Fhome\u002Falice\u002Fx"})", R"({"p":"~\u002Fx"})" },
        HomeCase { "DoubleEscapedJson", "/home/alice", R"(\\/home\\/alice\\/x)", R"(~\\/x)" },
        HomeCase { "ShellEscapedBlank", "/Users/Alice Home", R"(cd /Users/Alice\ Home/src)", "cd ~/src" },
        HomeCase { "PlusForBlankInQuery", "/Users/Alice Home", "?path=/Users/Alice+Home/src", "?path=~/src" },
        HomeCase { "TrailingDot", "/home/alice/.", "cat /home/alice/.netrc", "cat ~/.netrc" },
        HomeCase { "DoubledSlashes", "//home//alice", "cat /home/alice/.netrc", "cat ~/.netrc" },
        HomeCase { "DotDotStep", "/home/bob/../alice", "/home/alice/x", "~/x" },
        HomeCase { "JsonEscapedPlusForBlank", "/Users/Ren\u00e9e Home", "{\"p\":\"\\/Users\\/Ren\u00e9e+Home\\/x\"}",
            R"({"p":"~\/x"})" },
        HomeCase { "LetterCase", "/Users/Alice", "/USERS/ALICE/x /users/alice/y", "~/x ~/y" },
        HomeCase { "PercentEncoded", "/Users/Alice Smith", "file:///Users/Alice%20Smith/x and /Users/Alice Smith/y",
            "file://~/x and ~/y" },
        HomeCase { "PercentEncodedSlashes", "/home/alice", "path=%2Fhome%2Falice%2Fx", "path=~%2Fx" },
        HomeCase { "JsonEscaped", "/home/alice", R"({"cwd":"\/home\/alice\/src"})", R"({"cwd":"~\/src"})" },
        // Slashes before the home stay before "~", as those of "file:///home/alice" must.
        HomeCase { "RepeatedSlashesInText", "/home/alice", "cat /home//alice/x //home/alice/y ///home///alice",
            "cat ~/x /~/y //~" },
        HomeCase { "DotStepsInText", "/home/alice", "cd /home/./alice/./x; cd /./home/.//alice", "cd ~/./x; cd /.~" },
        HomeCase { "RepeatedEscapedSeparators", "/home/alice",
            R"(\\/home\\/\\/alice %2Fhome%2F.%2Falice \/home\/.\/alice \u002Fhome\u002F\u002Falice)", R"(~ ~ ~ ~)" },
        HomeCase { "DotStepBeforeANameKept", "/home/alice", "/home/.alice /home/..//alice /home//alicex",
            "/home/.alice /home/..//alice /home//alicex" },
        HomeCase { "OtherHomeKept", "/home/alice", "/home/alicia/x", "/home/alicia/x" },
        // The Kelvin sign and the long s fold to "k" and "s": the engine matches them.
        HomeCase { "FoldsBeyondAscii", "/home/kess", "/HOME/\u212AE\u017FS/x", "~/x" },
        HomeCase { "PathCutShort", "/home/alice", "see /home/ali", "see /home/ali" },
        HomeCase { "RootHomeReplacesNothing", "/", "/etc/hosts", "/etc/hosts" }),
    [](const testing::TestParamInfo<HomeCase>& testCase) { return testCase.param.name; });

// Only the link is passed as the home, so the real path can be found only by resolving the link on
// disk. Both directories must therefore exist before redact() is called.
TEST(HomeSpellings, ReplacesTheResolvedPathOfALinkedHome)
{
    TemporaryDirectory directory;
    const auto real = directory.path() / "real-home";
    std::filesystem::create_directory(real);
    const auto linked = directory.path() / "linked-home";
    std::filesystem::create_directory_symlink(real, linked);
    const std::string text = "open " + real.string() + "/x and " + linked.string() + "/y";
    EXPECT_EQ(redact(text, linked.string()), "open ~/x and ~/y");
}

// The byte 0xFF cannot occur in UTF-8 and becomes U+FFFD, whether or not a home is found in the
// same text. The last line shows that valid non-ASCII text is not touched by the repair.
TEST(HomeSpellings, RepairsInvalidUtf8WithOrWithoutASpelling)
{
    const OBXPrivacy::HomeSpellings spellings("/home/alice");
    EXPECT_EQ(spellings.redacted("a\xFF /etc"), "a\uFFFD /etc");
    EXPECT_EQ(spellings.redacted("a\xFF /home/alice/x"), "a\uFFFD ~/x");
    EXPECT_EQ(spellings.redacted("\u00E9 /etc/hosts"), "\u00E9 /etc/hosts");
}

// Texts are scanned several characters at a time: a spelling must be found wherever it falls in a
// word, and a text with only other paths must come back as it is.
TEST(HomeSpellings, FindsASpellingAtEveryOffsetOfALongText)
{
    const OBXPrivacy::HomeSpellings spellings("/home/alice");
    for (const std::string form : { "/home/alice", "%2Fhome%2Falice", "\\/home\\/alice" }) {
        // Twenty offsets put the start of the spelling at each position of an 8 or 16 byte block
        // and beyond. At offset 3 the text starts "xxx/home/alice/x" and must become "xxx~/x", so
        // a letter right before the home does not prevent a match.
        for (std::size_t offset = 0; offset < 20; ++offset) {
            const std::string filler(offset, 'x');
            const std::string text = filler + form + "/x " + std::string(20, 'y') + " /etc/hosts";
            // The check and the replacement are tested as a pair: a "true" here for a text that
            // redacted() changes would be a wrong answer.
            EXPECT_FALSE(spellings.leavesUnchanged(text)) << form << " at " << offset;
            const std::string expected = filler + "~/x " + std::string(20, 'y') + " /etc/hosts";
            EXPECT_EQ(spellings.redacted(text), expected) << form << " at " << offset;
            EXPECT_EQ(redact(text, "/home/alice"), expected) << form << " at " << offset;
        }
    }
    // Holds all three kinds of separator and a name that shares "/home/ali" with the home, yet no
    // spelling of it.
    const std::string others = std::string(13, 'x') + "/home/alicia %2Fetc \\/usr " + std::string(13, 'y');
    EXPECT_TRUE(spellings.leavesUnchanged(others));
}

// Of the three backslashes before "/home", the first two are an escaped backslash and the third
// belongs to the slash. The match may take only the third: taking two would leave a single
// backslash before "~", which is not a valid JSON escape.
TEST(HomeSpellings, KeepsSerialisedJsonValid)
{
    const OBXPrivacy::HomeSpellings spellings("/home/alice");
    EXPECT_EQ(spellings.redacted(R"({"a":"\\\/home\/alice\/x","b":"%2FHOME%2Falice"})"), R"({"a":"\\~\/x","b":"~"})");
}

} // namespace
