// The worker threads' queue: starting threads as jobs arrive, serving the jobs and stopping.
#include "controller/WorkerThreads.hpp"

#include <algorithm>

WorkerThreads::WorkerThreads(int maximumThreads)
    : maximumThreads_(static_cast<std::size_t>(std::max(maximumThreads, 1)))
{ }

WorkerThreads::~WorkerThreads()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_)
        thread.join();
}

void WorkerThreads::post(std::function<void()> job)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
        // An idle thread counts as idle until it wakes, so compare with the jobs not yet taken.
        if (queue_.size() > idleThreads_ && threads_.size() < maximumThreads_)
            threads_.emplace_back([this] { serve(); });
    }
    wake_.notify_one();
}

void WorkerThreads::dropQueued()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(queue_);
    }
    // The jobs' captures are released outside the lock.
}

void WorkerThreads::serve()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            ++idleThreads_;
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            --idleThreads_;
            if (queue_.empty())
                return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            job();
        } catch (...) {
            // An escaped exception would end the worker and every later job with it.
        }
    }
}
