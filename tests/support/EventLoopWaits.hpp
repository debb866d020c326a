// Waits on the Qt event loop for the controller and window tests, and a gate that holds the executor.
#pragma once

#include "controller/SerialExecutor.hpp"

#include <QObject>

#include <chrono>
#include <functional>
#include <future>

// Runs the event loop until `condition` holds; false when the deadline passed first. The deadline
// only bounds a failing test, so it is generous for the sanitizer builds.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline = std::chrono::seconds(60));
// Runs the event loop for `duration`.
void runEventLoop(std::chrono::milliseconds duration);

// Holds the executor's worker until opened, so a test can see what happens during a slow session call.
class ExecutorGate {
public:
    ExecutorGate(SerialExecutor& executor, QObject& receiver);
    ~ExecutorGate() { open(); }
    ExecutorGate(const ExecutorGate&) = delete;
    ExecutorGate& operator=(const ExecutorGate&) = delete;
    void open();

private:
    std::promise<void> release_;
    bool opened_ = false;
};
