// Runs the event loop for a test until a condition holds or a time passes, and gates the executor.
#include "EventLoopWaits.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <utility>
#include <variant>

// Drives the Qt event loop from a test in passes limited to 10 ms, checking a condition or the
// elapsed time between them. The gate occupies the executor with a task that blocks on a shared
// future until the promise is fulfilled.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // zero deadline.
    while (!condition()) {
        if (timer.elapsed() > deadline.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

void runEventLoop(std::chrono::milliseconds duration)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < duration.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
}

ExecutorGate::ExecutorGate(SerialExecutor& executor, QObject& receiver)
{
    executor.run(
        &receiver, [released = release_.get_future().share()] { released.wait(); }, [](Outcome<std::monostate>) {});
}

void ExecutorGate::open()
{
    // The destructor also calls this, and a second `set_value` would throw.
    if (!std::exchange(opened_, true))
        release_.set_value();
}
