// Queues jobs from any thread and runs each batch on the event-loop thread.
#include "controller/EventLoopHandoff.hpp"

#include <QMetaObject>

#include <utility>

void EventLoopHandoff::post(std::function<void()> job)
{
    bool wakeNeeded = false;
    {
        std::lock_guard lock(mutex_);
        wakeNeeded = pending_.empty();
        pending_.push_back(std::move(job));
    }
    // One wake-up for each batch: a delivery already queued will find this job too.
    if (wakeNeeded)
        QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
}

void EventLoopHandoff::deliver()
{
    std::deque<std::function<void()>> ready;
    {
        std::lock_guard lock(mutex_);
        ready.swap(pending_);
    }
    for (auto& job : ready)
        job();
}
