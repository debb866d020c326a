// Tests of keeping obx-collector to one instance: a later launch forwarded, a silent one, a stale lock.
#include "WindowTestSupport.hpp"

#include "app/SingleInstance.hpp"

#include <QFile>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <thread>

TEST(SingleInstance, aSecondLaunchAsksTheFirstToComeForwardAndEnds)
{
    TemporaryDirectory runtime;
    const auto directory = QFile::decodeName(QByteArray::fromStdString(runtime.path().native()));
    SingleInstance first(directory);
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&activations] { ++activations; });
    ASSERT_EQ(first.claim(), SingleInstance::Claim::claimed);

    // The running collector answers from its event loop while the second launch waits for it.
    auto secondClaim = SingleInstance::Claim::claimed;
    std::thread second([&] {
        SingleInstance later(directory);
        secondClaim = later.claim();
    });
    EXPECT_TRUE(waitUntil([&] { return activations == 1; }));
    second.join();
    EXPECT_EQ(secondClaim, SingleInstance::Claim::forwarded);
    EXPECT_EQ(fileMode(runtime.path() / "obx-collector.socket") & 0077, 0U);
}

TEST(SingleInstance, aCollectorThatDoesNotAnswerIsNotReportedAsBroughtForwardAndOneThatEndedLetsTheNextRun)
{
    TemporaryDirectory runtime;
    const auto directory = QFile::decodeName(QByteArray::fromStdString(runtime.path().native()));
    SingleInstance first(directory);
    ASSERT_EQ(first.claim(), SingleInstance::Claim::claimed);
    // The first collector's event loop does not run while the second one asks: it is ending.
    SingleInstance second(directory);
    EXPECT_EQ(second.claim(), SingleInstance::Claim::unanswered);

    // Once the first has decided to end, a new launch runs without waiting for it to finish.
    first.release();
    SingleInstance third(directory);
    EXPECT_EQ(third.claim(), SingleInstance::Claim::claimed);
}

TEST(SingleInstance, aLockLeftByACollectorThatIsGoneIsTakenOver)
{
    TemporaryDirectory runtime;
    // A lock naming a process that does not exist, and its socket file.
    writeFile(runtime.path() / "obx-collector.lock",
        "999999999\nobx-collector\n" + QSysInfo::machineHostName().toStdString() + "\n");
    writeFile(runtime.path() / "obx-collector.socket", "");
    SingleInstance instance(QFile::decodeName(QByteArray::fromStdString(runtime.path().native())));
    EXPECT_EQ(instance.claim(), SingleInstance::Claim::claimed);
}
