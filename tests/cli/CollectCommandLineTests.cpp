// Tests of obx-collect's command line parser and of splitting typed input into bounded lines.
#include "cli/CollectOptions.hpp"
#include "cli/InputLines.hpp"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// Mixes attached values (`--interval=0.25`) with separate ones (`--samples 5`) in one argument
// list, so the parser has to switch between the two from one option to the next.
TEST(CollectCommandLineTests, ReadsEveryOptionInBothSpellings)
{
    const auto parsed = CollectCommandLine::parse({ "--output=/x/p.cvdiag", "--samples", "5", "--interval=0.25",
        "--collect-prompts", "--add-log", "a.log", "--add-log=b c.log" });
    ASSERT_TRUE(parsed.options) << parsed.problem;
    const auto& options = *parsed.options;
    EXPECT_EQ(options.request, CollectOptions::Request::collect);
    EXPECT_EQ(options.output, std::filesystem::path("/x/p.cvdiag"));
    EXPECT_EQ(options.samples, 5);
    EXPECT_EQ(options.interval, 250ms);
    EXPECT_TRUE(options.collectPrompts);
    // A repeated `--add-log` appends in the order given, and a space inside one argument stays
    // part of the path.
    EXPECT_EQ(options.addedLogs, (std::vector<std::filesystem::path> { "a.log", "b c.log" }));

    // A value that starts like an option is taken only when attached.
    const auto attached = CollectCommandLine::parse({ "--output=--odd-name", "--add-log=--x.log" });
    ASSERT_TRUE(attached.options) << attached.problem;
    EXPECT_EQ(attached.options->output, std::filesystem::path("--odd-name"));
    EXPECT_EQ(attached.options->addedLogs, std::vector<std::filesystem::path> { "--x.log" });

    const auto defaults = CollectCommandLine::parse({});
    ASSERT_TRUE(defaults.options);
    EXPECT_EQ(defaults.options->interval, 30s);
    EXPECT_FALSE(defaults.options->samples);
    EXPECT_FALSE(defaults.options->output);
    EXPECT_FALSE(defaults.options->collectPrompts);
}

TEST(CollectCommandLineTests, ListInstallationsIsARequestOfItsOwn)
{
    const auto parsed = CollectCommandLine::parse({ "--list-installations" });
    ASSERT_TRUE(parsed.options) << parsed.problem;
    EXPECT_EQ(parsed.options->request, CollectOptions::Request::listInstallations);
    // The option is a plain flag, so attaching any value, even `yes`, is refused.
    EXPECT_FALSE(CollectCommandLine::parse({ "--list-installations=yes" }).options);
    EXPECT_NE(CollectCommandLine::help().find("--list-installations"), std::string::npos);
}

TEST(CollectCommandLineTests, RefusesWhatItCannotUse)
{
    // Some values look usable at first: `2x` starts with a digit, `1e3` would be 1000 seconds, and
    // 43201 is one second over 12 hours (12 * 3600 = 43200). In the last two cases the option-like
    // word after `--output` or `--add-log` must not be swallowed as its value.
    for (const auto& arguments : std::vector<std::vector<std::string>> { { "--samples", "0" }, { "--samples", "2x" },
             { "--samples", "-3" }, { "--samples", "99999999999999999999" }, { "--interval", "0" },
             { "--interval", "nan" }, { "--interval", "1e3" }, { "--interval", "43201" }, { "--output" },
             { "--output=" }, { "--collect-prompts=yes" }, { "--unknown" }, { "positional" },
             { "--output", "--collect-prompts" }, { "--add-log", "--samples", "2" } }) {
        const auto parsed = CollectCommandLine::parse(arguments);
        EXPECT_FALSE(parsed.options) << arguments.front();
        EXPECT_FALSE(parsed.problem.empty());
    }
}

TEST(CollectCommandLineTests, HelpAndVersionAreRequests)
{
    EXPECT_EQ(CollectCommandLine::parse({ "--help" }).options->request, CollectOptions::Request::help);
    EXPECT_EQ(CollectCommandLine::parse({ "-h" }).options->request, CollectOptions::Request::help);
    EXPECT_EQ(CollectCommandLine::parse({ "--version" }).options->request, CollectOptions::Request::version);
}

TEST(LineSplitterTests, SplitsAcrossReadsAndKeepsTheLastUnterminatedLine)
{
    LineSplitter splitter;
    EXPECT_TRUE(splitter.feed("ma").empty());
    // The held "ma" joins "rk" into "mark", the two adjacent newlines yield an empty line, and
    // "fin" waits for more input.
    EXPECT_EQ(splitter.feed("rk\nlog /a b\n\nfin"), (std::vector<std::string> { "mark", "log /a b", "" }));
    EXPECT_EQ(splitter.finish(), "fin");
    // The remainder is handed out once; nullopt then means nothing is left, which differs from an
    // empty line.
    EXPECT_EQ(splitter.finish(), std::nullopt);
}

TEST(LineSplitterTests, SkipsAnOverlongLineWholeAndCarriesOn)
{
    LineSplitter splitter;
    const std::string flood(LineSplitter::maximumLineLength + 10, 'x');
    EXPECT_TRUE(splitter.feed(flood).empty());
    EXPECT_TRUE(splitter.feed(flood).empty());
    // The newline ends the line that both floods began, so the tail is dropped with it and "mark"
    // is the first line returned.
    EXPECT_EQ(splitter.feed("tail of the flood\nmark\n"), std::vector<std::string> { "mark" });
    EXPECT_TRUE(splitter.takeSkippedLine());
    // Reading the notice clears it, so one overlong line is reported once however many reads it
    // spanned.
    EXPECT_FALSE(splitter.takeSkippedLine());
    EXPECT_TRUE(splitter.feed(flood).empty());
    // An overlong line cut off by the end of input is dropped as well, not returned shortened.
    EXPECT_EQ(splitter.finish(), std::nullopt);
}
