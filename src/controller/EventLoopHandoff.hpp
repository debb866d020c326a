// The hand-over of finished jobs' results to the event-loop thread.
#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

// Hands jobs from any thread to the event-loop thread, which runs them in the order they were
// handed over. The jobs travel through a standard mutex and Qt carries only a wake-up, so the
// hand-over is visible to the thread sanitizer, which cannot see inside Qt's own event queue.
class EventLoopHandoff : public QObject {
    Q_OBJECT

public:
    // Create it on the event-loop thread: its jobs run on the thread it belongs to. Jobs still
    // waiting when it is destroyed never run.
    EventLoopHandoff() = default;

    // Thread-safe.
    void post(std::function<void()> job);

private:
    Q_INVOKABLE void deliver();

    std::mutex mutex_;
    std::deque<std::function<void()>> pending_;
};
