// Tests of the controller through a collection: begin, samples, marks, logs, packaging, discard and quit.
#include "ControllerTestSupport.hpp"

#include "controller/CollectorMessages.hpp"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <regex>

using Phase = CollectorModel::Phase;
using namespace std::chrono_literals;

namespace {

// The whole name has to fit, because both tests that use the pattern call regex_match: eight
// digits, six digits, then six upper-case hex digits. An ending such as 0A1B2C passes where 0a1b2c
// fails.
const std::regex packageNamePattern(R"(Corvantide-OBX-\d{8}-\d{6}-[0-9A-F]{6}\.cvdiag)");

// Searches the raw text instead of parsing JSON, so it depends on the session writing the key and
// its colon with no space between them.
bool isSampleLine(const std::string& line)
{
    return line.find("\"sample\":") != std::string::npos;
}
bool isMarkerLine(const std::string& line)
{
    return line.find("\"user_marked_stop\"") != std::string::npos;
}

// A failed packaging goes back to collecting, so a wait on this condition cannot mistake a failure
// for a finished package.
bool packageWritten(ControllerFixture& fixture)
{
    return fixture.model().phase() == Phase::complete;
}

} // namespace

// The fixture builds the model but begins nothing, so these are the values a screen sees before
// any command.
TEST(CollectorModelTests, StartsReadyWithEveryFieldAtItsInitialValue)
{
    ControllerFixture fixture;
    auto& model = fixture.model();
    EXPECT_EQ(model.phase(), Phase::ready);
    EXPECT_FALSE(model.showConfirmation());
    EXPECT_FALSE(model.collectPrompts());
    EXPECT_FALSE(model.activePromptConsent());
    EXPECT_FALSE(model.error());
    EXPECT_FALSE(model.progress());
    EXPECT_FALSE(model.archive());
    EXPECT_FALSE(model.startedAt());
    EXPECT_EQ(model.markedStops(), 0);
    EXPECT_TRUE(model.installations().empty());
}

TEST(CollectorModelTests, ConfirmOpensTheSheetWithTheCheckboxOffAndClearsTheError)
{
    ControllerFixture fixture;
    auto& model = fixture.model();
    // With a plain file in place of the temporary root, no session folder can be created beneath
    // it. Unlike a change of permissions, this also fails for a privileged user.
    std::filesystem::remove_all(fixture.temporary);
    writeFile(fixture.temporary, "a file where the folder should go");
    model.begin();
    ASSERT_TRUE(model.error());
    // Ticked after begin(), because a failing begin() switches the checkbox off as well and
    // confirm() would then have nothing to reset.
    model.setCollectPrompts(true);

    // The observers are attached this late so that their counts cover confirm() alone and not the
    // failed begin() above.
    Notifications sheet(model, &CollectorModel::showConfirmationChanged);
    Notifications checkbox(model, &CollectorModel::collectPromptsChanged);
    Notifications error(model, &CollectorModel::errorChanged);
    model.confirm();

    EXPECT_TRUE(model.showConfirmation());
    EXPECT_FALSE(model.collectPrompts());
    EXPECT_FALSE(model.error());
    EXPECT_EQ(model.phase(), Phase::ready);
    EXPECT_EQ(sheet.count, 1);
    EXPECT_EQ(checkbox.count, 1);
    EXPECT_EQ(error.count, 1);

    // Every assignment notifies, also one that keeps the value.
    model.confirm();
    EXPECT_EQ(sheet.count, 2);
    EXPECT_EQ(error.count, 2);
}

// The checkbox is only a pending choice: begin() hands its value to the session, keeps it as the
// active consent and switches the checkbox itself off again.
TEST(CollectorModelTests, BeginOpensASessionWithTheCheckboxChoiceAndSamplesAtOnce)
{
    ControllerFixture fixture;
    auto& model = fixture.model();
    // A clock five minutes behind the real one shows that startedAt comes from the fixture's
    // clock; a value read from the system clock would not match.
    fixture.now = OBXTimeText::now() - 5min;
    model.confirm();
    model.setCollectPrompts(true);
    model.begin();

    EXPECT_EQ(model.phase(), Phase::collecting);
    EXPECT_FALSE(model.showConfirmation());
    EXPECT_FALSE(model.collectPrompts());
    EXPECT_TRUE(model.activePromptConsent());
    EXPECT_EQ(model.startedAt(), fixture.now);
    EXPECT_EQ(model.markedStops(), 0);
    // Still empty, although sampling starts at once: the sample runs in the background, and its
    // result cannot arrive before the event loop runs.
    EXPECT_FALSE(model.progress());
    EXPECT_FALSE(model.error());
    EXPECT_EQ(fixture.requestedPrompts, std::vector<bool> { true });
    EXPECT_EQ(fixture.installationCounts, std::vector<std::size_t> { 0 });
    // The folder is open to its owner alone, since it holds diagnostic records until they are
    // packaged.
    EXPECT_EQ(fileMode(fixture.collectionFolder), 0700U);

    ASSERT_TRUE(fixture.waitForSamples(1));
    EXPECT_EQ(model.progress()->promptStatus,
        "Saved prompt/output records will be checked when packaging. Recording preferences are unchanged.");
    EXPECT_EQ(model.phase(), Phase::collecting);
}

// A begin() that fails still closes the sheet and drops the checkbox choice, but it leaves the
// phase, the consent and the start time as if it had not been called.
TEST(CollectorModelTests, BeginThatCannotCreateTheFolderShowsTheMessageAndKeepsThePhase)
{
    ControllerFixture fixture;
    auto& model = fixture.model();
    std::filesystem::remove_all(fixture.temporary);
    writeFile(fixture.temporary, "a file where the folder should go");
    model.confirm();
    model.setCollectPrompts(true);
    model.begin();

    EXPECT_EQ(model.phase(), Phase::ready);
    EXPECT_EQ(model.error(), CollectorMessages::folderNotCreated);
    EXPECT_FALSE(model.showConfirmation());
    EXPECT_FALSE(model.collectPrompts());
    EXPECT_FALSE(model.activePromptConsent());
    EXPECT_FALSE(model.startedAt());
}

// Creating the new session has to come before clearing the old results. In the reverse order, a
// failed creation would leave the user without the record of a package already written.
TEST(CollectorModelTests, BeginAnotherSessionResetsTheCompletedCollectionOnlyOnceItExists)
{
    ControllerFixture fixture;
    auto& model = fixture.model();
    fixture.beginCollecting();
    // One mark gives the counter a value other than zero, so that keeping it after the failure and
    // clearing it after the success can be told apart.
    model.markStop();
    ASSERT_TRUE(fixture.waitForSamples(1));
    const auto destination = fixture.downloads / "first.cvdiag";
    fixture.desktop.saveAnswers.push_back(destination);
    model.choosePackage();
    ASSERT_TRUE(waitUntil([&] { return packageWritten(fixture); }));
    // A copy, so the later comparison is with the counters as they stood at completion and not
    // with whatever the model holds by then.
    const auto completedProgress = model.progress();

    // A failed creation leaves the completed screen and its package.
    std::filesystem::rename(fixture.temporary, fixture.directories.path() / "moved");
    writeFile(fixture.temporary, "a file where the folder should go");
    model.confirm();
    model.begin();
    EXPECT_EQ(model.phase(), Phase::complete);
    EXPECT_EQ(model.archive(), destination);
    EXPECT_EQ(model.progress(), completedProgress);
    EXPECT_EQ(model.markedStops(), 1);
    EXPECT_EQ(model.error(), CollectorMessages::folderNotCreated);

    // The file has to go first, because a directory cannot be renamed onto a regular file. Moving
    // the old root back also restores it with its original permissions.
    std::filesystem::remove(fixture.temporary);
    std::filesystem::rename(fixture.directories.path() / "moved", fixture.temporary);
    model.confirm();
    model.begin();
    EXPECT_EQ(model.phase(), Phase::collecting);
    EXPECT_FALSE(model.archive());
    EXPECT_FALSE(model.progress());
    EXPECT_EQ(model.markedStops(), 0);
    EXPECT_FALSE(model.error());
    EXPECT_TRUE(model.startedAt());
}

// The interval runs from the end of one sample to the start of the next. On a fixed schedule, a
// result arriving late at 350 ms and the next at 600 ms would be only 250 ms apart and fail the
// check below.
TEST(CollectorModelTests, SamplesAgainOneIntervalAfterEachSampleHasFinished)
{
    ControllerFixture fixture(300ms);
    auto& model = fixture.model();
    std::vector<std::chrono::steady_clock::time_point> arrivals;
    QObject::connect(&model, &CollectorModel::progressChanged, &model, [&] {
        // begin() also assigns the counters, clearing them.
        if (model.progress())
            arrivals.push_back(std::chrono::steady_clock::now());
    });
    fixture.beginCollecting();
    ASSERT_TRUE(fixture.waitForSamples(3));
    ASSERT_GE(arrivals.size(), 3U);
    for (std::size_t index = 1; index < arrivals.size(); ++index)
        EXPECT_GE(arrivals[index] - arrivals[index - 1], 300ms);
    // No stop was marked, so the timeline holds nothing but samples, and the first line must carry
    // number 1.
    const auto lines = fixture.timeline();
    ASSERT_GE(lines.size(), 3U);
    EXPECT_TRUE(isSampleLine(lines[0]));
    EXPECT_NE(lines[0].find("\"sample\":1"), std::string::npos);
}

TEST(CollectorModelTests, ASampleThatEndsAtTheTimeLimitPackagesIntoDownloads)
{
    // Samples follow each other every 20 ms of real time, while the one-hour limit is measured on
    // the fixture's clock, which moves only when the test advances it.
    ControllerFixture fixture(20ms, 1h);
    auto& model = fixture.model();
    fixture.beginCollecting();
    // Copied now, so that the folder's removal can still be checked once packaging is over.
    const auto folder = fixture.collectionFolder;
    // Just short of the limit the collection goes on.
    fixture.now += 1h - 1ms;
    ASSERT_TRUE(fixture.waitForSamples(2));
    EXPECT_EQ(model.phase(), Phase::collecting);

    // The two steps add up to exactly one hour, so the limit itself already counts as reached. The
    // check is made when a sample ends, which is why the next sample triggers the packaging.
    fixture.now += 1ms;
    ASSERT_TRUE(waitUntil([&] { return packageWritten(fixture); }));
    ASSERT_TRUE(model.archive());
    EXPECT_EQ(model.archive()->parent_path(), fixture.downloads);
    EXPECT_TRUE(std::regex_match(model.archive()->filename().string(), packageNamePattern));
    EXPECT_EQ(fileMode(*model.archive()), 0600U);
    EXPECT_FALSE(std::filesystem::exists(folder));
    // Automatic packaging names the file itself and opens no save panel, and with no quit pending
    // there is nobody to answer.
    EXPECT_TRUE(fixture.desktop.saveRequests.empty());
    EXPECT_TRUE(fixture.desktop.quitReplies.empty());
}

// A failed sample ends the sampling but not the collection: marking, packaging and the error
// message have to go on working from the same phase.
TEST(CollectorModelTests, AfterAFailedSampleSamplingStopsButEveryControlStillWorks)
{
    ControllerFixture fixture(20ms, 1h);
    auto& model = fixture.model();
    // A directory where the timeline belongs makes every sample fail.
    fixture.prepareSession
        = [](OBXSession& session) { std::filesystem::create_directory(session.root() / "collection-timeline.jsonl"); };
    fixture.beginCollecting();
    ASSERT_TRUE(waitUntil([&] { return model.error().has_value(); }));
    EXPECT_EQ(model.error(), CollectorMessages::sampleFailed);
    EXPECT_EQ(model.phase(), Phase::collecting);

    // No more samples and no automatic packaging, even past the limit.
    fixture.now += 2h;
    // Fifteen intervals of 20 ms, long enough for a sampling loop that had wrongly survived to
    // show itself.
    runEventLoop(300ms);
    EXPECT_FALSE(model.progress());
    EXPECT_EQ(model.phase(), Phase::collecting);

    // The counter follows the press and not the record, so it rises even while the timeline cannot
    // be written.
    model.markStop();
    EXPECT_EQ(model.markedStops(), 1);

    // Packaging takes a sample of its own, so the timeline must be writable again before the
    // package is chosen.
    std::filesystem::remove(fixture.collectionFolder / "collection-timeline.jsonl");
    fixture.desktop.saveAnswers.push_back(fixture.downloads / "after-failure.cvdiag");
    model.choosePackage();
    EXPECT_EQ(model.phase(), Phase::packaging);
    // Starting to package clears the earlier sampling message, so any error seen afterwards
    // belongs to the packaging.
    EXPECT_FALSE(model.error());
    ASSERT_TRUE(waitUntil([&] { return packageWritten(fixture); }));
    EXPECT_TRUE(std::filesystem::exists(fixture.downloads / "after-failure.cvdiag"));
}

TEST(CollectorModelTests, MarkStopCountsEachPressAndTheSessionRecordsAMarkerWithASample)
{
    // With an hour between samples, only the first one comes from the timer; every later sample in
    // the timeline is caused by a mark.
    ControllerFixture fixture(1h);
    auto& model = fixture.model();
    // A press before the collection begins is ignored and must not be carried into the count of
    // the next one.
    model.markStop();
    EXPECT_EQ(model.markedStops(), 0);

    fixture.beginCollecting();
    ASSERT_TRUE(fixture.waitForSamples(1));
    model.markStop();
    model.markStop();
    EXPECT_EQ(model.markedStops(), 2);
    // One initial sample plus a marker and a sample for each of the two presses makes five lines.
    // The counter was already 2 before these records were written.
    ASSERT_TRUE(waitUntil([&] { return fixture.timeline().size() == 5; }));
    const auto lines = fixture.timeline();
    EXPECT_TRUE(isMarkerLine(lines[1]));
    EXPECT_TRUE(isSampleLine(lines[2]));
    EXPECT_TRUE(isMarkerLine(lines[3]));
    EXPECT_TRUE(isSampleLine(lines[4]));
    EXPECT_TRUE(std::filesystem::exists(fixture.collectionFolder / "stall-summary.json"));
}

TEST(CollectorModelTests, MarkStopAddLogAndChoosePackageDoNothingOutsideCollecting)
{
    ControllerFixture fixture(1h);
    auto& model = fixture.model();
    // Shared by the three phases outside collecting. The results are checked together at the end,
    // so a single call that got through in any of them shows up in the counts.
    const auto tryEverything = [&] {
        model.markStop();
        model.addLog();
        model.choosePackage();
    };
    tryEverything();
    EXPECT_EQ(model.phase(), Phase::ready);

    fixture.beginCollecting();
    ASSERT_TRUE(fixture.waitForSamples(1));
    {
        // Holding the background executor keeps the model in packaging for the whole block;
        // otherwise the package might be finished before the commands are tried.
        ExecutorGate gate(*fixture.executor, model);
        fixture.desktop.saveAnswers.push_back(fixture.downloads / "held.cvdiag");
        model.choosePackage();
        ASSERT_EQ(model.phase(), Phase::packaging);
        tryEverything();
        model.discard(QuitAfter::yes);
        EXPECT_EQ(model.phase(), Phase::packaging);
    }
    ASSERT_TRUE(waitUntil([&] { return packageWritten(fixture); }));
    tryEverything();
    // Gives late effects, such as an unwanted panel or a second quit reply, a chance to appear
    // before the counts are checked.
    runEventLoop(50ms);

    EXPECT_EQ(model.markedStops(), 0);
    EXPECT_TRUE(fixture.desktop.openRequests.empty());
    // The one request is the choosePackage() that really started the packaging; the ignored calls
    // did not even open a panel.
    EXPECT_EQ(fixture.desktop.saveRequests.size(), 1U);
    // The ignored discard still answers the quit that waits for it.
    EXPECT_EQ(fixture.desktop.quitReplies, std::vector<QuitReply> { QuitReply::stay });
    EXPECT_EQ(model.phase(), Phase::complete);
}

// With a quit pending, the phase changes only after the removal has finished, unlike a plain
// discard, which shows the ready screen at once.
TEST(CollectorModelTests, DiscardAndQuitKeepsTheCollectingScreenUntilTheFolderIsGone)
{
    ControllerFixture fixture(1h);
    auto& model = fixture.model();
    fixture.beginCollecting();
    ASSERT_TRUE(fixture.waitForSamples(1));
    const auto folder = fixture.collectionFolder;
    {
        // The gate holds back the folder's removal, so the state between the discard and the reply
        // lasts long enough to be examined.
        ExecutorGate gate(*fixture.executor, model);
        model.discard(QuitAfter::yes);
        // Nothing can begin, be marked or be packaged before the quit.
        EXPECT_EQ(model.phase(), Phase::collecting);
        model.markStop();
        model.choosePackage();
        model.setCollectPrompts(false);
        model.begin();
        EXPECT_EQ(model.markedStops(), 0);
        EXPECT_TRUE(fixture.desktop.saveRequests.empty());
        // Each session made adds one entry, so a count of 1 shows that the begin() above created
        // no second session.
        EXPECT_EQ(fixture.requestedPrompts.size(), 1U);
        EXPECT_TRUE(fixture.desktop.quitReplies.empty());
    }
    ASSERT_TRUE(waitUntil([&] { return !fixture.desktop.quitReplies.empty(); }));
    EXPECT_EQ(model.phase(), Phase::ready);
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(fixture.desktop.quitReplies, std::vector<QuitReply> { QuitReply::quit });
}

TEST(CollectorModelTests, AddLogHandsTheChosenFileToTheSessionAndRefreshesTheCounters)
{
    ControllerFixture fixture(1h);
    auto& model = fixture.model();
    const auto log = fixture.directories.path() / "logs" / "server.log";
    writeFile(log, "2026-03-04T05:06:07Z INFO stream started\n");
    fixture.beginCollecting();
    ASSERT_TRUE(fixture.waitForSamples(1));
    // The baseline for the later check: no log has been read before one is chosen.
    EXPECT_EQ(model.progress()->sources, 0);

    // A cancelled panel changes nothing.
    model.addLog();
    // No answer was queued for the open panel, which the fake desktop treats as a cancelled
    // choice. The request itself is still recorded, so its texts can be checked.
    ASSERT_EQ(fixture.desktop.openRequests.size(), 1U);
    const auto& request = fixture.desktop.openRequests.front();
    EXPECT_EQ(request.title, "Add a server log");
    EXPECT_EQ(
        request.message, "Only event metadata is collected from this log; raw lines and prompt text are excluded.");
    EXPECT_EQ(request.allowedContentTypes,
        (std::vector<PanelContentType> { PanelContentType::plainText, PanelContentType::data }));

    // Attached after the first sample, so the one notification awaited can only come from adding
    // the log.
    Notifications refreshed(model, &CollectorModel::progressChanged);
    fixture.desktop.openAnswers.push_back(log);
    model.addLog();
    ASSERT_TRUE(waitUntil([&] { return refreshed.count == 1; }));
    EXPECT_EQ(model.progress()->sources, 1);
    // Adding a log reads it and refreshes the counters without taking a sample, so this number
    // stays at 1 while the sources rise.
    EXPECT_EQ(model.progress()->samples, 1);
    EXPECT_FALSE(model.error());
}

// Logs given at the beginning are checked as a chosen one is and read by the first sample, with no pass
// of their own.
TEST(CollectorModelTests, LogsGivenToBeginAreReadByTheFirstSample)
{
    ControllerFixture fixture(1h);
    auto& model = fixture.model();
    const auto log = fixture.directories.path() / "logs" / "server.log";
    writeFile(log, "2026-03-04T05:06:07Z INFO stream started\n");
    // Both paths lead to the same file, the second by a detour through "..", so the duplicate has
    // to be found by the file meant and not by the spelling. It sets the message, yet the
    // collection starts with the first entry.
    model.beginWithServerLogs({ log, fixture.directories.path() / "logs" / ".." / "logs" / "server.log" });
    EXPECT_EQ(model.error(), CollectorMessages::logAlreadyIncluded);
    ASSERT_TRUE(fixture.waitForSamples(1));
    EXPECT_EQ(model.progress()->sources, 1);

    // The log counts towards the four, as one chosen later does.
    fixture.desktop.openAnswers.push_back(log);
    // The duplicate check also covers logs that came in through the beginning, so choosing the
    // same file in the panel is refused too.
    model.addLog();
    EXPECT_EQ(model.error(), CollectorMessages::logAlreadyIncluded);
}

TEST(CollectorModelTests, ALogTheSessionCannotTakeShowsTheLogMessage)
{
    ControllerFixture fixture(1h);
    auto& model = fixture.model();
    fixture.beginCollecting();
    ASSERT_TRUE(fixture.waitForSamples(1));
    // Kept for the comparison below: a log that fails must leave the counters of the last good
    // sample in place.
    const auto previous = model.progress();
    // The log snapshot cannot replace its coverage file while a directory stands in its place.
    std::filesystem::remove(fixture.collectionFolder / "log-coverage.json");
    std::filesystem::create_directory(fixture.collectionFolder / "log-coverage.json");
    // A readable log passes the checks and reaches the session, which then fails.
    writeFile(fixture.directories.path() / "server.log", "2026-01-01T00:00:00Z started\n");
    fixture.desktop.openAnswers.push_back(fixture.directories.path() / "server.log");
    model.addLog();
    ASSERT_TRUE(waitUntil([&] { return model.error().has_value(); }));
    EXPECT_EQ(model.error(), CollectorMessages::logUnreadable);
    EXPECT_EQ(model.progress(), previous);
    EXPECT_EQ(model.phase(), Phase::collecting);
}

TEST(CollectorModelTests, ChoosePackageSavesToTheChosenFileAndCompletes)
{
    ControllerFixture fixture;
    auto& model = fixture.model();
    // With no Downloads folder known, the save panel is asked for without a starting directory
    // instead of with an empty path.
    fixture.desktop.downloads.reset();
    fixture.beginCollecting();
    ASSERT_TRUE(fixture.waitForSamples(1));
    const auto folder = fixture.collectionFolder;

    // No save answer is queued, so this panel is cancelled: the request is recorded, but the model
    // stays in collecting.
    model.choosePackage();
    ASSERT_EQ(fixture.desktop.saveRequests.size(), 1U);
    EXPECT_FALSE(fixture.desktop.saveRequests[0].startingDirectory);
    EXPECT_EQ(model.phase(), Phase::collecting);

    fixture.desktop.downloads = fixture.downloads;
    const auto destination = fixture.directories.path() / "chosen.cvdiag";
    fixture.desktop.saveAnswers.push_back(destination);
    model.choosePackage();
    const auto& request = fixture.desktop.saveRequests[1];
    EXPECT_EQ(request.title, "Save diagnostic package");
    EXPECT_EQ(request.allowedContentType, PanelContentType::diagnosticPackage);
    EXPECT_TRUE(std::regex_match(request.proposedFileName, packageNamePattern)) << request.proposedFileName;
    EXPECT_EQ(request.startingDirectory, fixture.downloads);
    EXPECT_EQ(model.phase(), Phase::packaging);

    ASSERT_TRUE(waitUntil([&] { return packageWritten(fixture); }));
    EXPECT_EQ(model.archive(), destination);
    EXPECT_EQ(fileMode(destination), 0600U);
    EXPECT_FALSE(std::filesystem::exists(folder));
    // At least two: the sample waited for above and the one taken while packaging. The 20 ms
    // interval may have added more, so no exact number can be expected.
    EXPECT_GE(model.progress()->samples, 2);
    EXPECT_FALSE(model.activePromptConsent());
    EXPECT_FALSE(model.collectPrompts());
    EXPECT_FALSE(model.error());
}

// The refusal comes before packaging starts, so the phase never leaves collecting, sampling goes
// on and the earlier file keeps its content.
TEST(CollectorModelTests, AnExistingFileIsRefusedEveryTimeAndCollectingGoesOn)
{
    ControllerFixture fixture;
    auto& model = fixture.model();
    const auto existing = fixture.downloads / "existing.cvdiag";
    writeFile(existing, "an earlier package");
    fixture.beginCollecting();
    ASSERT_TRUE(fixture.waitForSamples(1));

    Notifications errors(model, &CollectorModel::errorChanged);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        // An answer serves one panel, so each attempt queues its own.
        fixture.desktop.saveAnswers.push_back(existing);
        model.choosePackage();
        EXPECT_EQ(model.phase(), Phase::collecting);
        EXPECT_EQ(model.error(), CollectorMessages::existingPackage);
        // The second refusal assigns the same message again and must still notify, so that the
        // user sees a reaction to each attempt.
        EXPECT_EQ(errors.count, attempt);
    }
    const auto samples = model.progress()->samples;
    // One further sample might already have been running when the file was refused; two prove that
    // the sampling loop itself is still alive.
    EXPECT_TRUE(fixture.waitForSamples(samples + 2));
    EXPECT_EQ(readFile(existing), "an earlier package");
    EXPECT_TRUE(std::filesystem::exists(fixture.collectionFolder));
}

// Once packaging has started, sampling has been stopped, and a failure does not restart it. The
// folder stays complete, so a second attempt can work from it.
TEST(CollectorModelTests, AFailedPackagingKeepsTheFolderStopsSamplingAndCanBeRetried)
{
    ControllerFixture fixture;
    auto& model = fixture.model();
    fixture.beginCollecting();
    ASSERT_TRUE(fixture.waitForSamples(1));
    const auto folder = fixture.collectionFolder;

    // The missing parent folder lets the choice pass the check for an existing file and makes the
    // writing itself fail.
    fixture.desktop.saveAnswers.push_back(fixture.directories.path() / "no-such-folder" / "package.cvdiag");
    model.choosePackage();
    // The model returns to collecting only after the failure has been reported, so this wait ends
    // the background attempt before the folder is examined.
    ASSERT_TRUE(waitUntil([&] { return model.phase() == Phase::collecting; }));
    EXPECT_EQ(model.error(), CollectorMessages::packageNotSaved);
    EXPECT_TRUE(std::filesystem::exists(folder / "manifest.json"));
    // Without marks every timeline line is a sample, so the number of lines is also the number of
    // samples.
    const auto samplesAfterFailure = fixture.timeline().size();

    runEventLoop(300ms);
    EXPECT_EQ(fixture.timeline().size(), samplesAfterFailure);

    const auto destination = fixture.downloads / "second-try.cvdiag";
    fixture.desktop.saveAnswers.push_back(destination);
    model.choosePackage();
    ASSERT_TRUE(waitUntil([&] { return packageWritten(fixture); }));
    EXPECT_EQ(model.archive(), destination);
    // The retry adds exactly one sample: if three lines stood after the failure, the finished
    // package reports four.
    EXPECT_EQ(model.progress()->samples, static_cast<std::int64_t>(samplesAfterFailure) + 1);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(CollectorModelTests, DiscardReturnsToReadyRemovesTheFolderAndKeepsTheMessage)
{
    ControllerFixture fixture(20ms, 1h);
    auto& model = fixture.model();
    fixture.prepareSession
        = [](OBXSession& session) { std::filesystem::create_directory(session.root() / "collection-timeline.jsonl"); };
    fixture.beginCollecting();
    // Ticked during the collection, so that the discard has a choice to clear; begin() had already
    // switched the checkbox off.
    model.setCollectPrompts(true);
    model.markStop();
    ASSERT_TRUE(waitUntil([&] { return model.error().has_value(); }));
    const auto folder = fixture.collectionFolder;

    model.discard(QuitAfter::no);
    EXPECT_EQ(model.phase(), Phase::ready);
    // The message outlives the discard, so the user can still read why the sampling failed after
    // returning to the ready screen.
    EXPECT_EQ(model.error(), CollectorMessages::sampleFailed);
    EXPECT_FALSE(model.progress());
    EXPECT_FALSE(model.startedAt());
    EXPECT_FALSE(model.collectPrompts());
    EXPECT_FALSE(model.activePromptConsent());
    // The count is not part of what a discard clears; the next successful begin() sets it back to
    // zero.
    EXPECT_EQ(model.markedStops(), 1);
    // The phase changed at once, but the folder is removed in the background, so its disappearance
    // has to be waited for.
    EXPECT_TRUE(waitUntil([&] { return !std::filesystem::exists(folder); }));
    EXPECT_TRUE(fixture.desktop.quitReplies.empty());
}

// A deferred quit leaves the application waiting, so a missing reply would hang it and a second
// one would answer nothing. Each block has its own fixture, which keeps the replies of one case
// out of the next.
TEST(CollectorModelTests, EachQuitRequestGetsExactlyOneReply)
{
    {
        // Package & Quit that succeeds.
        ControllerFixture fixture(1h);
        fixture.beginCollecting();
        ASSERT_TRUE(fixture.waitForSamples(1));
        fixture.model().finishAutomatically(QuitAfter::yes);
        ASSERT_TRUE(waitUntil([&] { return packageWritten(fixture); }));
        // The wait above ends at the first sign of success; the extra time lets a surplus reply
        // show up.
        runEventLoop(50ms);
        EXPECT_EQ(fixture.desktop.quitReplies, std::vector<QuitReply> { QuitReply::quit });
        EXPECT_EQ(fixture.model().archive()->parent_path(), fixture.downloads);
    }
    {
        // Package & Quit that fails: the application stays, the collection with it.
        ControllerFixture fixture(1h);
        // Automatic packaging writes into Downloads, so a folder that does not exist makes it fail
        // without any panel.
        fixture.desktop.downloads = fixture.directories.path() / "no-such-downloads";
        fixture.beginCollecting();
        fixture.model().finishAutomatically(QuitAfter::yes);
        ASSERT_TRUE(waitUntil([&] { return !fixture.desktop.quitReplies.empty(); }));
        runEventLoop(50ms);
        EXPECT_EQ(fixture.desktop.quitReplies, std::vector<QuitReply> { QuitReply::stay });
        EXPECT_EQ(fixture.model().phase(), Phase::collecting);
        EXPECT_EQ(fixture.model().error(), CollectorMessages::packageNotSaved);
        EXPECT_TRUE(std::filesystem::exists(fixture.collectionFolder));
    }
    {
        // Discard & Quit answers only once the folder is gone.
        ControllerFixture fixture(1h);
        fixture.beginCollecting();
        const auto folder = fixture.collectionFolder;
        // Three outcomes stay distinct: empty means no reply came, true means the folder was still
        // there, and false, the one expected, means it had gone.
        std::optional<bool> folderPresentAtReply;
        fixture.desktop.onQuitReply = [&](QuitReply) { folderPresentAtReply = std::filesystem::exists(folder); };
        fixture.model().discard(QuitAfter::yes);
        ASSERT_TRUE(waitUntil([&] { return !fixture.desktop.quitReplies.empty(); }));
        runEventLoop(50ms);
        EXPECT_EQ(folderPresentAtReply, false);
        EXPECT_EQ(fixture.desktop.quitReplies, std::vector<QuitReply> { QuitReply::quit });
    }
    {
        // Outside collecting the call does nothing but answer stay, after the caller has deferred the quit.
        ControllerFixture fixture(1h);
        fixture.model().finishAutomatically(QuitAfter::yes);
        fixture.model().discard(QuitAfter::yes);
        // The replies are posted to the event loop and not given inside the calls, because the
        // caller must first have told the application to wait.
        EXPECT_TRUE(fixture.desktop.quitReplies.empty());
        runEventLoop(50ms);
        EXPECT_EQ(fixture.desktop.quitReplies, (std::vector<QuitReply> { QuitReply::stay, QuitReply::stay }));
        EXPECT_EQ(fixture.model().phase(), Phase::ready);
        fixture.model().discard(QuitAfter::no);
        runEventLoop(50ms);
        // A discard with no quit attached owes no reply, so the two earlier ones remain the only
        // ones.
        EXPECT_EQ(fixture.desktop.quitReplies.size(), 2U);
    }
}

namespace {

// Qt's quit alert: while it is open, a nested event loop runs the work already queued, so the
// collection can move on before the user answers. The alert stays open until `answered` holds.
void showQuitAlert(const std::function<bool()>& answered)
{
    QEventLoop alert;
    QTimer user;
    // Polls the condition every 5 ms from inside the nested loop, so it is evaluated on the same
    // thread as the model.
    user.callOnTimeout([&] {
        if (answered())
            alert.quit();
    });
    user.start(5ms);
    // Ends the alert after a minute even if the condition never holds, so a fault shows as a
    // failed check and not as a hang.
    QTimer::singleShot(60s, &alert, &QEventLoop::quit);
    alert.exec();
}

} // namespace

TEST(CollectorModelTests, AQuitAnsweredAfterTheCollectionMovedOnStillGetsItsReply)
{
    enum class Answer { packageAndQuit, discardAndQuit };
    struct Case {
        Phase answeredIn;
        Answer answer;
    };
    // Both answers are tried in both phases the collection can have reached by itself, because the
    // question was asked while it was still collecting.
    for (const Case& testCase :
        { Case { Phase::packaging, Answer::packageAndQuit }, Case { Phase::packaging, Answer::discardAndQuit },
            Case { Phase::complete, Answer::packageAndQuit }, Case { Phase::complete, Answer::discardAndQuit } }) {
        const Phase answeredIn = testCase.answeredIn;
        const Answer answer = testCase.answer;
        // Packs the case into one number for a failure message: the last digit is 0 for packaging
        // and 1 for discarding, and the digits before it are the phase.
        SCOPED_TRACE(static_cast<int>(answeredIn) * 10 + static_cast<int>(answer));
        // The first sample reaches the time limit and packages by itself while the alert is open.
        ControllerFixture fixture(1h, 0ms);
        auto& model = fixture.model();
        // Closed before begin(), so the first sample cannot finish and reach the time limit before
        // the alert is open.
        auto sampleGate = std::make_unique<ExecutorGate>(*fixture.executor, model);
        fixture.beginCollecting();
        ASSERT_EQ(model.phase(), Phase::collecting);
        // Queued behind the first sample, so ahead of the packaging it starts.
        std::unique_ptr<ExecutorGate> packagingGate;
        // It has to be queued while the sample is still held. The executor then meets the sample,
        // this gate and the packaging in that order, which stops the model in the packaging phase.
        if (answeredIn == Phase::packaging)
            packagingGate = std::make_unique<ExecutorGate>(*fixture.executor, model);

        // The application's quit request finds a collection and asks.
        showQuitAlert([&] {
            // Released from inside the alert's loop, so the collection moves on while the question
            // is open. Later polls reset an empty pointer, which does nothing.
            sampleGate.reset();
            return model.phase() == answeredIn;
        });
        if (answer == Answer::packageAndQuit)
            model.finishAutomatically(QuitAfter::yes);
        else
            model.discard(QuitAfter::yes);
        // The application now waits, with its event loop running, for the one answer.
        packagingGate.reset();
        // Waits for both, since the reply can come before the package is finished when the answer
        // was given during packaging.
        ASSERT_TRUE(waitUntil([&] { return !fixture.desktop.quitReplies.empty() && packageWritten(fixture); }));
        runEventLoop(50ms);
        EXPECT_EQ(fixture.desktop.quitReplies, std::vector<QuitReply> { QuitReply::stay });
        // The package written meanwhile is the one shown; the answer changed nothing.
        ASSERT_TRUE(model.archive());
        EXPECT_TRUE(std::filesystem::exists(*model.archive()));
        EXPECT_EQ(fixture.desktop.saveRequests.size(), 0U);
    }
}

TEST(CollectorModelTests, ASlowSessionCallNeverHoldsUpTheEventLoopAndCommandsKeepTheirOrder)
{
    ControllerFixture fixture(1h);
    auto& model = fixture.model();
    // Stands for a session call that takes very long: nothing on the executor advances until the
    // gate opens.
    auto gate = std::make_unique<ExecutorGate>(*fixture.executor, model);
    fixture.beginCollecting();
    EXPECT_EQ(model.phase(), Phase::collecting);
    model.markStop();
    EXPECT_EQ(model.markedStops(), 1);

    // This timer needs the model's event loop. If begin() or markStop() waited for the session, it
    // could not fire while the gate is closed.
    bool timerFired = false;
    QTimer::singleShot(10ms, &model, [&] { timerFired = true; });
    EXPECT_TRUE(waitUntil([&] { return timerFired; }, 5s));
    // Confirms that the first sample was still held when the timer fired, so the loop really ran
    // alongside unfinished work.
    EXPECT_FALSE(model.progress());

    gate->open();
    ASSERT_TRUE(fixture.waitForSamples(1));
    // Three lines: the first sample, the marker and the marker's own sample. The press came before
    // any sample had finished, yet it must be recorded after sample 1.
    ASSERT_TRUE(waitUntil([&] { return fixture.timeline().size() == 3; }));
    const auto lines = fixture.timeline();
    EXPECT_NE(lines[0].find("\"sample\":1"), std::string::npos);
    EXPECT_TRUE(isMarkerLine(lines[1]));
    EXPECT_NE(lines[2].find("\"sample\":2"), std::string::npos);
}

TEST(CollectorModelTests, CancellingSamplingDropsTheResultOfTheRunningSample)
{
    ControllerFixture fixture(1h);
    auto& model = fixture.model();
    auto gate = std::make_unique<ExecutorGate>(*fixture.executor, model);
    fixture.beginCollecting();
    const auto folder = fixture.collectionFolder;
    // Attached after begin(), whose own clearing of the counters would otherwise be counted.
    Notifications progress(model, &CollectorModel::progressChanged);
    model.discard(QuitAfter::no);
    // The single notification is the discard clearing the counters; a second one later would mean
    // that the dropped sample had been delivered.
    EXPECT_EQ(progress.count, 1);
    gate->open();
    // Work on the executor keeps its order, so once the folder is gone the held sample has run as
    // well. The event loop then gets time to deliver any result of it.
    ASSERT_TRUE(waitUntil([&] { return !std::filesystem::exists(folder); }));
    runEventLoop(50ms);
    EXPECT_EQ(progress.count, 1);
    EXPECT_FALSE(model.progress());
    EXPECT_EQ(model.phase(), Phase::ready);
}
