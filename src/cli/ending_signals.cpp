// SIGTERM, SIGINT and SIGHUP during a command-line run: this process's temporary files
// are removed, the wirecenters done are named, and the program ends with 128 + the signal.
#include "cli/ending_signals.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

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

}  // namespace

int statusUnlessEnding(int status) {
    if (!ending.load()) return status;
    while (true) std::this_thread::sleep_for(std::chrono::seconds(1));
}

void handleEndingSignals(std::function<std::string()> report) {
    const sigset_t set = endingSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A plain thread rather than a signal handler: it may take locks, remove files and
    // print, which a handler may not.
    auto wait = [set, report = std::move(report)] {
        int signal = 0;
        while (sigwait(&set, &signal) != 0) {
        }
        ending.store(true);
        // First stop the writes, so that no result is committed while the report is made.
        stopFileWrites();
        std::fflush(stdout);
        const std::string text = report ? report() : std::string();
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
