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
    ASSERT_TRUE(first.claim());

    // The running collector answers from its event loop while the second launch waits for it.
    bool secondRuns = true;
    std::thread second([&] {
        SingleInstance later(directory);
        secondRuns = later.claim();
    });
    EXPECT_TRUE(waitUntil([&] { return activations == 1; }));
    second.join();
    EXPECT_FALSE(secondRuns);
    EXPECT_EQ(fileMode(runtime.path() / "obx-collector.socket") & 0077, 0U);
}

TEST(SingleInstance, aLockLeftByACollectorThatIsGoneIsTakenOver)
{
    TemporaryDirectory runtime;
    // A lock naming a process that does not exist, and its socket file.
    writeFile(runtime.path() / "obx-collector.lock",
        "999999999\nobx-collector\n" + QSysInfo::machineHostName().toStdString() + "\n");
    writeFile(runtime.path() / "obx-collector.socket", "");
    SingleInstance instance(QFile::decodeName(QByteArray::fromStdString(runtime.path().native())));
    EXPECT_TRUE(instance.claim());
}
