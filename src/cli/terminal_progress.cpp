// The command line's progress line on a terminal: one ticker thread draws the latest
// text at most ten times a second, so that however often the run reports, the terminal
// sees few writes, and a text that arrives between two draws is still shown.
#include "cli/terminal_progress.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace wc {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr auto kClockInterval = std::chrono::seconds(1);

// "\r" returns to the start of the line, "\x1b[K" erases from the cursor to its end.
const std::string kErase = "\r\x1b[K";

// The text as one terminal row: control characters (a stray tab or escape from a file)
// become blanks, and the row stops one column short of the width, so the terminal never
// wraps it onto a second row that "\r" could not reach.
std::string fitted(const std::string& text, int width) {
    const std::size_t room = width > 1 ? static_cast<std::size_t>(width - 1) : 1;
    std::string row = text.substr(0, room);
    for (char& c : row) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) c = ' ';
    }
    return row;
}

}  // namespace

std::string clockText(double seconds) {
    long total = seconds > 0 ? static_cast<long>(std::floor(seconds)) : 0;
    const long hours = total / 3600;
    const long minutes = total / 60 % 60;
    const long secs = total % 60;
    char buffer[32];
    if (hours > 0)
        std::snprintf(buffer, sizeof buffer, "%ld:%02ld:%02ld", hours, minutes, secs);
    else
        std::snprintf(buffer, sizeof buffer, "%ld:%02ld", minutes, secs);
    return buffer;
}

int TerminalProgress::terminalWidth() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

TerminalProgress::TerminalProgress(bool enabled) : active_(enabled) {
    if (active_) thread_ = std::thread([this] { ticker(); });
}

TerminalProgress::~TerminalProgress() {
    if (!active_) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    eraseLocked();
}

void TerminalProgress::show(std::string text) {
    if (!active_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    text_ = std::move(text);
    form_ = nullptr;
    dirty_ = true;
    drawLocked(false);
}

void TerminalProgress::showFormed(std::function<std::string()> form) {
    if (!active_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    text_.clear();
    form_ = std::move(form);
    dirty_ = true;
    drawLocked(false);
}

void TerminalProgress::suspend() {
    if (!active_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    suspended_ = true;
    eraseLocked();
}

void TerminalProgress::resume() {
    if (!active_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    suspended_ = false;
    dirty_ = true;
    drawLocked(false);
}

void TerminalProgress::finish(const std::string& line) {
    if (!active_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    eraseLocked();
    text_.clear();
    form_ = nullptr;
    suspended_ = true;
    write(line + "\n");
}

void TerminalProgress::ticker() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        wake_.wait_for(lock, kRedrawInterval);
        if (stopping_) break;
        const auto now = std::chrono::steady_clock::now();
        if (dirty_)
            drawLocked(false);
        else if (form_ && now - lastDraw_ >= kClockInterval)
            drawLocked(true);
    }
}

void TerminalProgress::drawLocked(bool force) {
    if (suspended_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - lastDraw_ < kRedrawInterval) return;
    const std::string text = form_ ? form_() : text_;
    dirty_ = false;
    if (text.empty()) {
        // Nothing drawn: the next text may come at once.
        eraseLocked();
        return;
    }
    lastDraw_ = now;
    write("\r" + fitted(text, terminalWidth()) + "\x1b[K");
    onScreen_ = true;
}

void TerminalProgress::eraseLocked() {
    if (!onScreen_) return;
    write(kErase);
    onScreen_ = false;
}

void TerminalProgress::write(const std::string& bytes) {
    // Straight to the descriptor: standard error's stream may hold other text, and the
    // order against standard output is kept by whoever writes there (suspend, resume).
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDERR_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a terminal that went away: progress is not worth an error
        done += static_cast<std::size_t>(n);
    }
}

BatchProgressLine::BatchProgressLine(TerminalProgress& line)
    : line_(line), start_(std::chrono::steady_clock::now()) {}

double BatchProgressLine::seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

std::string BatchProgressLine::text(const BatchCounts& counts, double seconds) {
    std::string text = "wirecenters " + std::to_string(counts.done) + " of " +
                       std::to_string(counts.total) + " done";
    if (counts.skipped) text += ", " + std::to_string(counts.skipped) + " skipped";
    text += ", " + std::to_string(counts.failed) + " failed, " + clockText(seconds) + " elapsed";
    // The wirecenters passed over take no time, so the pace is that of those run.
    const std::size_t run = counts.done + counts.failed;
    const std::size_t finished = run + counts.skipped;
    if (run > 0 && finished < counts.total) {
        const double left =
            seconds * static_cast<double>(counts.total - finished) / static_cast<double>(run);
        text += ", about " + clockText(left) + " left";
    }
    return text;
}

void BatchProgressLine::update(const BatchCounts& counts) {
    // Formed at every draw, so the times go on while no wirecenter finishes.
    line_.showFormed([this, counts] { return text(counts, seconds()); });
}

std::string BatchProgressLine::summaryText(const BatchResult& result, bool skipExisting,
                                           double seconds) {
    std::string line = "wcluster: " + std::to_string(result.processed) + " done, " +
                       std::to_string(result.failed.size()) + " failed, ";
    if (result.skipped || skipExisting) {
        line += std::to_string(result.skipped) + " skipped by --skip-existing, ";
    }
    return line + clockText(seconds) + " elapsed";
}

void BatchProgressLine::finish(const BatchResult& result, bool skipExisting) {
    line_.finish(summaryText(result, skipExisting, seconds()));
}

}  // namespace wc
