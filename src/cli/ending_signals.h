// SIGTERM, SIGINT and SIGHUP end a command-line run cleanly: the temporaries of this
// process are removed, nothing more is committed under a real name, standard error says
// which wirecenters were done, and the process ends with 128 + the signal number. A
// scheduler that cancels a job (Slurm sends SIGTERM) thus leaves no half result and no
// temporary that nobody removes.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace wc {

// The wirecenters whose cluster file is written, for the report when a signal ends the run.
class DoneList {
public:
    void add(const std::string& code);
    // "wcluster: N wirecenters done in this run: CODE CODE".
    std::string report();
    // The same written to `fd` without taking the lock or allocating, for a signal's
    // handler outside every EndingSection (add is one).
    void writeReport(int fd) const;

private:
    std::mutex mutex_;
    std::vector<std::string> codes_;
};

// How the signals are taken.
//  - OneThread: a handler on the process's only thread, which ends the process at once or,
//    inside an EndingSection, at its end. No thread is started, which a short run of one
//    wirecenter would pay for at start and at exit. Every other thread must be absent for
//    the whole run.
//  - WaitingThread: a thread that waits for them. Call it before any other thread starts:
//    the signals are blocked in the calling thread, and every thread started after
//    inherits that, so only the waiting thread receives them.
enum class EndingWay { OneThread, WaitingThread };
void handleEndingSignals(DoneList& done, EndingWay way);

// Blocks the ending signals in the calling thread: once a one-thread run is over, a signal
// that comes finds the process ending with the run's own status.
void blockEndingSignals();

// The status to end with: `status` itself, unless an ending signal has come; then it never
// returns, and the signal's thread ends the process with 128 + the signal number.
int statusUnlessEnding(int status);

}  // namespace wc
