// Batch runs: the wirecenters of a list processed concurrently in one process, optionally
// only one shard of the list, going on past failures, and passing over wirecenters whose
// cluster file already exists. Each wirecenter runs exactly as in a sequential run (it
// owns its tables, generator and clock readings), so its results do not depend on the
// number of jobs or on the order in which wirecenters finish.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "run/run_settings.h"
#include "run/run_view.h"

namespace wc {

// How far a batch run has got: the wirecenters of this shard, and how many of them have
// been run to their cluster file, have failed, and were passed over because their cluster
// file exists.
struct BatchCounts {
    std::size_t total = 0;
    std::size_t done = 0;
    std::size_t failed = 0;
    std::size_t skipped = 0;
};

// What a front end shows of a batch run's progress (the command line: one line on a
// terminal). Every call comes with the batch's lock held, from the worker that finished a
// wirecenter or from the thread that writes the output, so the calls never overlap; each
// must be quick.
class BatchProgress {
public:
    virtual ~BatchProgress() = default;
    // The run starts, and each time a wirecenter is finished.
    virtual void update(const BatchCounts& counts) = 0;
    // Lines are about to be written to the output or the error stream, and have been.
    virtual void beforeOutput() {}
    virtual void afterOutput() {}
};

// The processors this process may run on (its CPU affinity mask), at least 1.
int availableProcessors();

struct BatchOptions {
    // Wirecenters at once; 0 means one per processor this process may run on.
    int jobs = 1;
    bool keepGoing = false;
    bool skipExisting = false;
    // Shard K of N: the list lines whose position (from 1) is K modulo N.
    int shardIndex = 1;
    int shardCount = 1;
    bool quiet = false;
    // Told of every finished wirecenter and of all output; none when null.
    BatchProgress* progress = nullptr;
    // Called (from the worker's thread) with each wirecenter whose cluster file has been
    // written.
    std::function<void(const std::string& code)> onDone;
};

// Parses "K/N" (1 <= K <= N); nullopt when the text is not of that form.
std::optional<std::pair<int, int>> parseShard(const std::string& text);

// The list lines a shard processes, in list order, with their positions from 1.
struct ListEntry {
    int position = 0;
    std::string line;
};
std::vector<ListEntry> shardOf(const std::vector<std::string>& lines, int index, int count);

// Makes the view a wirecenter's run draws on (its log lines are captured separately).
using ViewFactory = std::function<std::unique_ptr<RunView>(const std::string& code)>;

struct BatchResult {
    int processed = 0;
    int skipped = 0;
    std::vector<std::string> failed;  // codes, in list order
    bool stopped = false;             // a run error ended the run (without keep-going)
};

// Runs the list of `folder` ("infiles.lst", read directly: no "tmp.lst" is written, so
// concurrent processes never collide on it) or the single line given. Log lines go to
// `out` wirecenter by wirecenter in list order, then "Done!"; errors and the summary to
// `err`. Each wirecenter's log also goes to "CODE.log" beside its cluster file, with a
// last line "Error: ..." when a run error ended it.
//
// One job processes the list in order, as a sequential run does. Several jobs start the
// largest location files first (lines with the same code one after the other, in list
// order), which shortens the end of the run; what is shown and written is the same.
//
// Without keep-going the first failing wirecenter in list order ends the run: every
// wirecenter before it is processed and reported, none after it is started once the
// failure is known, and "Done!" is not written. With more than one job, wirecenters after
// it that were already under way are finished (their files are complete) but not
// reported.
// Throws RunError when the list itself cannot be read.
BatchResult runBatch(const RunSettings& settings, const std::filesystem::path& folder,
                     const BatchOptions& options, std::ostream& out, std::ostream& err,
                     const ViewFactory& makeView = {}, const Clock& clock = systemClock());

}  // namespace wc
