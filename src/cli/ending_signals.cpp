// SIGTERM, SIGINT and SIGHUP during a command-line run: this process's temporary files
// are removed, the wirecenters done are named, and the program ends with 128 + the signal.
#include "cli/ending_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>

#include "common/ending_sections.h"
#include "common/files.h"

namespace wc {

namespace {

sigset_t endingSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

std::atomic<bool> ending{false};

constexpr std::string_view kDoneMark = " wirecenters done in this run";

// Writes all of `text` to `fd`, retrying after an interruption; what cannot be written is
// dropped (the process is ending).
void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// "SIGTERM" and the like; "a signal" where the platform has no name for it.
void writeSignalName(int fd, int signal) {
    if (const char* name = sigabbrev_np(signal)) {
        writeAll(fd, "SIG");
        writeAll(fd, name);
    } else {
        writeAll(fd, "a signal");
    }
}

// The one-thread way: the list the handler reports from.
DoneList* doneForHandler = nullptr;

// Ends the process for `signal` from the handler, or from the end of the section it came
// in. Nothing here takes a lock or allocates.
[[noreturn]] void endForSignal(int signal) {
    // A second signal must not start the end again.
    blockEndingSignals();
    removeTemporariesAtOnce();
    // Outside every section no stdio call is under way, so the log lines held are written.
    std::fflush(stdout);
    writeAll(STDERR_FILENO, "\nwcluster: ended by ");
    writeSignalName(STDERR_FILENO, signal);
    writeAll(STDERR_FILENO, "; no file was left half-written\n");
    if (doneForHandler) {
        doneForHandler->writeReport(STDERR_FILENO);
        writeAll(STDERR_FILENO, "\n");
    }
    std::_Exit(128 + signal);
}

void onEndingSignal(int signal) {
    if (endNowOrAtSectionEnd(signal)) endForSignal(signal);
}

}  // namespace

void DoneList::add(const std::string& code) {
    const EndingSection section;
    std::lock_guard<std::mutex> lock(mutex_);
    codes_.push_back(code);
}

std::string DoneList::report() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string text = "wcluster: " + std::to_string(codes_.size()) + std::string(kDoneMark) +
                       (codes_.empty() ? "" : ":");
    for (const std::string& code : codes_) text += " " + code;
    return text;
}

void DoneList::writeReport(int fd) const {
    char count[24];
    char* end = count + sizeof count;
    char* p = end;
    std::size_t n = codes_.size();
    do {
        *--p = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    writeAll(fd, "wcluster: ");
    writeAll(fd, std::string_view(p, static_cast<std::size_t>(end - p)));
    writeAll(fd, kDoneMark);
    if (!codes_.empty()) writeAll(fd, ":");
    for (const std::string& code : codes_) {
        writeAll(fd, " ");
        writeAll(fd, code);
    }
}

void blockEndingSignals() {
    const sigset_t set = endingSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int statusUnlessEnding(int status) {
    if (!ending.load()) return status;
    while (true) std::this_thread::sleep_for(std::chrono::seconds(1));
}

void handleEndingSignals(DoneList& done, EndingWay way) {
    const sigset_t set = endingSignals();
    if (way == EndingWay::OneThread) {
        doneForHandler = &done;
        setEndingAction(endForSignal);
        struct sigaction action {};
        action.sa_handler = onEndingSignal;
        // The three block one another while one is handled; an interrupted call resumes
        // when the handler only notes the signal.
        action.sa_mask = set;
        action.sa_flags = SA_RESTART;
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
        return;
    }
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A plain thread rather than a signal handler: it may take locks, remove files and
    // print, which a handler may not.
    auto wait = [set, &done] {
        int signal = 0;
        while (sigwait(&set, &signal) != 0) {
        }
        ending.store(true);
        // First stop the writes, so that no result is committed while the report is made.
        stopFileWrites();
        std::fflush(stdout);
        const std::string text = done.report();
        std::fprintf(
            stderr, "\nwcluster: ended by %s; no file was left half-written%s\n",
            sigabbrev_np(signal) ? (std::string("SIG") + sigabbrev_np(signal)).c_str() : "a signal",
            text.empty() ? "" : ("\n" + text).c_str());
        std::fflush(stderr);
        std::_Exit(128 + signal);
    };
    try {
        std::thread(std::move(wait)).detach();
    } catch (const std::system_error&) {
        // No thread to be had (the memory is that short): the signals keep their default
        // action, which ends the process, rather than stay blocked for ever.
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
}

}  // namespace wc
