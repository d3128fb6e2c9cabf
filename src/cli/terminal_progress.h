// The one progress line of the command line, for a single run's status blocks and for a
// batch run's counts alike: a line on standard error, rewritten in place, cut to the
// terminal's width and redrawn at most about ten times a second. It exists only when
// standard error is a terminal and the run is not quiet; otherwise every call does
// nothing and nothing is written. Standard output is never touched: before a log line is
// written there the line is erased (suspend) and drawn again after it (resume), so log
// lines never carry status text.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "app/batch.h"

namespace wc {

class TerminalProgress {
public:
    // Active when `enabled` (standard error is a terminal, the run is not quiet).
    explicit TerminalProgress(bool enabled);
    // Erases the line.
    ~TerminalProgress();
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    bool active() const { return active_; }

    // The text shown from now on (empty: nothing), drawn at once or within a tenth of a
    // second.
    void show(std::string text);
    // A text that changes with time (a batch's elapsed and remaining time): formed anew at
    // every draw, and drawn again every second while nothing else changes.
    void showFormed(std::function<std::string()> form);

    // Erases the line and draws nothing until resume(): output to the terminal follows.
    void suspend();
    void resume();

    // Erases the line for good and writes `line` on standard error as a permanent line.
    void finish(const std::string& line);

    // The terminal's width in columns: its window size, or 80 when it tells none.
    static int terminalWidth();

private:
    void ticker();
    // Draws the current text when due (or `force`); the lock is held.
    void drawLocked(bool force);
    void eraseLocked();
    void write(const std::string& bytes);

    const bool active_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    bool stopping_ = false;
    bool suspended_ = false;
    bool dirty_ = false;     // the text changed since it was last drawn
    bool onScreen_ = false;  // something is drawn on the line now
    std::string text_;
    std::function<std::string()> form_;
    std::chrono::steady_clock::time_point lastDraw_{};
};

// A batch run's progress on the progress line, e.g. "wirecenters 1234 of 20000 done,
// 2 failed, 0:41 elapsed, about 9:40 left", and its summary line at the end.
class BatchProgressLine : public BatchProgress {
public:
    explicit BatchProgressLine(TerminalProgress& line);
    // The line's text is formed from this object: it goes before the object does.
    ~BatchProgressLine() override { line_.suspend(); }
    void update(const BatchCounts& counts) override;
    void beforeOutput() override { line_.suspend(); }
    void afterOutput() override { line_.resume(); }
    // The summary line, "wcluster: 19998 done, 2 failed, 40 skipped by --skip-existing,
    // 9:52 elapsed" (the skipped when there are, or always with `skipExisting`), in place
    // of the progress line.
    void finish(const BatchResult& result, bool skipExisting = false);
    static std::string summaryText(const BatchResult& result, bool skipExisting, double seconds);
    // Seconds since the line was made (the batch's start).
    double elapsedSeconds() const { return seconds(); }

    // The progress line's text for these counts after `seconds`.
    static std::string text(const BatchCounts& counts, double seconds);

private:
    double seconds() const;
    TerminalProgress& line_;
    std::chrono::steady_clock::time_point start_;
};

// "1:05" for 65 seconds, "2:03:04" past an hour.
std::string clockText(double seconds);

}  // namespace wc
