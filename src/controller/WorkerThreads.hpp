// The job queue and worker threads behind the controller's executors.
#pragma once

#include "controller/EventLoopDelivery.hpp"
#include "controller/EventLoopHandoff.hpp"

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// A FIFO queue of jobs served by up to `maximumThreads` worker threads, started as the work
// needs them. Results travel back to the event-loop thread that created the queue.
class WorkerThreads {
public:
    explicit WorkerThreads(int maximumThreads);
    // Runs the jobs still queued, then stops the workers. Results of those jobs are not delivered.
    ~WorkerThreads();

    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Queues `job` behind every job queued before it. A job that throws is abandoned.
    void post(std::function<void()> job);
    // Forgets the jobs no worker has taken yet; running jobs finish. For quitting, when the
    // waiting work has no one left to answer.
    void dropQueued();

    // Runs `work` on a worker, then calls `completion` with its Outcome on the event-loop thread
    // that created the queue, unless `receiver` has been destroyed by then. Call it on that thread.
    template <typename Work, typename Completion> void run(QObject* receiver, Work work, Completion completion)
    {
        post(EventLoopDelivery::job(results_, receiver, std::move(work), std::move(completion)));
    }

private:
    void serve();

    // Declared before the workers, so that it outlives the jobs that post to it.
    EventLoopHandoff results_;
    const std::size_t maximumThreads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::size_t idleThreads_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};
