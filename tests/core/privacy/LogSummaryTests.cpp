// Tests of the log summary: keywords, times and measures, held to the plain computation on hostile lines.
#include "LogSummaryReference.hpp"

#include "core/privacy/LogSummary.hpp"
#include "core/support/Json.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// An empty expected value means that the line must give no record at all, which is different from
// a record without measures.
struct SummaryCase {
    std::string line;
    std::optional<Json> expected;
};

// Adds the two fields that each record has, so the table rows list only the time and the measures.
Json summary(std::string_view event, Json fields = Json::object())
{
    fields["classification"] = "keyword_summary";
    fields["event"] = event;
    return fields;
}

// Rank, not position, picks the event: "REQ POST /v1/messages stream=true" gives "stream" although
// the request comes first, and "stream error" gives "error". Keywords also match inside words, so
// "restarted" counts as "start", yet "response" does not match "resp " because the blank is part
// of that keyword. Measures alone are not enough: "Status: 502 waited=1.25 keepalives=3" gives no
// record until "error" is added.
std::vector<SummaryCase> behaviourCases()
{
    // Sixty digits after the "T" do not form a time, so only "2025-01-02" may be kept of the run.
    const std::string longDate = "2025-01-02T" + std::string(60, '1') + " timeout";
    const std::string arabicDate
        = "\u0662\u0660\u0662\u0665-\u0660\u0661-\u0660\u0662T" + std::string(60, '9') + " error";
    // A measure's name must start a word, so "subtotal=9" is not a total. The first occurrence
    // with a readable number wins: "status=200 status=500" gives 200, while "status=abc status=5"
    // gives 5. A number too large for a double is dropped, but one too small becomes 0.0 and is
    // kept. Elapsed time takes whole seconds only, so "after 2.5s" and "after 12ms" leave the
    // field out.
    return {
        { "", std::nullopt },
        { "nothing worth keeping here", std::nullopt },
        { "Status: 502 waited=1.25 keepalives=3", std::nullopt },
        { "response 200", std::nullopt },
        { "Request timed out after 30s", summary("timed out", { { "elapsedSeconds", 30.0 } }) },
        { "upstream dropped stream", summary("upstream dropped") },
        { "UpStream DROPPED sTREAM", summary("upstream dropped") },
        { "RESP 200", summary("resp ") },
        { "worker restarted", summary("start") },
        { "request cancelled by client", summary("cancel") },
        { "3 errors", summary("error") },
        { "stream error", summary("error") },
        { "stream timeout", summary("timeout") },
        { "REQ POST /v1/messages", summary("req post /v1/") },
        { "REQ POST /v1/messages stream=true", summary("stream") },
        { "finish_reason=length", summary("finish_reason") },
        { "2025-01-02T03:04:05.678Z request sent",
            summary("request", { { "loggedTime", "2025-01-02T03:04:05.678Z" } }) },
        { "at 2025-01-02 03:04:05 listening", summary("listen", { { "loggedTime", "2025-01-02 03:04:05" } }) },
        { "2025-01-02T03:04:05+01:00 stop", summary("stop", { { "loggedTime", "2025-01-02T03:04:05+01:00" } }) },
        // Only what forms a date and time is kept: digits running on past a field are dropped.
        { longDate, summary("timeout", { { "loggedTime", "2025-01-02" } }) },
        { "2025-01-02T03:04:0512345 4111111111111111 error",
            summary("error", { { "loggedTime", "2025-01-02T03:04" } }) },
        { "2025-01-02T03:04:05.1234567890123 error", summary("error", { { "loggedTime", "2025-01-02T03:04:05" } }) },
        { "2025-01-02T03:04:05.123456789+0530 error",
            summary("error", { { "loggedTime", "2025-01-02T03:04:05.123456789+0530" } }) },
        { "2025-01-02 03:04:05-08:0099 error", summary("error", { { "loggedTime", "2025-01-02 03:04:05-08" } }) },
        { "2025-01-02 4111-1111 error", summary("error", { { "loggedTime", "2025-01-02" } }) },
        // The timestamp is read from the line as written: a lower-case "t" does not join date and
        // time, and a lower-case "z" ends the run.
        { "2025-01-02t03:04:05 error", summary("error") },
        { "2025-01-02T03:04:05z error", summary("error", { { "loggedTime", "2025-01-02T03:04:05" } }) },
        // Digits of other scripts count for the date.
        { arabicDate, summary("error", { { "loggedTime", "\u0662\u0660\u0662\u0665-\u0660\u0661-\u0660\u0662" } }) },
        { "Status: 502 waited=1.25 keepalives=3 error",
            summary("error", { { "status", 502.0 }, { "waited", 1.25 }, { "keepalives", 3.0 } }) },
        { "error subtotal=9", summary("error") },
        { "error total=9", summary("error", { { "total", 9.0 } }) },
        { "error status=200 status=500", summary("error", { { "status", 200.0 } }) },
        { "error status=abc status=5", summary("error", { { "status", 5.0 } }) },
        { "error xstatus=1 status=2", summary("error", { { "status", 2.0 } }) },
        { "error _total=4", summary("error") },
        { "error ELAPSED: 7 Duration=0.5", summary("error", { { "elapsed", 7.0 }, { "duration", 0.5 } }) },
        { "error waited=: =12", summary("error", { { "waited", 12.0 } }) },
        { "error waited=1.", summary("error", { { "waited", 1.0 } }) },
        { "error waited=.5", summary("error") },
        { "error total=" + std::string(400, '9'), summary("error") },
        { "error total=0." + std::string(400, '0') + "1", summary("error", { { "total", 0.0 } }) },
        { "failed after 2.5s", summary("failed") },
        { "failed after 12ms", summary("failed") },
        { "FAILED AFTER 12S", summary("failed", { { "elapsedSeconds", 12.0 } }) },
        { "failed after " + std::string(400, '9') + "s", summary("failed") },
        // Full Unicode lower-casing: the Kelvin sign becomes "k", the dotted capital I two characters.
        { "\u212AEEPALIVES=4 error", summary("error", { { "keepalives", 4.0 } }) },
        { "\u0130STATUS=3 ERROR \u00dcber status=7", summary("error", { { "status", 7.0 } }) },
        { "\xff\xfe error status=1", summary("error", { { "status", 1.0 } }) },
        { "\xc3(STOP", summary("stop") },
    };
}

TEST(LogSummary, ClassifiesKeywordsTimesAndMeasures)
{
    for (const auto& [line, expected] : behaviourCases()) {
        SCOPED_TRACE(line);
        const auto record = OBXPrivacy::logSummary(line);
        // Asserted first because the lines below read both optionals when the record is there.
        ASSERT_EQ(record.has_value(), expected.has_value());
        if (!record)
            continue;
        EXPECT_EQ(*record, *expected);
        // Serialising throws on invalid UTF-8. Two rows contain broken bytes, so this shows that
        // none of them reach the record.
        EXPECT_NO_THROW(OBXJson::compact(*record));
    }
}

// JSON equality treats 200 and 200.0 as equal, so the table above cannot see the number type. It
// is checked here directly, along with the written form, in which whole values carry no ".0".
TEST(LogSummary, MeasuresAreWrittenAsFloatingPoint)
{
    const auto record = OBXPrivacy::logSummary("stop status=200 after 30s");
    ASSERT_TRUE(record);
    EXPECT_TRUE((*record)["status"].is_number_float());
    EXPECT_TRUE((*record)["elapsedSeconds"].is_number_float());
    EXPECT_EQ(OBXJson::compact(*record),
        R"({"classification":"keyword_summary","elapsedSeconds":30,"event":"stop","status":200})");
}

// Lines built from fragments that stress the shortcuts: names inside longer words before the
// real measure, mixed case, non-ASCII letters that change length when lower-cased, invalid
// bytes, and timestamps after decoy hyphens.
std::vector<std::string> generatedLines()
{
    const std::vector<std::string> fragments { "ERROR", "Stream", "timeOut", "req POST /v1/", "RESP ", "resp", "x",
        "status=", "Status: ", "status", "xstatus=1", "_total=2", "total=3", "TOTAL:4.5", "waited 9", "waited=.", "1",
        "0.25", "12345678901234567890", "keepalives=7", "Duration=8", "elapsed:: 9", "after 3s", "AFTER 4S",
        "after 5ms", "after 6.5s", "2025-01-02T03:04:05.678Z", "2025-01-02 03:04:05", "-", "--", "1-2-3",
        "2025-1-02T03", "\u0662\u0660\u0662\u0665-\u0660\u0661-\u0660\u0662 1", "\u0130", "\u212A", "\u00df", "\u03a3",
        "\u1E9E", "\xff", "\xc3", "\t", " ", "  ", "=", ":", ".", "\u00e9status=11", "\U0001D7CE" };
    // A fixed seed gives the same lines on each call within one build, which lets a failure be
    // repeated. The distributions may draw differently with another standard library.
    std::mt19937 random(20250102);
    // The upper bound is inclusive, hence the minus one.
    std::uniform_int_distribution<std::size_t> pick(0, fragments.size() - 1);
    std::uniform_int_distribution<int> length(1, 12);
    std::vector<std::string> lines;
    for (int i = 0; i < 4000; ++i) {
        std::string line;
        for (int count = length(random); count > 0; --count) {
            line += fragments[pick(random)];
            // Reuses the index draw as a rough one-in-three chance of a blank. Without a blank,
            // neighbours merge: "x" and "status=" become "xstatus=", which must not be read as a
            // status. The draw also advances the generator, so removing it changes all later
            // lines.
            if (pick(random) % 3 == 0)
                line += ' ';
        }
        lines.push_back(std::move(line));
    }
    for (const auto& [line, expected] : behaviourCases())
        lines.push_back(line);
    return lines;
}

TEST(LogSummary, ShortcutsGiveTheSameRecordsAsThePlainComputation)
{
    int classified = 0;
    for (const auto& line : generatedLines()) {
        SCOPED_TRACE(line);
        const auto fast = OBXPrivacy::logSummary(line);
        const auto plain = LogSummaryReference::logSummary(line);
        // Compares the optionals whole, so a record on one side only is a mismatch too. It stops
        // at the first difference to avoid thousands of reports.
        ASSERT_EQ(fast, plain);
        classified += fast.has_value() ? 1 : 0;
    }
    // The table must exercise both outcomes to prove anything.
    EXPECT_GT(classified, 1000);
}

TEST(LogSummary, ThreadsSharingThePatternsGetTheSameRecords)
{
    const auto lines = generatedLines();
    std::vector<std::optional<Json>> expected;
    // The expected records are computed before any thread starts, so they come from calls that do
    // not overlap.
    for (const auto& line : lines)
        expected.push_back(OBXPrivacy::logSummary(line));
    // Each thread counts in its own element, so no lock is needed, and the assertions stay on the
    // main thread.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < mismatches.size(); ++t) {
        // The index is captured by value because the loop changes it while the threads run. The
        // shared vectors are only read.
        threads.emplace_back([&, t] {
            for (std::size_t i = 0; i < lines.size(); ++i)
                mismatches[t] += OBXPrivacy::logSummary(lines[i]) == expected[i] ? 0 : 1;
        });
    }
    // Joining must come before the counts are read. It is also required before the vector goes
    // away, as destroying a running std::thread ends the program.
    for (auto& thread : threads)
        thread.join();
    for (const int count : mismatches)
        EXPECT_EQ(count, 0);
}

TEST(LogSummary, HugeAndHostileLinesEndWithABoundedRecord)
{
    const std::string blanks(2'000'000, ' ');
    // Each line puts a very long run where a pattern could keep scanning: separators without a
    // number, digits that never complete a field, hyphens before the keyword, or blanks between
    // keyword and measure. No time is measured, so a scan that grows too fast shows up as a test
    // that does not finish.
    const std::vector<std::string> lines {
        "error status" + std::string(2'000'000, '=') + "x",
        "error " + std::string(1'000'000, '1') + "-",
        "error 2025-01-02T" + std::string(3'000'000, '0'),
        "error after " + std::string(2'000'000, '7'),
        std::string(500'000, '-') + "timeout",
        "stream" + blanks + "status=1",
    };
    for (const auto& line : lines) {
        const auto record = OBXPrivacy::logSummary(line);
        ASSERT_TRUE(record);
        // The limit shows that the long runs are not copied into the record: three million digits
        // after the "T" must not end up in loggedTime.
        EXPECT_LT(OBXJson::compact(*record).size(), 300u);
        EXPECT_EQ(record, LogSummaryReference::logSummary(line));
    }
}

} // namespace
