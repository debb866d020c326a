#pragma once

#include "controller/EventLoopDelivery.hpp"

#include <QObject>
#include <QThreadPool>

#include <utility>

// Independent background work that may take seconds, such as finding and verifying the installed
// copies: each job runs on a pool thread, in parallel with the others and never behind the
// session's serial executor, and its result comes back to the event-loop thread.
class BackgroundPool {
public:
    // Enough threads that every copy the discovery returns is verified at once, beside one search.
    static constexpr int maximumThreads = 16;

    BackgroundPool();
    // Waits for the jobs already running; their results are not delivered once their receiver is gone.
    ~BackgroundPool();

    BackgroundPool(const BackgroundPool&) = delete;
    BackgroundPool& operator=(const BackgroundPool&) = delete;

    // Runs `work` on a pool thread, then calls `completion` with its Outcome on the event-loop
    // thread, unless `receiver` has been destroyed by then. Call it on the event-loop thread.
    template <typename Work, typename Completion> void run(QObject* receiver, Work work, Completion completion)
    {
        pool_.start(EventLoopDelivery::job(receiver, std::move(work), std::move(completion)));
    }

private:
    QThreadPool pool_;
};
