// Splits input into bounded lines, and reads a descriptor only while this job has its terminal.
#include "cli/InputLines.hpp"

#include <unistd.h>

#include <cerrno>

std::vector<std::string> LineSplitter::feed(std::string_view bytes)
{
    std::vector<std::string> lines;
    while (!bytes.empty()) {
        const auto end = bytes.find('\n');
        const auto piece = bytes.substr(0, end);
        if (!discarding_)
            pending_.append(piece);
        if (pending_.size() > maximumLineLength) {
            pending_.clear();
            discarding_ = true;
            skipped_ = true;
        }
        if (end == std::string_view::npos)
            break;
        if (!discarding_)
            lines.push_back(std::move(pending_));
        pending_.clear();
        discarding_ = false;
        bytes.remove_prefix(end + 1);
    }
    return lines;
}

std::optional<std::string> LineSplitter::finish()
{
    if (discarding_ || pending_.empty())
        return std::nullopt;
    return std::exchange(pending_, std::string());
}

bool isAnotherJobsTerminal(int descriptor) noexcept
{
    if (!isatty(descriptor))
        return false;
    // Only the controlling terminal stops a reader; any other has no foreground group to give.
    const pid_t foreground = tcgetpgrp(descriptor);
    return foreground >= 0 && foreground != getpgrp();
}

InputLines::InputLines(
    int descriptor, std::function<void(const std::string&)> lineRead, std::function<void()> lineSkipped)
    : descriptor_(descriptor)
    , lineRead_(std::move(lineRead))
    , lineSkipped_(std::move(lineSkipped))
    , notifier_(descriptor, QSocketNotifier::Read)
{
    QObject::connect(&notifier_, &QSocketNotifier::activated, &notifier_, [this] { readAvailable(); });
}

void InputLines::resume()
{
    if (!ended_ && !isAnotherJobsTerminal(descriptor_))
        notifier_.setEnabled(true);
}

void InputLines::readAvailable()
{
    // Moved to the background (Ctrl-Z, then bg): a read would stop the whole job.
    if (isAnotherJobsTerminal(descriptor_)) {
        notifier_.setEnabled(false);
        return;
    }
    char buffer[4096];
    const ssize_t count = ::read(descriptor_, buffer, sizeof buffer);
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    // With SIGTTIN ignored, a job that lost the terminal after the check above gets EIO.
    if (count < 0 && errno == EIO && isatty(descriptor_)) {
        notifier_.setEnabled(false);
        return;
    }
    if (count <= 0) {
        // End of input (or an unreadable one): the collection goes on without commands.
        ended_ = true;
        notifier_.setEnabled(false);
        if (auto last = splitter_.finish())
            deliver({ *last });
        return;
    }
    deliver(splitter_.feed(std::string_view(buffer, static_cast<std::size_t>(count))));
}

void InputLines::deliver(const std::vector<std::string>& lines)
{
    if (splitter_.takeSkippedLine())
        lineSkipped_();
    for (const auto& line : lines)
        lineRead_(line);
}
