// Tests of the serial executor: one job at a time in order, errors carried back, receivers gone.
#include "ControllerTestSupport.hpp"
#include "core/support/Error.hpp"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

TEST(SerialExecutorTests, RunsJobsOneAtATimeInArrivalOrderAndAnswersOnTheEventLoopThread)
{
    QObject receiver;
    SerialExecutor executor;
    std::atomic<int> running = 0;
    std::atomic<bool> overlapped = false;
    // Needs no lock: completions fill it on the event loop's thread, where waitUntil also reads
    // it.
    std::vector<int> finished;
    bool everyCompletionOnTheEventLoop = true;
    for (int job = 0; job < 20; ++job) {
        executor.run(
            &receiver,
            [&, job] {
                // fetch_add returns the count from before, so anything but 0 means that another
                // job is between the two counters.
                if (running.fetch_add(1) != 0)
                    overlapped = true;
                // Jobs take 0, 1 or 2 ms in turn. Run in parallel, job 3 with no delay could
                // finish before job 2, and the order check below would notice.
                std::this_thread::sleep_for(std::chrono::milliseconds(job % 3));
                running.fetch_sub(1);
                return job;
            },
            [&](Outcome<int> outcome) {
                everyCompletionOnTheEventLoop = everyCompletionOnTheEventLoop
                    && QThread::currentThread() == QCoreApplication::instance()->thread();
                finished.push_back(*outcome.value);
            });
    }
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 20; }));
    EXPECT_FALSE(overlapped);
    EXPECT_TRUE(everyCompletionOnTheEventLoop);
    for (int job = 0; job < 20; ++job)
        EXPECT_EQ(finished[static_cast<std::size_t>(job)], job);
}

TEST(SerialExecutorTests, CarriesAThrownErrorBackAndKeepsWorking)
{
    QObject receiver;
    SerialExecutor executor;
    std::optional<Outcome<int>> failed;
    std::optional<Outcome<std::monostate>> succeeded;
    executor.run(
        &receiver, []() -> int { throw OBXError("Test", 7, "broken"); },
        [&](Outcome<int> outcome) { failed = std::move(outcome); });
    // A job that returns nothing answers with std::monostate. It is queued behind the failing job,
    // so its success shows that the error did not stop the executor.
    executor.run(
        &receiver, [] {}, [&](Outcome<std::monostate> outcome) { succeeded = std::move(outcome); });
    ASSERT_TRUE(waitUntil([&] { return failed && succeeded; }));
    EXPECT_FALSE(failed->succeeded());
    try {
        // Rethrown to reach the error's own type. An exception of another type would not be caught
        // here and would fail the test.
        std::rethrow_exception(failed->error);
    } catch (const OBXError& error) {
        EXPECT_EQ(error.code(), 7);
    }
    EXPECT_TRUE(succeeded->succeeded());
}

TEST(SerialExecutorTests, DropsTheResultWhenItsReceiverIsGone)
{
    // Declared outside the block, so the executor outlives the receiver and still has to run the
    // job.
    SerialExecutor executor;
    bool delivered = false;
    std::atomic<bool> ran = false;
    {
        QObject receiver;
        ExecutorGate gate(executor, receiver);
        executor.run(
            &receiver, [&] { ran = true; }, [&](Outcome<std::monostate>) { delivered = true; });
    }
    bool marker = false;
    QObject later;
    // Jobs run and answer in arrival order, so once this marker arrives, an answer from the first
    // job would have arrived too.
    executor.run(
        &later, [] {}, [&](Outcome<std::monostate>) { marker = true; });
    ASSERT_TRUE(waitUntil([&] { return marker; }));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(delivered);
}

TEST(SerialExecutorTests, FinishesQueuedJobsBeforeItIsDestroyed)
{
    std::atomic<int> ran = 0;
    {
        QObject receiver;
        // Declared after the receiver and therefore destroyed first, while the receiver still
        // exists.
        SerialExecutor executor;
        for (int job = 0; job < 5; ++job)
            executor.run(
                &receiver,
                [&] {
                    // The delay leaves jobs in the queue when the block ends, so the destructor
                    // has to finish them.
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    ++ran;
                },
                [](Outcome<std::monostate>) {});
    }
    EXPECT_EQ(ran, 5);
}
