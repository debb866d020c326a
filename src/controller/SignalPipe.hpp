#pragma once

#include <QSocketNotifier>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

// Turns signals into calls on the event loop, for both front ends: the handler only writes the
// signal's number into a pipe, and the event loop reads it back. One instance at a time.
class SignalPipe {
public:
    SignalPipe(std::initializer_list<int> signalNumbers, std::function<void(int)> received);
    ~SignalPipe();

    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

private:
    void readAvailable();

    std::vector<int> signalNumbers_;
    std::function<void(int)> received_;
    int readEnd_ = -1;
    int writeEnd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};
