#pragma once

#include "controller/EventLoopHandoff.hpp"

#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

// What a job on the executor produced: its value, or the exception it threw.
// A job without a result yields std::monostate.
template <typename Value> struct Outcome {
    std::optional<Value> value;
    std::exception_ptr error;

    bool succeeded() const noexcept { return value.has_value(); }
};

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

    // Runs `work` on the worker, then calls `completion` with its Outcome on the event-loop
    // thread that created the executor, unless `receiver` has been destroyed by then. Call it on
    // that thread.
    template <typename Work, typename Completion> void run(QObject* receiver, Work work, Completion completion)
    {
        post([this, receiver = QPointer<QObject>(receiver), work = std::move(work),
                 completion = std::move(completion)]() mutable {
            auto outcome = capture(work);
            results_.post([receiver = std::move(receiver), completion = std::move(completion),
                              outcome = std::move(outcome)]() mutable {
                if (receiver)
                    completion(std::move(outcome));
            });
        });
    }

private:
    template <typename Work>
    using ValueOf
        = std::conditional_t<std::is_void_v<std::invoke_result_t<Work&>>, std::monostate, std::invoke_result_t<Work&>>;

    template <typename Work> static Outcome<ValueOf<Work>> capture(Work& work) noexcept
    {
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
                work();
                return { std::monostate {}, nullptr };
            } else {
                return { work(), nullptr };
            }
        } catch (...) {
            return { std::nullopt, std::current_exception() };
        }
    }

    void drain();

    // Declared before the worker, so that it outlives the jobs that post to it.
    EventLoopHandoff results_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::thread worker_;
};
