/*
 * Runs posted jobs one at a time on a single thread, with the mutex guarding the queue and the
 * stop flag.
 */
#include "controller/SerialExecutor.hpp"

// The thread is the last member, so everything drain() uses is initialised before it starts.
SerialExecutor::SerialExecutor()
    : worker_([this] { drain(); })
{ }

SerialExecutor::~SerialExecutor()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

void SerialExecutor::post(std::function<void()> job)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void SerialExecutor::drain()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Being empty here implies stopping, so jobs queued before the stop still run.
            if (queue_.empty())
                return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        // The lock is released by now, so a job may itself call post().
        try {
            job();
        } catch (...) {
            // An escaped exception would end the worker and every later job with it.
        }
    }
}
