#pragma once

#include "controller/EventLoopDelivery.hpp"

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

// One worker thread with a FIFO queue. It gives the synchronous session its actor semantics:
// every call runs on the worker, one at a time, in the order the calls were queued, and the
// result travels back to the event-loop thread.
class SerialExecutor {
public:
    SerialExecutor();
    // Runs the jobs still queued, then stops the worker. Results of those jobs are not delivered
    // once their receiver is gone.
    ~SerialExecutor();

    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    // Queues `job` behind every job queued before it. A job that throws is abandoned.
    void post(std::function<void()> job);

    // Runs `work` on the worker, then calls `completion` with its Outcome on the application's
    // event-loop thread, unless `receiver` has been destroyed by then. Call it on the event-loop
    // thread; the application object must outlive the executor.
    template <typename Work, typename Completion> void run(QObject* receiver, Work work, Completion completion)
    {
        post(EventLoopDelivery::job(receiver, std::move(work), std::move(completion)));
    }

private:
    void drain();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::thread worker_;
};
