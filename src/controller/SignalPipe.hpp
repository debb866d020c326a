// Signals delivered to the event loop of either front end.
#pragma once

#include <QSocketNotifier>

#include <functional>
#include <initializer_list>
#include <vector>

// Turns signals into calls on the event loop, for both front ends: the handler only writes the
// signal's number into a pipe, and the event loop reads it back. One instance at a time.
class SignalPipe {
public:
    // A SIGHUP that the process inherited as ignored (nohup) stays ignored.
    SignalPipe(std::initializer_list<int> signalNumbers, std::function<void(int)> received);
    ~SignalPipe();

    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

private:
    void readAvailable();

    // The signals this instance handles; only these are ignored again at the end.
    std::vector<int> handled_;
    std::function<void(int)> received_;
    QSocketNotifier notifier_;
};
