#include "app/batch.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <thread>

#include "app/run_driver.h"
#include "app/wirecenter_run.h"
#include "common/files.h"
#include "common/run_error.h"

namespace wc {

namespace {

// Forwards everything to the wirecenter's own view and keeps its log lines.
class CapturingView : public RunView {
public:
    explicit CapturingView(RunView* inner) : inner_(inner) {}
    std::vector<std::string> lines;

    void logLine(const std::string& line) override {
        lines.push_back(line);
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
    bool askPrintPlot() override { return false; }
    void plotClear() override {
        if (inner_) inner_->plotClear();
    }
    void plotSetScale(double l, double t, double r, double b) override {
        if (inner_) inner_->plotSetScale(l, t, r, b);
    }
    void plotSetPersistent(bool on) override {
        if (inner_) inner_->plotSetPersistent(on);
    }
    void plotShow() override {
        if (inner_) inner_->plotShow();
    }
    void plotSetTextPosition(double x, double y) override {
        if (inner_) inner_->plotSetTextPosition(x, y);
    }
    void plotPrintLine(const std::string& line) override {
        if (inner_) inner_->plotPrintLine(line);
    }
    void plotDisc(double x, double y, double r) override {
        if (inner_) inner_->plotDisc(x, y, r);
    }
    void plotLine(double x1, double y1, double x2, double y2, std::optional<Rgb> c) override {
        if (inner_) inner_->plotLine(x1, y1, x2, y2, c);
    }
    void plotPrint() override {
        if (inner_) inner_->plotPrint();
    }
    void plotFirstDivideComplete() override {
        if (inner_) inner_->plotFirstDivideComplete();
    }

private:
    RunView* inner_;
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

    int jobs = options.jobs;
    if (jobs <= 0) jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    jobs = std::min<int>(jobs, std::max<std::size_t>(1, entries.size()));

    std::vector<Outcome> outcomes(entries.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable finished;

    auto work = [&] {
        while (true) {
            std::size_t i = next.fetch_add(1);
            if (i >= entries.size()) return;
            Outcome outcome;
            const std::string& listLine = entries[i].line;
            outcome.code = codeFromListLine(listLine);
            if (stop.load()) {
                outcome.skipped = true;
            } else if (options.skipExisting &&
                       std::filesystem::exists(resolveName(folder, outcome.code + ".clu"))) {
                outcome.skipped = true;
                outcome.existing = true;
            } else {
                std::unique_ptr<RunView> inner = makeView ? makeView(outcome.code) : nullptr;
                CapturingView view(inner.get());
                WirecenterRun run(view, folder, clock);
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
                if (outcome.error) {
                    outcome.log.push_back("Error: " + *outcome.error);
                    if (!options.keepGoing) stop.store(true);
                }
                // A code naming a folder never gets a log file of its own.
                if (outcome.code.find('/') == std::string::npos) {
                    try {
                        writeLog(folder, outcome.code, outcome.log);
                    } catch (const RunError& e) {
                        if (!outcome.error) outcome.error = e.withWirecenter(outcome.code).what();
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
    for (int j = 1; j < jobs; ++j) workers.emplace_back(work);
    std::thread last(work);

    // Shows each wirecenter's lines together, in list order, as soon as all before it
    // are done.
    BatchResult result;
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            finished.wait(lock, [&] { return outcomes[i].done; });
            const Outcome& o = outcomes[i];
            if (o.skipped) {
                if (o.existing) ++result.skipped;
                continue;
            }
            if (!options.quiet) {
                for (const std::string& line : o.log) {
                    if (o.error && &line == &o.log.back()) break;
                    out << line << '\n';
                }
                out.flush();
            }
            if (o.error) {
                err << "wcluster: " << *o.error << '\n';
                result.failed.push_back(o.code);
                if (!options.keepGoing) {
                    result.stopped = true;
                    break;
                }
            } else {
                ++result.processed;
            }
        }
    }
    for (std::thread& t : workers) t.join();
    last.join();

    if (!result.stopped) {
        if (!options.quiet) out << "Done!\n";
        if (!result.failed.empty()) {
            err << "wcluster: " << result.failed.size() << " of " << entries.size()
                << " wirecenters failed:";
            for (const std::string& code : result.failed) err << ' ' << code;
            err << '\n';
        }
    }
    return result;
}

}  // namespace wc
