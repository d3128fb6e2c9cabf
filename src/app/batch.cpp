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
#include <ostream>
#include <system_error>
#include <thread>

#include "app/run_driver.h"
#include "common/files.h"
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
    std::optional<std::string> error;
    std::string code;
};

std::vector<std::string> readList(const std::filesystem::path& folder) {
    std::vector<std::string> lines;
    LineReader reader(resolveName(folder, "infiles.lst"));
    std::string line;
    while (reader.next(line)) lines.push_back(line);
    return lines;
}

void writeLog(const std::filesystem::path& folder, const std::string& code,
              const std::vector<std::string>& lines) {
    AtomicFileWriter log(resolveName(folder, code + ".log"));
    for (const std::string& line : lines) log.writeLine(line);
    log.commit();
}

}  // namespace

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

BatchResult runBatch(const RunSettings& settings, const std::filesystem::path& folder,
                     const BatchOptions& options, std::ostream& out, std::ostream& err,
                     const ViewFactory& makeView, const Clock& clock) {
    std::vector<std::string> lines;
    if (settings.use_indFile) {
        std::string line = settings.wc_code + ".in";
        for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        lines.push_back(line);
    } else {
        lines = readList(folder);
    }
    const std::vector<ListEntry> entries = shardOf(lines, options.shardIndex, options.shardCount);
    const std::size_t count = entries.size();

    // Two list lines with the same code write the same files (and an old-format file is
    // converted in place), so the later one waits for the earlier one, as it would in a
    // sequential run: it then finds the converted file, or with --skip-existing the
    // cluster file the earlier one wrote.
    std::vector<std::string> codes(count);
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::vector<std::size_t> earlierSameCode(count, none);
    {
        std::vector<std::pair<std::string, std::size_t>> byCode;
        for (std::size_t i = 0; i < count; ++i) {
            codes[i] = codeFromListLine(entries[i].line);
            std::string key = codes[i];
            for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            byCode.emplace_back(std::move(key), i);
        }
        std::sort(byCode.begin(), byCode.end());
        for (std::size_t k = 1; k < byCode.size(); ++k)
            if (byCode[k].first == byCode[k - 1].first)
                earlierSameCode[byCode[k].second] = byCode[k - 1].second;
    }

    int jobs = options.jobs;
    if (jobs <= 0) jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    jobs = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(jobs),
                                                  std::max<std::size_t>(1, count)));

    // The order in which wirecenters are started. One job keeps list order, exactly as a
    // sequential run. With several, the largest location files start first, so that the
    // run does not end waiting on one large wirecenter picked up last; the output is in
    // list order all the same. Lines with the same code stay in list order among
    // themselves (each waits for the one before it, which must have started).
    std::vector<std::size_t> startOrder(count);
    for (std::size_t i = 0; i < count; ++i) startOrder[i] = i;
    if (jobs > 1) {
        std::vector<std::uintmax_t> size(count, 0);
        for (std::size_t i = 0; i < count; ++i) {
            if (earlierSameCode[i] != none) {
                size[i] = size[earlierSameCode[i]];
                continue;
            }
            std::error_code ec;
            const std::uintmax_t bytes =
                std::filesystem::file_size(resolveName(folder, entries[i].line), ec);
            size[i] = ec ? 0 : bytes;
        }
        std::stable_sort(startOrder.begin(), startOrder.end(),
                         [&](std::size_t a, std::size_t b) { return size[a] > size[b]; });
    }

    std::vector<Outcome> outcomes(count);
    std::atomic<std::size_t> next{0};
    // Without keep-going, the first failure in list order ends the run: the wirecenters
    // after it are not started (those already under way finish, unreported), and every
    // one before it is still processed, as in a sequential run.
    std::atomic<std::size_t> firstFailure{none};
    std::mutex mutex;
    std::condition_variable finished;

    auto runOne = [&](std::size_t i, Outcome& outcome) {
        const std::string& listLine = entries[i].line;
        if (options.skipExisting &&
            std::filesystem::exists(resolveName(folder, outcome.code + ".clu"))) {
            outcome.skipped = true;
            outcome.existing = true;
            return;
        }
        // A code that names a folder, or no code at all, gets no log file of its own.
        const bool logFile = !outcome.code.empty() &&
                             outcome.code.find('/') == std::string::npos &&
                             outcome.code.find('\0') == std::string::npos;
        // The log is written before the cluster file, so that a run killed in between
        // never leaves a cluster file without its log (--skip-existing would never write
        // it); it is written again only when more comes after.
        std::size_t logged = 0;
        std::optional<std::string> logError;
        auto saveLog = [&](const std::vector<std::string>& lines) {
            if (!logFile) return;
            try {
                writeLog(folder, outcome.code, lines);
                logged = lines.size();
                logError.reset();
            } catch (const RunError& e) {
                logError = e.withWirecenter(outcome.code).what();
            }
        };

        std::unique_ptr<RunView> inner = makeView ? makeView(outcome.code) : nullptr;
        CapturingView view(inner.get(), "Writing " + outcome.code + ".clu", saveLog);
        WirecenterRun run(view, inner ? static_cast<PlotView&>(*inner) : noPlot(), folder, clock);
        try {
            startWirecenter(run, listLine);
            processWirecenter(run, settings);
        } catch (const RunError& e) {
            outcome.error = e.withWirecenter(outcome.code).what();
        } catch (const std::exception& e) {
            outcome.error = "wirecenter " + outcome.code + ": " + e.what();
        }
        view.wirecenterFinished(outcome.code);
        outcome.log = std::move(view.lines);
        if (outcome.error) outcome.log.push_back("Error: " + *outcome.error);
        if (logged != outcome.log.size() || logError) saveLog(outcome.log);
        if (logError && !outcome.error) outcome.error = logError;
    };

    auto work = [&] {
        while (true) {
            const std::size_t at = next.fetch_add(1);
            if (at >= count) return;
            const std::size_t i = startOrder[at];
            Outcome outcome;
            outcome.code = codes[i];
            if (earlierSameCode[i] != none) {
                std::unique_lock<std::mutex> lock(mutex);
                finished.wait(lock, [&] { return outcomes[earlierSameCode[i]].done; });
            }
            if (i > firstFailure.load()) {
                outcome.skipped = true;
            } else {
                try {
                    runOne(i, outcome);
                } catch (const std::exception& e) {
                    // A failure outside the stages (the folder cannot be read, memory).
                    outcome.error = "wirecenter " + outcome.code + ": " + e.what();
                }
                if (outcome.error && !options.keepGoing) {
                    std::size_t seen = firstFailure.load();
                    while (i < seen && !firstFailure.compare_exchange_weak(seen, i)) {
                    }
                }
            }
            std::lock_guard<std::mutex> lock(mutex);
            outcome.done = true;
            outcomes[i] = std::move(outcome);
            finished.notify_all();
        }
    };

    std::vector<std::thread> workers;
    for (int j = 0; j < jobs; ++j) workers.emplace_back(work);

    // Shows each wirecenter's lines together, in list order, as soon as all before it
    // are done.
    BatchResult result;
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (std::size_t i = 0; i < count; ++i) {
            finished.wait(lock, [&] { return outcomes[i].done; });
            Outcome& o = outcomes[i];
            if (o.skipped) {
                if (o.existing) ++result.skipped;
                continue;
            }
            if (!options.quiet) {
                // The error line of the log goes to standard error instead.
                const std::size_t shown = o.log.size() - (o.error && !o.log.empty() ? 1 : 0);
                for (std::size_t k = 0; k < shown; ++k) out << o.log[k] << '\n';
                out.flush();
            }
            if (o.error) {
                err << "wcluster: " << *o.error << '\n';
                err.flush();
                result.failed.push_back(o.code);
                if (!options.keepGoing) {
                    result.stopped = true;
                    break;
                }
            } else {
                ++result.processed;
            }
            o.log.clear();
            o.log.shrink_to_fit();
        }
    }
    for (std::thread& t : workers) t.join();

    if (!result.stopped) {
        if (!options.quiet) out << "Done!\n";
        out.flush();
        if (!result.failed.empty()) {
            err << "wcluster: " << result.failed.size() << " of " << count
                << " wirecenters failed:";
            for (const std::string& code : result.failed) err << ' ' << code;
            err << '\n';
        }
    }
    return result;
}

}  // namespace wc
