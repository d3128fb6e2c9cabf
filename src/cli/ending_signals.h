// SIGTERM, SIGINT and SIGHUP end a command-line run cleanly: the temporaries of this
// process are removed, nothing more is committed under a real name, standard error says
// which wirecenters were done, and the process ends with 128 + the signal number. A
// scheduler that cancels a job (Slurm sends SIGTERM) thus leaves no half result and no
// temporary that nobody removes.
#pragma once

#include <functional>
#include <string>

namespace wc {

// Starts the thread that waits for the three signals. Call it before any other thread
// starts: the signals are blocked in the calling thread, and every thread started after
// inherits that, so only the waiting thread receives them. `report` gives the lines
// printed before the process ends (which wirecenters were done).
void handleEndingSignals(std::function<std::string()> report);

// The status to end with: `status` itself, unless an ending signal has come; then it never
// returns, and the signal's thread ends the process with 128 + the signal number.
int statusUnlessEnding(int status);

}  // namespace wc
