// wcluster: the command-line front end. Runs the job as the window's START! does, in the
// working folder, with the settings typed as the window's boxes would take them.
#include <malloc.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/batch.h"
#include "app/run_driver.h"
#include "app/study_files.h"
#include "cli/console_view.h"
#include "cli/ending_signals.h"
#include "cli/status_command.h"
#include "cli/study_commands.h"
#include "cli/terminal_progress.h"
#include "cli/usage_errors.h"
#include "common/ending_sections.h"
#include "common/files.h"
#include "common/printable_text.h"
#include "common/run_error.h"
#include "run/run_settings.h"

namespace {

// The console view of a plain run, which notes each wirecenter as it completes.
class TrackingView : public wc::ConsoleView {
  public:
    TrackingView(bool quiet, wc::TerminalProgress* progress,
                 std::optional<std::filesystem::path> pictures, wc::DoneList& done)
        : ConsoleView(quiet, progress, std::move(pictures)), done_(done) {}
    void wirecenterFinished(const std::string& code) override {
        ConsoleView::wirecenterFinished(code);
        done_.add(code);
    }

  private:
    wc::DoneList& done_;
};

// The message of a failure of the platform's library outside any wirecenter.
std::string outsideAnyWirecenter(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error)) return "out of memory";
    return error.what();
}

int cleanStaleTemporaries(const std::filesystem::path& folder) {
    for (const wc::FoundTemporary& t : wc::removeStaleTemporaries(folder)) {
        std::cout << "Removed " << t.path.filename().string() << " (" << t.size
                  << " bytes, process " << t.name.pid << " no longer runs)\n";
    }
    const std::size_t kept = wc::findTemporaries(folder).size();
    if (kept > 0) {
        std::cout << kept << " temporary files kept: of another host or of a running process\n";
    }
    return 0;
}

}  // namespace

namespace {

int runCommandLine(int argc, char** argv) {
    wc::RunSettings settings;
    std::string dir = ".";
    std::string file;
    std::string method = "divisive";
    std::string optimization = "auto";
    bool plot = false;
    bool quiet = false;
    int jobs = 1;
    bool keepGoing = false;
    bool skipExisting = false;
    bool cleanStale = false;
    std::string shard;
    long optPasses = 0;
    bool check = false;
    std::string summaryFile;

    CLI::App app{
        "wcluster: groups the customer locations of telephone wirecenters into "
        "clusters of lines and estimates the cost per line.",
        "wcluster"};
    wc::prefixUsageErrors(app, "wcluster");
    app.set_version_flag("-V,--version", std::string("wcluster ") + WCLUSTER_VERSION);
    app.add_option("-C,--dir", dir, "working folder (default: the current folder)");
    // The window's code box takes at most 8 characters; a longer text would give a list
    // line whose code (the first 8 of its last 12 characters) is not the one typed. A
    // shorter one is taken, as the box takes it, and names a file the run reports missing.
    app.add_option("-f,--file", file,
                   "one wirecenter: the File option with CODE (8 characters) typed in; "
                   "without it, every file named in infiles.lst")
        ->check([](const std::string& code) {
            return code.size() <= 8
                       ? std::string()
                       : "a wirecenter code has 8 characters, not " + std::to_string(code.size());
        });
    app.add_option("--raster-size", settings.raster_size, "Raster Size (default 500)");
    app.add_option("--distance-limit", settings.distance_limit, "Distance Limit (default 18000)");
    app.add_option("--line-limit", settings.line_limit, "Line Limit (default 2000)");
    app.add_option("--line-fill", settings.line_limit_fill, "Line Fill % (default 50)");
    app.add_option("--block-divide-factor", settings.block_divide_factor,
                   "Block divide factor (default 36)");
    app.add_option("--max-pop-cells", settings.max_pop_cells, "Max pop cells (default 1000)");
    app.add_option("--opt-time", settings.Opt_time, "Minutes per wc (default 2.5)");
    app.add_option("--method", method, "clustering method (default divisive)")
        ->check(CLI::IsMember(
            std::vector<std::string>(wc::kMethodNames.begin(), wc::kMethodNames.end())));
    app.add_option("--optimization", optimization, "optimisation choice (default auto)")
        ->check(CLI::IsMember(std::vector<std::string>(wc::kOptimizationNames.begin(),
                                                       wc::kOptimizationNames.end())));
    app.add_flag("--plot", plot, "make plot: write the pictures as SVG files beside the results");
    app.add_flag("-q,--quiet", quiet, "no log lines on standard output");
    app.add_option("-j,--jobs", jobs,
                   "wirecenters processed at once (default 1; 0: one per processor this process may use); each "
                   "wirecenter's log also goes to CODE.log")
        ->check(wc::wholeNumber(0, std::numeric_limits<int>::max()));
    app.add_flag("--keep-going", keepGoing,
                 "record a wirecenter's run error and go on with the next; exit 1 at the end");
    app.add_flag("--clean-stale", cleanStale,
                 "remove the temporary files that runs of this host left behind when killed "
                 "(their process no longer exists), then end");
    app.add_flag("--skip-existing", skipExisting,
                 "pass over a wirecenter whose cluster file exists (resume a run)");
    app.add_option("--shard", shard,
                   "K/N: only the list lines whose position (from 1) is K modulo N");
    app.add_option("--opt-passes", optPasses,
                   "end the full optimisation after N passes instead of its time budget, so "
                   "results are the same on every machine")
        ->check(wc::wholeNumber(1, std::numeric_limits<long>::max()));

    std::string statusDir;
    // A subcommand's own options are set up only when a word of the command line is its
    // name (as a value of an option too, which only adds them): CLI11 takes thousands of
    // instructions to set up each option, and a run of wirecenters names no subcommand.
    const auto named = [argc, argv](std::string_view name) {
        for (int i = 1; i < argc; ++i) {
            if (name == argv[i]) return true;
        }
        return false;
    };
    CLI::App* status = app.add_subcommand(
        "status",
        "the state of the study in the folder: done, failed and missing "
        "wirecenters, colliding list lines, temporary files of killed runs; exit "
        "status 0 only when every wirecenter is done");
    if (named("status"))
        status->add_option("-C,--dir", statusDir, "the study folder (default: the current folder)");
    app.add_flag("--check", check,
                 "read and check the list, every location file and the settings' texts; "
                 "report every problem, write nothing; exit 1 when there is one");
    app.add_option("--summary", summaryFile,
                   "when the run ends, write the study table of its wirecenters to FILE");
    wc::cli::SummaryCommand summary;
    wc::cli::addSummaryCommand(app, summary, named("summary"));
    wc::cli::ExportCommand exporter;
    wc::cli::addExportCommand(app, exporter, named("export"));

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    }

    if (status->parsed()) {
        const std::string& where = status->count("--dir") ? statusDir : dir;
        std::error_code ec;
        const std::filesystem::path folder = std::filesystem::absolute(where, ec);
        if (ec || !std::filesystem::is_directory(folder)) {
            std::cerr << "wcluster: " << wc::printableText(where) << ": no such folder\n";
            return 2;
        }
        return wc::runStatusCommand(folder);
    }
    // "wcluster -C DIR summary" works as "wcluster summary -C DIR" does.
    if (*summary.command) {
        if (!summary.command->count("--dir")) summary.dir = dir;
        return wc::cli::runSummaryCommand(summary);
    }
    if (*exporter.command) {
        if (!exporter.command->count("--dir")) exporter.dir = dir;
        return wc::cli::runExportCommand(exporter);
    }

    if (app.count("--file")) {
        settings.use_indFile = true;
        settings.wc_code = file;
    }
    wc::chooseOptions(settings, method, optimization);  // both names checked by CLI11
    settings.make_plot = plot;

    std::error_code ec;
    std::filesystem::path folder = std::filesystem::absolute(dir, ec);
    if (ec || !std::filesystem::is_directory(folder)) {
        std::cerr << "wcluster: " << wc::printableText(dir) << ": no such folder\n";
        return 2;
    }

    if (cleanStale) return cleanStaleTemporaries(folder);
    if (check) return wc::cli::runCheck(settings, folder);
    wc::cli::warnAboutSettingTexts(settings, std::cerr);

    std::optional<std::filesystem::path> pictureFolder;
    if (plot) pictureFolder = folder;
    if (app.count("--opt-passes")) settings.optPasses = optPasses;

    // The wirecenters whose cluster file is written, for the report when a signal ends
    // the run. Set up before any other thread starts, and never destroyed: a signal may
    // come while the process ends.
    wc::DoneList& done = *new wc::DoneList;
    const bool batch = app.count("--jobs") || keepGoing || skipExisting || !shard.empty();
    // The progress line: on a terminal only, and never with -q.
    const bool showProgress = !quiet && isatty(STDERR_FILENO) != 0;
    // Batch workers and the progress line's ticker are threads of their own; a plain run
    // is one thread, and its handler needs none.
    const wc::EndingWay endingWay =
        batch || showProgress ? wc::EndingWay::WaitingThread : wc::EndingWay::OneThread;
    wc::handleEndingSignals(done, endingWay);
    if (endingWay == wc::EndingWay::OneThread) {
        // One thread runs the wirecenters one after another, so the heap never holds more
        // than the largest of them needs: memory freed is kept for the next stage and the
        // next wirecenter instead of going back to the system and being faulted in again,
        // and the heap grows in steps of a few mebibytes (address space only; a page is
        // taken when first touched). The peak is the same.
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        mallopt(M_TOP_PAD, 4 << 20);
    }
    // Once a signal has come, the signal's exit status wins over the run's own (a run can
    // end on a refused commit before the signal's thread has ended the process).
    const auto run = [&]() -> int {
        wc::TerminalProgress progress(showProgress);

        wc::BatchOptions options;
        if (!shard.empty()) {
            auto parsed = wc::parseShard(shard);
            if (!parsed) {
                std::cerr << "wcluster: --shard: expected K/N with 1 <= K <= N, not "
                          << wc::printableText(shard) << "\n";
                return 2;
            }
            options.shardIndex = parsed->first;
            options.shardCount = parsed->second;
        }

        // The wirecenters of this run, for its study table: read before the run, as the run
        // reads its list.
        std::vector<std::string> runLines;
        if (!summaryFile.empty()) {
            if (settings.use_indFile) {
                runLines.push_back(wc::listLineOfTypedCode(settings.wc_code));
            } else {
                try {
                    std::vector<std::string> listLines;
                    for (const wc::StudyEntry& entry : wc::readStudyFiles(folder).entries)
                        listLines.push_back(entry.listLine);
                    for (const wc::ListEntry& entry :
                         wc::shardOf(listLines, options.shardIndex, options.shardCount))
                        runLines.push_back(entry.line);
                } catch (const wc::RunError&) {
                    // The run itself reports the list it cannot read.
                }
            }
        }
        std::map<std::string, std::string> runErrors;
        // What is printed after the run's own lines is printed whole before a signal ends
        // the process (the sections' end does it).
        auto finish = [&](int status) {
            if (summaryFile.empty()) return status;
            const wc::EndingSection section;
            const int written = wc::cli::writeRunSummary(summaryFile, folder, runLines, runErrors,
                                                         method, optimization, settings);
            return status != 0 ? status : written;
        };

        if (batch) {
            options.jobs = jobs;
            options.keepGoing = keepGoing;
            options.skipExisting = skipExisting;
            options.quiet = quiet;
            options.onDone = [&](const std::string& code) { done.add(code); };
            auto makeView = [&](const std::string&) -> std::unique_ptr<wc::RunView> {
                return std::make_unique<wc::ConsoleView>(true, nullptr, pictureFolder);
            };
            wc::BatchProgressLine progressLine(progress);
            if (progress.active()) options.progress = &progressLine;
            try {
                wc::BatchResult result =
                    wc::runBatch(settings, folder, options, std::cout, std::cerr, makeView);
                // On a terminal the progress line gives way to the summary line. Elsewhere (a
                // scheduler's log), a run that resumes or goes on past failures still ends with
                // it: how many wirecenters were run, failed and passed over.
                progressLine.finish(result, skipExisting);
                if (!progress.active() && (keepGoing || skipExisting)) {
                    std::cerr << wc::BatchProgressLine::summaryText(result, skipExisting,
                                                                    progressLine.elapsedSeconds())
                              << "\n";
                }
                // The failed wirecenters' errors are in their logs; one without a log (a code
                // that names a folder) still shows as failed.
                for (const std::string& code : result.failed) {
                    runErrors[code] = "the run failed; its error is on standard error";
                    if (auto error = wc::logEndsInError(wc::resolveName(folder, code + ".log")))
                        runErrors[code] = *error;
                }
                return finish(result.failed.empty() ? 0 : 1);
            } catch (const wc::RunError& error) {
                progress.suspend();
                std::cout.flush();
                std::cerr << "wcluster: " << wc::printableText(error.what()) << "\n";
                return 1;
            } catch (const std::exception& error) {
                // Outside any wirecenter (the list itself); a wirecenter's own failure is a
                // run error naming it and its stage.
                progress.suspend();
                std::cout.flush();
                std::cerr << "wcluster: " << outsideAnyWirecenter(error) << "\n";
                return 1;
            }
        }
        TrackingView view(quiet, progress.active() ? &progress : nullptr, pictureFolder, done);
        try {
            wc::runJob(settings, folder, view);
        } catch (const wc::RunError& error) {
            const wc::EndingSection section;
            progress.suspend();
            std::fflush(stdout);
            std::cerr << "wcluster: " << wc::printableText(error.what()) << "\n";
            if (!error.wirecenter().empty()) runErrors[error.wirecenter()] = error.what();
            return finish(1);
        } catch (const std::exception& error) {
            const wc::EndingSection section;
            progress.suspend();
            std::fflush(stdout);
            std::cerr << "wcluster: " << outsideAnyWirecenter(error) << "\n";
            return finish(1);
        }
        // The last status block goes with the run.
        progress.suspend();
        return finish(0);
    };
    const int runStatus = run();
    if (endingWay == wc::EndingWay::OneThread) {
        // The run is over: a signal from now on finds the process ending of itself.
        wc::blockEndingSignals();
        return runStatus;
    }
    return wc::statusUnlessEnding(runStatus);
}

}  // namespace

int main(int argc, char** argv) {
    // Blocks of a mebibyte and more (the record tables of large wirecenters) come straight
    // from the system and go back to it when freed. Left to itself, the C library raises
    // that bound after the first such block is freed, and every worker of a batch then
    // keeps the largest wirecenter it has met in its own heap: a national list on fifteen
    // workers peaked 30 % higher (about 95 MiB against 73), for the same CPU time.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // Memory can run out before a run's own error handling is set up (reading the command
    // line, starting the view): the program still ends with a message, never "terminate".
    try {
        return runCommandLine(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("wcluster: out of memory\n", stderr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "wcluster: %s\n", error.what());
    }
    return 1;
}
