// obx-collect's typed commands: lines of a file descriptor, read without blocking the event loop.
#pragma once

#include <QSocketNotifier>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Splits a byte stream into lines. A line longer than the bound is skipped whole, so a stray
// binary stream cannot grow the buffer without end.
class LineSplitter {
public:
    static constexpr std::size_t maximumLineLength = 16 * 1024;

    // The lines completed by `bytes`, without their line feeds.
    std::vector<std::string> feed(std::string_view bytes);
    // The unterminated last line at the end of the stream, if any.
    std::optional<std::string> finish();
    // True once after a line was skipped for its length.
    bool takeSkippedLine() { return std::exchange(skipped_, false); }

private:
    std::string pending_;
    bool discarding_ = false;
    bool skipped_ = false;
};

// True when `descriptor` is a terminal whose foreground is another process group: reading it from
// a background job would stop the whole job.
bool isAnotherJobsTerminal(int descriptor) noexcept;

// Delivers the lines of a file descriptor to the event loop as they arrive. Reads only when the
// descriptor is readable, so the event loop never waits on it. A terminal is read only while this
// job is in its foreground (checked before every read); reading pauses otherwise.
class InputLines {
public:
    InputLines(int descriptor, std::function<void(const std::string&)> lineRead, std::function<void()> lineSkipped);

    // Reading starts again if it paused and the job is back in the foreground; for SIGCONT.
    void resume();

private:
    void readAvailable();
    void deliver(const std::vector<std::string>& lines);

    int descriptor_;
    std::function<void(const std::string&)> lineRead_;
    std::function<void()> lineSkipped_;
    LineSplitter splitter_;
    bool ended_ = false;
    QSocketNotifier notifier_;
};
