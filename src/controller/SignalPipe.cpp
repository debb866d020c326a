#include "controller/SignalPipe.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace {

// The handler may touch nothing but this descriptor.
volatile int signalWriteEnd = -1;

extern "C" void forwardSignal(int signalNumber)
{
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const auto written = ::write(signalWriteEnd, &byte, 1);
    errno = savedErrno;
}

} // namespace

SignalPipe::SignalPipe(std::initializer_list<int> signalNumbers, std::function<void(int)> received)
    : signalNumbers_(signalNumbers)
    , received_(std::move(received))
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("cannot create the signal pipe");
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    signalWriteEnd = writeEnd_;
    notifier_ = std::make_unique<QSocketNotifier>(readEnd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { readAvailable(); });

    struct sigaction action { };
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : signalNumbers_)
        sigaction(signalNumber, &action, nullptr);
}

SignalPipe::~SignalPipe()
{
    // Ignored, not reset: the outcome is settled by now, and a late Ctrl-C must not turn a saved
    // package into a death by signal.
    struct sigaction action { };
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : signalNumbers_)
        sigaction(signalNumber, &action, nullptr);
    notifier_.reset();
    signalWriteEnd = -1;
    ::close(readEnd_);
    ::close(writeEnd_);
}

void SignalPipe::readAvailable()
{
    unsigned char numbers[64];
    ssize_t count = 0;
    while ((count = ::read(readEnd_, numbers, sizeof numbers)) > 0) {
        for (ssize_t index = 0; index < count; ++index)
            received_(numbers[index]);
    }
}
