// Tests of the controller's installed copies: one discovery, verifications, checks and dropped results.
#include "ControllerTestSupport.hpp"

#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// Holds background calls until the test opens it; opens itself when the test ends.
class Gate {
public:
    // A failed ASSERT returns from the test early; without this, a job still waiting at the gate
    // would keep its thread blocked.
    ~Gate() { open(); }
    void open()
    {
        // A promise can be set only once and throws on a second set_value. Tests open the gate
        // themselves and the destructor opens it again, so only the first call may reach the
        // promise.
        std::call_once(opened_, [this] { release_.set_value(); });
    }
    void wait() const { released_.wait(); }

private:
    std::promise<void> release_;
    // Must stay below release_, because members are initialized in the order they are declared. A
    // shared future lets several threads wait at once and stays ready, so a wait after the opening
    // returns immediately.
    std::shared_future<void> released_ = release_.get_future().share();
    std::once_flag opened_;
};

// The last two arguments are the same each time, so the copies of a test differ only by the name
// in their path and by their version.
OBXInstallation copy(const std::string& name, const std::string& version)
{
    return OBXInstallation("/Applications/" + name + ".app", version, "1", "com.corvantide.Corvantide");
}

// Takes its argument by value, so the caller's installation stays unverified and can still be
// compared with the model's rows.
OBXInstallation verified(OBXInstallation installation)
{
    installation.verified = true;
    installation.checkedAt = OBXTimeText::now();
    installation.status = "Signature and notarization verified.";
    return installation;
}

// Verifications that each wait for their own gate, counted as they start.
struct HeldVerifications {
    // The stored function keeps a pointer to this object. Make it before discovery starts, since
    // verifications follow as soon as the copies are found.
    explicit HeldVerifications(ControllerFixture& fixture)
    {
        fixture.verify = [this](const OBXInstallation& installation) {
            Gate* gate = nullptr;
            {
                std::lock_guard lock(mutex);
                // Creates the gate if open() has not already done so. A map never moves its
                // elements, so the pointer stays valid after the lock is released, even while
                // other threads add gates for other IDs.
                gate = &gates[installation.id()];
                ++started[installation.id()];
            }
            ++running;
            // Waits with the mutex released. open() takes the same mutex, so waiting with it held
            // would block the very call that ends the wait.
            gate->wait();
            --running;
            return verified(installation);
        };
    }

    // An opened gate never closes: a later verification of the same ID is still counted but passes
    // straight through.
    void open(const std::string& id)
    {
        std::lock_guard lock(mutex);
        gates[id].open();
    }
    int startedFor(const std::string& id)
    {
        std::lock_guard lock(mutex);
        // An ID that was never verified gets a new entry of 0.
        return started[id];
    }

    std::mutex mutex;
    std::map<std::string, Gate> gates;
    std::map<std::string, int> started;
    std::atomic<int> running = 0;
};

} // namespace

TEST(InstallationListTests, DiscoversOnceAndVerifiesEveryCopyAtOnce)
{
    ControllerFixture fixture;
    auto& model = fixture.model();
    const std::vector<OBXInstallation> found
        = { copy("Corvantide", "2.10"), copy("Corvantide 2", "2.9"), copy("Corvantide 3", "2.0") };
    Gate discovery;
    std::atomic<int> discoveries = 0;
    fixture.discover = [&] {
        ++discoveries;
        discovery.wait();
        return found;
    };
    HeldVerifications verifications(fixture);
    // Both counters are connected before the first call, so they also count the change that
    // discovery's start announces.
    Notifications discovering(model, &CollectorModel::discoveringInstallationsChanged);
    Notifications listed(model, &CollectorModel::installationsChanged);

    EXPECT_FALSE(model.installationsLoaded());
    EXPECT_FALSE(model.discoveringInstallations());
    model.discoverInstallations();
    // No event loop has run since the call, so both flags must be set before discoverInstallations
    // returns.
    EXPECT_TRUE(model.installationsLoaded());
    EXPECT_TRUE(model.discoveringInstallations());
    EXPECT_EQ(discovering.count, 1);
    // Showing the window again searches no more.
    model.discoverInstallations();
    // Gives a wrongly started second search time to show itself. The list must stay empty, as the
    // first search is still held.
    runEventLoop(50ms);
    EXPECT_TRUE(model.installations().empty());

    discovery.open();
    ASSERT_TRUE(waitUntil([&] { return !model.discoveringInstallations(); }));
    // Equal to what was found, in the same order and still unverified, because each verification
    // is held at its gate.
    EXPECT_EQ(model.installations(), found);
    // The whole list arrives with one notification, not one for each copy.
    EXPECT_EQ(listed.count, 1);
    // One notification for the start and one for the end.
    EXPECT_EQ(discovering.count, 2);
    EXPECT_EQ(model.checkingInstallations(), (std::set<std::string> { found[0].id(), found[1].id(), found[2].id() }));
    // All three run at the same time, none waiting for another.
    ASSERT_TRUE(waitUntil([&] { return verifications.running == 3; }));

    for (const auto& installation : found)
        verifications.open(installation.id());
    ASSERT_TRUE(waitUntil([&] { return model.checkingInstallations().empty(); }));
    for (std::size_t index = 0; index < found.size(); ++index) {
        EXPECT_TRUE(model.installations()[index].verified);
        // A verified result replaces the row's content but not its place.
        EXPECT_EQ(model.installations()[index].id(), found[index].id());
    }
    model.discoverInstallations();
    runEventLoop(50ms);
    // Three calls, made before, during and after the search, lead to a single discovery.
    EXPECT_EQ(discoveries, 1);
}

TEST(InstallationListTests, ResultsInReverseOrderLandInTheirOwnRows)
{
    ControllerFixture fixture;
    auto& model = fixture.model();
    const std::vector<OBXInstallation> found = { copy("A", "3"), copy("B", "2"), copy("C", "1") };
    fixture.discover = [&] { return found; };
    HeldVerifications verifications(fixture);
    model.discoverInstallations();
    ASSERT_TRUE(waitUntil([&] { return verifications.running == 3; }));

    // The last row finishes first. If results were placed in order of arrival, this one would land
    // in row 0.
    verifications.open(found[2].id());
    ASSERT_TRUE(waitUntil([&] { return !model.checkingInstallations().contains(found[2].id()); }));
    EXPECT_TRUE(model.installations()[2].verified);
    EXPECT_FALSE(model.installations()[0].verified);
    EXPECT_FALSE(model.installations()[1].verified);
    // Only the finished copy leaves the set; the two still held remain.
    EXPECT_EQ(model.checkingInstallations(), (std::set<std::string> { found[0].id(), found[1].id() }));

    verifications.open(found[1].id());
    ASSERT_TRUE(waitUntil([&] { return !model.checkingInstallations().contains(found[1].id()); }));
    EXPECT_TRUE(model.installations()[1].verified);
    EXPECT_FALSE(model.installations()[0].verified);
    EXPECT_EQ(model.checkingInstallations(), (std::set<std::string> { found[0].id() }));

    verifications.open(found[0].id());
    ASSERT_TRUE(waitUntil([&] { return model.checkingInstallations().empty(); }));
    EXPECT_EQ(model.installations()[0].id(), found[0].id());
    EXPECT_TRUE(model.installations()[0].verified);
}

TEST(InstallationListTests, QueuedVerificationsNeverStartOnceDropped)
{
    // Outlive the fixture, whose pool may still run a job that uses them.
    std::atomic<int> started = 0;
    Gate gate;
    ControllerFixture fixture;
    auto& model = fixture.model();
    std::vector<OBXInstallation> found;
    // Enough copies to occupy every thread of the pool and leave four more in its queue.
    for (int index = 0; index < BackgroundPool::maximumThreads + 4; ++index)
        found.push_back(copy("Copy " + std::to_string(index), "1"));
    fixture.discover = [&] { return found; };
    fixture.verify = [&](const OBXInstallation& installation) {
        ++started;
        gate.wait();
        return installation;
    };
    model.discoverInstallations();
    // Every thread now waits at the gate, so the remaining four verifications can only be queued.
    ASSERT_TRUE(waitUntil([&] { return started == BackgroundPool::maximumThreads; }));

    // Must come before the gate opens, or the freed threads would take the four queued jobs.
    model.dropQueuedBackgroundWork();
    gate.open();
    // The set begins with maximumThreads + 4 IDs and loses one with each result, which leaves at
    // most the four whose verification was dropped.
    ASSERT_TRUE(waitUntil([&] { return model.checkingInstallations().size() <= 4; }));
    // Time for a job that was not dropped to start and raise the count.
    runEventLoop(50ms);
    EXPECT_EQ(started, BackgroundPool::maximumThreads);
}

TEST(InstallationListTests, CheckDuringARunningCheckDoesNothing)
{
    ControllerFixture fixture;
    auto& model = fixture.model();
    const auto only = copy("Corvantide", "1.0");
    fixture.discover = [&] { return std::vector { only }; };
    HeldVerifications verifications(fixture);
    model.discoverInstallations();
    ASSERT_TRUE(waitUntil([&] { return verifications.running == 1; }));

    // Connected after the verification began, so the change that announced its start is not
    // counted.
    Notifications checking(model, &CollectorModel::checkingInstallationsChanged);
    // Asked once with the test's own copy and once with the model's row: the running check is
    // recognized for both.
    model.checkInstallation(only);
    model.checkInstallation(model.installations()[0]);
    runEventLoop(50ms);
    EXPECT_EQ(verifications.startedFor(only.id()), 1);
    EXPECT_EQ(checking.count, 0);

    verifications.open(only.id());
    ASSERT_TRUE(waitUntil([&] { return model.checkingInstallations().empty(); }));
    // The single change is the end of the first check; the two ignored calls announced nothing.
    EXPECT_EQ(checking.count, 1);
    // Pressed again once idle: verified again.
    model.checkInstallation(model.installations()[0]);
    // The gate is already open, but the ID must be in the set as soon as the call returns, before
    // the event loop brings the result.
    EXPECT_EQ(model.checkingInstallations(), (std::set<std::string> { only.id() }));
    ASSERT_TRUE(waitUntil([&] { return model.checkingInstallations().empty(); }));
    EXPECT_EQ(verifications.startedFor(only.id()), 2);
}

TEST(InstallationListTests, ResultsWithoutARowAndFailedChecksChangeNoRow)
{
    ControllerFixture fixture;
    auto& model = fixture.model();
    const auto listed = copy("Corvantide", "1.0");
    fixture.discover = [&] { return std::vector { listed }; };
    model.discoverInstallations();
    // Waits for the verification that follows discovery as well. The fixture's verify function is
    // replaced below, which must not happen while a job may be calling it.
    ASSERT_TRUE(waitUntil([&] { return !model.discoveringInstallations() && model.checkingInstallations().empty(); }));

    fixture.verify = [](const OBXInstallation& installation) { return verified(installation); };
    // This copy has no row. Its result is marked verified, so it would show if it were added to
    // the list or written into the existing row.
    model.checkInstallation(copy("Elsewhere", "2.0"));
    ASSERT_TRUE(waitUntil([&] { return model.checkingInstallations().empty(); }));
    EXPECT_EQ(model.installations(), std::vector { listed });

    // The return type is spelled out because a body that only throws would be deduced to return
    // void.
    fixture.verify = [](const OBXInstallation&) -> OBXInstallation { throw std::runtime_error("tool vanished"); };
    model.checkInstallation(listed);
    // A check that throws must still take its ID out of the set, or the copy would count as being
    // checked for good.
    ASSERT_TRUE(waitUntil([&] { return model.checkingInstallations().empty(); }));
    EXPECT_EQ(model.installations(), std::vector { listed });
}

TEST(InstallationListTests, EventLoopServesOtherCallsWhileDiscoveryBlocks)
{
    ControllerFixture fixture;
    auto& model = fixture.model();
    Gate discovery;
    std::atomic<bool> discovering = false;
    fixture.discover = [&] {
        discovering = true;
        discovery.wait();
        return std::vector { copy("Corvantide", "1.0") };
    };
    model.discoverInstallations();
    // Waits until the discovery job has really started, so that everything below happens while it
    // blocks.
    ASSERT_TRUE(waitUntil([&] { return discovering.load(); }));

    // A timer, the sheet and a whole collection's first sample all go ahead meanwhile.
    bool timerFired = false;
    // A timer of zero fires only when the event loop turns, so it shows that the loop is not
    // blocked.
    QTimer::singleShot(0, [&] { timerFired = true; });
    ASSERT_TRUE(waitUntil([&] { return timerFired; }, 5s));
    model.confirm();
    EXPECT_TRUE(model.showConfirmation());
    model.begin();
    ASSERT_EQ(model.phase(), CollectorModel::Phase::collecting);
    ASSERT_TRUE(fixture.waitForSamples(1));
    // Still discovering after the first sample, which proves that the collection did not wait for
    // the list.
    EXPECT_TRUE(model.discoveringInstallations());
    // Begun before discovery finished: the session has no copies.
    ASSERT_EQ(fixture.givenInstallations.size(), 1u);
    EXPECT_TRUE(fixture.givenInstallations[0].empty());

    discovery.open();
    ASSERT_TRUE(waitUntil([&] { return !model.discoveringInstallations(); }));
    EXPECT_EQ(model.installations().size(), 1u);
    model.discard(QuitAfter::no);
}

TEST(InstallationListTests, BeginDuringVerificationGivesTheUnverifiedCopies)
{
    ControllerFixture fixture;
    auto& model = fixture.model();
    const std::vector<OBXInstallation> found = { copy("A", "2"), copy("B", "1") };
    fixture.discover = [&] { return found; };
    HeldVerifications verifications(fixture);
    model.discoverInstallations();
    ASSERT_TRUE(waitUntil([&] { return verifications.running == 2; }));
    verifications.open(found[1].id());
    // B is done and A is still held, so the list is half verified when the collection begins.
    ASSERT_TRUE(waitUntil([&] { return model.checkingInstallations().size() == 1; }));

    model.confirm();
    model.begin();
    ASSERT_EQ(fixture.givenInstallations.size(), 1u);
    // Compared before A's gate opens, because A's result changes the model's row afterwards.
    EXPECT_EQ(fixture.givenInstallations[0], model.installations());
    EXPECT_FALSE(fixture.givenInstallations[0][0].verified);
    EXPECT_TRUE(fixture.givenInstallations[0][1].verified);
    verifications.open(found[0].id());
    ASSERT_TRUE(waitUntil([&] { return model.checkingInstallations().empty(); }));
    model.discard(QuitAfter::no);
}
