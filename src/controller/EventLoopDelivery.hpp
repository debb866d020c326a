// Runs a job on a worker thread and brings its value or exception back to the event loop.
#pragma once

#include "controller/EventLoopHandoff.hpp"

#include <QObject>
#include <QPointer>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

// What a job run off the event-loop thread produced: its value, or the exception it threw.
// A job without a result yields std::monostate.
template <typename Value> struct Outcome {
    std::optional<Value> value;
    std::exception_ptr error;

    bool succeeded() const noexcept { return value.has_value(); }
};

// How the executors hand a job's result back: the job runs on a worker thread, and its completion
// runs later on the application's event-loop thread, unless the receiver is gone by then.
namespace EventLoopDelivery {

template <typename Work>
using ValueOf
    = std::conditional_t<std::is_void_v<std::invoke_result_t<Work&>>, std::monostate, std::invoke_result_t<Work&>>;

template <typename Work> Outcome<ValueOf<Work>> capture(Work& work) noexcept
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

// A job for a worker thread: runs `work`, then hands `completion` with its Outcome to `results`,
// which runs it on the event-loop thread unless `receiver` is gone by then. Make it on the
// event-loop thread.
template <typename Work, typename Completion>
auto job(EventLoopHandoff& results, QObject* receiver, Work work, Completion completion)
{
    return [&results, receiver = QPointer<QObject>(receiver), work = std::move(work),
               completion = std::move(completion)]() mutable {
        auto outcome = capture(work);
        results.post([receiver = std::move(receiver), completion = std::move(completion),
                         outcome = std::move(outcome)]() mutable {
            if (receiver)
                completion(std::move(outcome));
        });
    };
}

} // namespace EventLoopDelivery
