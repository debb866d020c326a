// The signal handlers, the process's signal pipe and its reading on the event loop.
#include "controller/SignalPipe.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace {

struct PipeEnds {
    int read = -1;
    int write = -1;
};

// Open for the life of the process: a handler running on another thread may hold the write end's
// number at any moment, and a closed and reused number would take its byte.
const PipeEnds& processPipe()
{
    static const PipeEnds ends = [] {
        int created[2];
        if (pipe2(created, O_CLOEXEC | O_NONBLOCK) != 0)
            std::abort();
        return PipeEnds { created[0], created[1] };
    }();
    return ends;
}

volatile int signalWriteEnd = -1;

extern "C" void forwardSignal(int signalNumber)
{
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const auto written = ::write(signalWriteEnd, &byte, 1);
    errno = savedErrno;
}

void setHandler(int signalNumber, void (*handler)(int))
{
    struct sigaction action { };
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
}

bool inheritedAsIgnored(int signalNumber)
{
    struct sigaction current { };
    return sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

} // namespace

SignalPipe::SignalPipe(std::initializer_list<int> signalNumbers, std::function<void(int)> received)
    : received_(std::move(received))
    , notifier_(processPipe().read, QSocketNotifier::Read)
{
    signalWriteEnd = processPipe().write;
    // Bytes of signals that arrived for an earlier instance are not this one's.
    unsigned char stale[64];
    while (::read(processPipe().read, stale, sizeof stale) > 0) { }
    QObject::connect(&notifier_, &QSocketNotifier::activated, &notifier_, [this] { readAvailable(); });
    for (const int signalNumber : signalNumbers) {
        // Started with nohup, the user asked for the collection to outlive the terminal.
        if (signalNumber == SIGHUP && inheritedAsIgnored(SIGHUP))
            continue;
        handled_.push_back(signalNumber);
        setHandler(signalNumber, forwardSignal);
    }
}

SignalPipe::~SignalPipe()
{
    // Ignored, not reset: the outcome is settled by now, and a late Ctrl-C must not turn a saved
    // package into a death by signal. SIGCONT keeps its default, which only continues the process.
    for (const int signalNumber : handled_)
        setHandler(signalNumber, signalNumber == SIGCONT ? SIG_DFL : SIG_IGN);
}

void SignalPipe::readAvailable()
{
    unsigned char numbers[64];
    ssize_t count = 0;
    while ((count = ::read(processPipe().read, numbers, sizeof numbers)) > 0) {
        for (ssize_t index = 0; index < count; ++index)
            received_(numbers[index]);
    }
}
