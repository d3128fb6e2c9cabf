// Batch runs: the list spread over worker threads, each wirecenter with its own run state
// and captured log, the results shown in list order and each log saved beside its cluster
// file.
#include "app/batch.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <new>
#include <sched.h>
#include <ostream>
#include <system_error>
#include <thread>

#include "app/run_driver.h"
#include "common/files.h"
#include "common/printable_text.h"
#include "common/run_error.h"
#include "run/wirecenter_run.h"

namespace wc {

namespace {

// Forwards the panels to the wirecenter's own view and keeps its log lines. The plot
// operations go straight to the wirecenter's view; nothing of them is captured.
class CapturingView : public PanelView {
  public:
    // `beforeClusterFile` is called with the log so far when the cluster file is
    // announced ("Writing CODE.clu", the wirecenter's last log line), before the file is
    // written.
    CapturingView(PanelView* inner, std::string announcement,
                  std::function<void(const std::vector<std::string>&)> beforeClusterFile)
        : inner_(inner),
          announcement_(std::move(announcement)),
          beforeClusterFile_(std::move(beforeClusterFile)) {}
    std::vector<std::string> lines;

    void logLine(const std::string& line) override {
        lines.push_back(line);
        if (beforeClusterFile_ && line == announcement_) beforeClusterFile_(lines);
        if (inner_) inner_->logLine(line);
    }
    void showStatus(const std::vector<std::string>& l) override {
        if (inner_) inner_->showStatus(l);
    }
    void clearPanels() override {
        // The log of a wirecenter starts at its own first line.
        if (inner_) inner_->clearPanels();
    }
    void showCode(const std::string& c) override {
        if (inner_) inner_->showCode(c);
    }
    void wirecenterStarted(const std::string& c) override {
        if (inner_) inner_->wirecenterStarted(c);
    }
    void wirecenterFinished(const std::string& c) override {
        if (inner_) inner_->wirecenterFinished(c);
    }
    // Nobody is there to answer in a batch run.
    bool askPrintPlot() override { return false; }

  private:
    PanelView* inner_;
    std::string announcement_;
    std::function<void(const std::vector<std::string>&)> beforeClusterFile_;
};

struct Outcome {
    bool done = false;
    bool skipped = false;   // not run: stopped, or passed over
    bool existing = false;  // passed over because its cluster file exists
    std::vector<std::string> log;
    // What standard output shows of the log, kept from the wirecenter's end to its turn in
    // list order, which may come long after (the largest start first): one string, and
    // nothing under -q, so that a national list does not hold every log in memory.
    std::string shown;
    std::optional<std::string> error;
    std::string code;
};

std::vector<std::string> readList(FolderIndex& files) {
    std::vector<std::string> lines;
    LineReader reader(files.resolve("infiles.lst"));
    std::string line;
    while (reader.next(line)) lines.push_back(line);
    return lines;
}

void writeLog(FolderIndex& files, const std::string& code, const std::vector<std::string>& lines) {
    AtomicFileWriter log(files.resolve(code + ".log"));
    for (const std::string& line : lines) log.writeLine(line);
    log.commit();
    files.added(log.target());
}

}  // namespace

int availableProcessors() {
    // The processors this process may run on, as nproc counts them: under Slurm, taskset
    // or a container limit that is fewer than the machine has.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::optional<std::pair<int, int>> parseShard(const std::string& text) {
    std::size_t slash = text.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == text.size()) return std::nullopt;
    auto number = [](const std::string& s) -> std::optional<int> {
        if (s.empty() || s.size() > 9) return std::nullopt;
        for (char c : s)
            if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        return std::stoi(s);
    };
    auto k = number(text.substr(0, slash));
    auto n = number(text.substr(slash + 1));
    if (!k || !n || *n < 1 || *k < 1 || *k > *n) return std::nullopt;
    return std::make_pair(*k, *n);
}

std::vector<ListEntry> shardOf(const std::vector<std::string>& lines, int index, int count) {
    std::vector<ListEntry> entries;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        int position = static_cast<int>(i) + 1;
        if (position % count == index % count) entries.push_back({position, lines[i]});
    }
    return entries;
}

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// One batch run: the shard's list entries, their start order and outcomes, and the
// workers that fill them. Split into its steps, which run in the order of run().
class BatchRun {
  public:
    BatchRun(const RunSettings& settings, const std::filesystem::path& folder,
             const BatchOptions& options, std::ostream& out, std::ostream& err,
             const ViewFactory& makeView, const Clock& clock)
        : settings_(settings),
          folder_(folder),
          options_(options),
          out_(out),
          err_(err),
          makeView_(makeView),
          clock_(clock),
          files_(std::make_shared<FolderIndex>(folder)) {}

    BatchResult run() {
        readEntries();
        findSameCodes();
        const int jobs = jobCount();
        orderStarts(jobs);
        outcomes_.resize(entries_.size());
        counts_.total = entries_.size();
        if (options_.progress) options_.progress->update(counts_);
        std::vector<std::thread> workers;
        workers.reserve(static_cast<std::size_t>(jobs));
        try {
            for (int j = 0; j < jobs; ++j) workers.emplace_back([this] { work(); });
        } catch (const std::system_error& error) {
            // Fewer threads than asked (memory or a process limit): those started do the
            // whole list, with the same results. None at all is a run error, not a
            // terminate.
            if (workers.empty()) {
                throw RunError(ErrorKind::Internal,
                               std::string("cannot start a worker thread (") + error.what() + ")");
            }
        }
        BatchResult result = report();
        for (std::thread& t : workers) t.join();
        finish(result);
        return result;
    }

  private:
    // The list lines of this shard: the typed code's line, or those of "infiles.lst".
    void readEntries() {
        std::vector<std::string> lines;
        if (settings_.use_indFile) {
            lines.push_back(listLineOfTypedCode(settings_.wc_code));
        } else {
            lines = readList(*files_);
        }
        entries_ = shardOf(lines, options_.shardIndex, options_.shardCount);
    }

    // Two list lines with the same code write the same files (and an old-format file is
    // converted in place), so the later one waits for the earlier one, as it would in a
    // sequential run: it then finds the converted file, or with --skip-existing the
    // cluster file the earlier one wrote.
    void findSameCodes() {
        const std::size_t count = entries_.size();
        codes_.assign(count, std::string());
        earlierSameCode_.assign(count, kNone);
        std::vector<std::pair<std::string, std::size_t>> byCode;
        for (std::size_t i = 0; i < count; ++i) {
            codes_[i] = codeFromListLine(entries_[i].line);
            std::string key = codes_[i];
            for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            byCode.emplace_back(std::move(key), i);
        }
        std::sort(byCode.begin(), byCode.end());
        for (std::size_t k = 1; k < byCode.size(); ++k)
            if (byCode[k].first == byCode[k - 1].first)
                earlierSameCode_[byCode[k].second] = byCode[k - 1].second;
    }

    int jobCount() const {
        int jobs = options_.jobs;
        if (jobs <= 0) jobs = availableProcessors();
        return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(jobs),
                                                      std::max<std::size_t>(1, entries_.size())));
    }

    // The order in which wirecenters are started. One job keeps list order, exactly as a
    // sequential run. With several, the largest location files start first, so that the
    // run does not end waiting on one large wirecenter picked up last; the output is in
    // list order all the same. Lines with the same code stay in list order among
    // themselves (each waits for the one before it, which must have started).
    void orderStarts(int jobs) {
        const std::size_t count = entries_.size();
        startOrder_.resize(count);
        for (std::size_t i = 0; i < count; ++i) startOrder_[i] = i;
        if (jobs <= 1) return;
        std::vector<std::uintmax_t> size(count, 0);
        for (std::size_t i = 0; i < count; ++i) {
            if (earlierSameCode_[i] != kNone) {
                size[i] = size[earlierSameCode_[i]];
                continue;
            }
            std::error_code ec;
            const std::uintmax_t bytes =
                std::filesystem::file_size(files_->resolve(entries_[i].line), ec);
            size[i] = ec ? 0 : bytes;
        }
        std::stable_sort(startOrder_.begin(), startOrder_.end(),
                         [&](std::size_t a, std::size_t b) { return size[a] > size[b]; });
    }

    // One wirecenter of the list, start to cluster file, its log captured and saved.
    void runOne(std::size_t i, Outcome& outcome) {
        const std::string& listLine = entries_[i].line;
        if (options_.skipExisting &&
            std::filesystem::exists(files_->resolve(outcome.code + ".clu"))) {
            outcome.skipped = true;
            outcome.existing = true;
            return;
        }
        // A code that names a folder, or no code at all, gets no log file of its own.
        const bool logFile = !outcome.code.empty() && outcome.code.find('/') == std::string::npos &&
                             outcome.code.find('\0') == std::string::npos;
        // The log is written before the cluster file, inside the wirecenter's error
        // handling: a run killed in between never leaves a cluster file without its log
        // (--skip-existing would never write it), and a log that cannot be written fails
        // the wirecenter before its cluster file. It is written again only when more
        // comes after.
        std::size_t logged = 0;
        std::optional<std::string> logError;
        auto writeLogNow = [&](const std::vector<std::string>& lines) {
            if (!logFile) return;
            writeLog(*files_, outcome.code, lines);
            logged = lines.size();
        };
        auto saveLog = [&](const std::vector<std::string>& lines) {
            try {
                writeLogNow(lines);
                logError.reset();
            } catch (const RunError& e) {
                logError = e.withWirecenter(outcome.code).what();
            }
        };

        std::unique_ptr<RunView> inner = makeView_ ? makeView_(outcome.code) : nullptr;
        CapturingView view(inner.get(), "Writing " + outcome.code + ".clu", writeLogNow);
        WirecenterRun run(view, inner ? static_cast<PlotView&>(*inner) : noPlot(), folder_, clock_);
        run.files = files_;
        try {
            runWirecenter(run, listLine, settings_, settings_.use_indFile ? "" : "infiles.lst",
                          entries_[i].position);
        } catch (const RunError& e) {
            outcome.error = e.what();
        }
        view.wirecenterFinished(outcome.code);
        outcome.log = std::move(view.lines);
        if (outcome.error) outcome.log.push_back("Error: " + *outcome.error);
        if (logged != outcome.log.size() || logError) saveLog(outcome.log);
        if (logError && !outcome.error) outcome.error = logError;
    }

    // A worker: takes the next wirecenter in start order until none is left.
    void work() {
        while (true) {
            const std::size_t at = next_.fetch_add(1);
            if (at >= entries_.size()) return;
            const std::size_t i = startOrder_[at];
            Outcome outcome;
            outcome.code = codes_[i];
            if (earlierSameCode_[i] != kNone) {
                std::unique_lock<std::mutex> lock(mutex_);
                finished_.wait(lock, [&] { return outcomes_[earlierSameCode_[i]].done; });
            }
            if (i > firstFailure_.load()) {
                outcome.skipped = true;
            } else {
                try {
                    runOne(i, outcome);
                    if (!outcome.error && !outcome.skipped && options_.onDone)
                        options_.onDone(outcome.code);
                } catch (const std::bad_alloc&) {
                    outcome.error = "wirecenter " + outcome.code + ": out of memory";
                } catch (const std::exception& e) {
                    // A failure outside the stages (the folder cannot be read).
                    outcome.error = "wirecenter " + outcome.code + ": " + e.what();
                }
                if (outcome.error && !options_.keepGoing) {
                    std::size_t seen = firstFailure_.load();
                    while (i < seen && !firstFailure_.compare_exchange_weak(seen, i)) {
                    }
                }
            }
            if (!options_.quiet) {
                // The error line of the log goes to standard error instead.
                const std::size_t shown =
                    outcome.log.size() - (outcome.error && !outcome.log.empty() ? 1 : 0);
                for (std::size_t k = 0; k < shown; ++k) (outcome.shown += outcome.log[k]) += '\n';
            }
            outcome.log = std::vector<std::string>();  // its buffer too: nothing of it is needed now
            std::lock_guard<std::mutex> lock(mutex_);
            outcome.done = true;
            if (outcome.error)
                ++counts_.failed;
            else if (outcome.existing)
                ++counts_.skipped;
            else if (!outcome.skipped)
                ++counts_.done;
            if (options_.progress) options_.progress->update(counts_);
            outcomes_[i] = std::move(outcome);
            finished_.notify_all();
        }
    }

    // Shows each wirecenter's lines together, in list order, as soon as all before it
    // are done.
    BatchResult report() {
        BatchResult result;
        std::unique_lock<std::mutex> lock(mutex_);
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            finished_.wait(lock, [&] { return outcomes_[i].done; });
            Outcome& o = outcomes_[i];
            if (o.skipped) {
                if (o.existing) ++result.skipped;
                continue;
            }
            const bool shows = !options_.quiet || o.error;
            if (shows && options_.progress) options_.progress->beforeOutput();
            if (!options_.quiet) {
                out_ << o.shown;
                out_.flush();
            }
            if (o.error) {
                err_ << "wcluster: " << printableText(*o.error) << '\n';
                err_.flush();
            }
            if (shows && options_.progress) options_.progress->afterOutput();
            if (o.error) {
                result.failed.push_back(o.code);
                if (!options_.keepGoing) {
                    result.stopped = true;
                    break;
                }
            } else {
                ++result.processed;
            }
            o.shown = std::string();
        }
        return result;
    }

    void finish(const BatchResult& result) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (options_.progress) options_.progress->beforeOutput();
        if (!result.stopped) {
            if (!options_.quiet) out_ << "Done!\n";
            out_.flush();
            if (!result.failed.empty()) {
                err_ << "wcluster: " << result.failed.size() << " of " << entries_.size()
                     << " wirecenters failed:";
                for (const std::string& code : result.failed) {
                    err_ << ' ' << (code.empty() ? "\"\"" : printableText(code));
                }
                err_ << '\n';
            }
        }
        err_.flush();
    }

    const RunSettings& settings_;
    const std::filesystem::path& folder_;
    const BatchOptions& options_;
    std::ostream& out_;
    std::ostream& err_;
    const ViewFactory& makeView_;
    const Clock& clock_;
    // The folder is listed once for the whole batch; every job shares the index.
    std::shared_ptr<FolderIndex> files_;

    std::vector<ListEntry> entries_;
    std::vector<std::string> codes_;
    std::vector<std::size_t> earlierSameCode_;  // the earlier line of the same code, or kNone
    std::vector<std::size_t> startOrder_;
    std::vector<Outcome> outcomes_;
    std::atomic<std::size_t> next_{0};
    // Without keep-going, the first failure in list order ends the run: the wirecenters
    // after it are not started (those already under way finish, unreported), and every
    // one before it is still processed, as in a sequential run.
    std::atomic<std::size_t> firstFailure_{kNone};
    std::mutex mutex_;
    std::condition_variable finished_;
    BatchCounts counts_;  // under mutex_
};

}  // namespace

BatchResult runBatch(const RunSettings& settings, const std::filesystem::path& folder,
                     const BatchOptions& options, std::ostream& out, std::ostream& err,
                     const ViewFactory& makeView, const Clock& clock) {
    return BatchRun(settings, folder, options, out, err, makeView, clock).run();
}

}  // namespace wc
