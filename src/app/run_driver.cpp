// The run driver: the wirecenter list, the start of each wirecenter and the fixed order of
// the stages, from the format check to the cluster file.
#include "app/run_driver.h"

#include <cctype>
#include <new>
#include <optional>

#include "cluster/agglomerative.h"
#include "cluster/divisive.h"
#include "cluster/nearest_neighbor.h"
#include "common/files.h"
#include "common/run_error.h"
#include "common/text_line.h"
#include "input/location_file.h"
#include "input/old_format.h"
#include "optimize/full_optimization.h"
#include "optimize/reassignment.h"
#include "optimize/second_reassignment.h"
#include "output/cluster_file.h"
#include "output/cost.h"
#include "output/subcentres.h"
#include "raster/raster_stage.h"
#include "run/cluster_table.h"
#include "run/plot_moments.h"
#include "run/wirecenter_run.h"

namespace wc {

namespace {

std::string upperCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::string listLineOfTypedCode(const std::string& code) { return upperCase(code + ".in"); }

std::string codeFromListLine(std::string_view listLine) {
    std::string_view tail = listLine.size() > 12 ? listLine.substr(listLine.size() - 12) : listLine;
    return upperCase(std::string(tail.substr(0, 8)));
}

void checkCode(const std::string& code, std::string_view listLine) {
    // The code becomes part of the names of files the run writes ("CODE.in", "CODE.clu");
    // a "/" in it would lead them out of the working folder.
    if (code.find('/') != std::string::npos || code.find('\0') != std::string::npos) {
        throw RunError(ErrorKind::BadName,
                       "the list line " + quotedText(listLine) + " gives the code " +
                           quotedText(code) + ", which names a folder; the code must be a plain name");
    }
}

namespace {

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && upperCase(std::string(a)) == upperCase(std::string(b));
}

}  // namespace

RunError listLineError(const RunError& error, const std::string& listLine,
                       const std::string& listName, long position) {
    const std::string code = codeFromListLine(listLine);
    RunError reported = error;
    bool aboutLine = false;
    if (listLine.find_first_not_of(" \t") == std::string::npos) {
        // No file to name: the line itself is the fault.
        reported = RunError(ErrorKind::BadName, listLine.empty() ? "empty line" : "blank line");
        aboutLine = true;
    } else {
        const std::string lineFile = std::filesystem::path(listLine).filename().string();
        const bool usualForm =
            sameName(listLine, code + ".in") || sameName(listLine, code + ".in1");
        if (error.kind() == ErrorKind::FileNotFound && !usualForm &&
            sameName(error.file(), code + ".in")) {
            // The code rule (the first 8 of the last 12 characters) gave a name the planner
            // did not mean; the rule stays, the message says what it did.
            reported = RunError(error.kind(),
                                error.message() + "; a wirecenter code has 8 characters: the list line " +
                                    quotedText(listLine) + " gives the code " + quotedText(code) +
                                    " and the file " + quotedText(code + ".in"),
                                error.file(), error.line());
            aboutLine = true;
        } else if (error.kind() == ErrorKind::BadName && error.file().empty()) {
            aboutLine = true;  // the code refused
        } else if (error.line() == 0 && sameName(error.file(), lineFile)) {
            aboutLine = true;  // the file the line names cannot be opened
        }
        reported = reported.withWirecenter(code);
    }
    if (aboutLine && !listName.empty()) return reported.withListLine(listName, position);
    return reported;
}

void startWirecenter(WirecenterRun& run, const std::string& listLine) {
    run.listLine = listLine;
    run.code = codeFromListLine(listLine);
    run.view.showCode(run.code);
    run.view.wirecenterStarted(run.code);
    checkCode(run.code, listLine);
    run.random.reseed();
    run.view.clearPanels();
    plotStartWirecenter(run);
    run.startTime = run.clock();
    run.optimizeSeconds = 0;
    run.fullOptimizationChosen = false;
}

namespace {

// The format word stands at the start of the first line. The file is read through a line
// reader, which also bounds the line's length (a line too long is an error here, before
// anything is written), and is kept open past its first line: the raster stage reads the
// rest through it when the code's location file is the same file.
bool fileIsLocationFormat(const WirecenterRun& run, std::optional<LineReader>& listed) {
    listed.emplace(run.resolve(run.listLine));
    std::string_view first;
    listed->next(first);
    return isLocationFormat(first);
}

}  // namespace

void reportInitialClusters(PanelView& view, int32_t clusterCount, int64_t totalNoise) {
    view.logLine(textLine("Initial clusters: ", clusterCount));
    view.logLine(textLine("Beginning noise: ", totalNoise));
}

void writeResults(WirecenterRun& run, const RunSettings& settings) {
    computeSubCentres(run.clusters, run.cells);
    // The cluster of every customer location is found through its raster cell: the one
    // the raster stage placed it in while its cells are the run's, else by its position.
    // Each location is placed once, for the attributes and the location section.
    const LocationTable& table = locationTableOf(run);
    if (run.recordCellsHold(table.size())) {
        writeClusterFile(run, settings,
                         placeLocationsTakingOverAttributes(run.clusters, run.cells,
                                                            run.recordCells.cellOf, table));
        return;
    }
    const std::vector<int32_t> locationClusters = clusterOfEachLocation(
        spreadCellsToRaster(run.cells, run.grid), table, run.clusterCount());
    takeOverAttributes(run.clusters, table, locationClusters);
    writeClusterFile(run, settings, locationClusters);
}

void processWirecenter(WirecenterRun& run, const RunSettings& settings) {
    run.stage = "format check";
    std::optional<LineReader> listed;
    if (!fileIsLocationFormat(run, listed)) {
        listed.reset();
        run.stage = "old-format conversion";
        convertOldFormat(run, settings);
    }

    run.stage = "raster";
    buildRaster(run, settings, listed ? &*listed : nullptr);
    listed.reset();

    run.stage = "clustering";
    if (settings.use_aglomerative) {
        runAgglomerativeMethod(run, settings);
    } else if (settings.use_nearestneighbor) {
        runNearestNeighborMethod(run, settings);
    } else if (settings.use_divisive) {
        runDivisiveMethod(run, settings);
    }

    run.beginningNoise = computeNoise(run.cells, run.clusters);
    run.currentNoise = run.beginningNoise;
    reportInitialClusters(run.view, run.clusterCount(), run.beginningNoise);
    if (settings.make_plot) plotAfterFirstDivide(run, settings);

    run.stage = "reassignment";
    runReassignmentPasses(run, settings, RecentringRule::First,
                          "Noise after first reassignment: ");
    run.fullOptimizationChosen = selectFullOptimization(run, settings);
    run.stage = "full optimisation";
    if (run.fullOptimizationChosen) runFullOptimization(run, settings);
    run.stage = "second reassignment";
    runSecondReassignment(run, settings);
    countClustersAboveLineLimit(run);

    run.stage = "cost";
    computeTotals(run);
    if (settings.make_plot) plotFinalSummary(run);

    // The pictures before the cluster file: the cluster file is the mark of a complete
    // wirecenter, so nothing of it may be written after it.
    run.stage = "pictures";
    run.plotView.plotWirecenterComplete(run.code);

    run.stage = "cluster file";
    writeResults(run, settings);

    run.cells.clear();
    run.clusters.clear();
}

namespace {

// An error in a record of a location file that the old-format conversion made names the
// old file and the line the record came from: that is the line a planner can mend.
RunError inOldFile(const WirecenterRun& run, const RunError& error) {
    constexpr long kFirstRecordLine = 5;
    if (run.convertedLines.empty() || error.line() < kFirstRecordLine ||
        error.file() != run.locationFile().filename().string())
        return error;
    const auto record = static_cast<std::size_t>(error.line() - kFirstRecordLine);
    if (record >= run.convertedLines.size()) return error;
    return RunError(error.kind(),
                    error.message() + " (a block of the old-format file, converted into line " +
                        std::to_string(error.line()) + " of " + error.file() + ")",
                    run.convertedFrom, run.convertedLines[record]);
}

}  // namespace

void runWirecenter(WirecenterRun& run, const std::string& listLine, const RunSettings& settings,
                   const std::string& listName, long position) {
    const std::string code = codeFromListLine(listLine);
    try {
        startWirecenter(run, listLine);
        processWirecenter(run, settings);
    } catch (const RunError& error) {
        throw listLineError(inOldFile(run, error), listLine, listName, position);
    } catch (const std::bad_alloc&) {
        // The failed request is unwound by now, so there is memory for the message.
        throw RunError(ErrorKind::OutOfMemory,
                       std::string("the ") + run.stage + " stage ran out of memory")
            .withWirecenter(code);
    } catch (const std::exception& e) {
        throw RunError(ErrorKind::Internal, std::string("in the ") + run.stage + " stage: " +
                                                quotedText(e.what()))
            .withWirecenter(code);
    }
}

void runJob(const RunSettings& settings, const std::filesystem::path& folder, PanelView& view,
            PlotView& plotView, const Clock& clock) {
    // The folder is listed once for the whole run.
    const auto files = std::make_shared<FolderIndex>(folder);
    const std::filesystem::path tmpList = files->resolve("tmp.lst");
    // The working list is read back at once and deleted at the end of the run. The one line
    // of a typed code is known already: it is read back only when it holds a line end of
    // its own, which splits it as the reader splits it.
    std::optional<std::string> typedLine;
    if (settings.use_indFile) {
        AtomicFileWriter writer(tmpList, Keeping::Scratch);
        std::string line = listLineOfTypedCode(settings.wc_code);
        writer.writeLine(line);
        writer.commit();
        if (line.find_first_of("\r\n") == std::string::npos) typedLine = std::move(line);
    } else {
        copyFile(files->resolve("infiles.lst"), tmpList, Keeping::Scratch);
        view.showCode("");
    }
    files->added(tmpList);

    float lineFillFraction = 0;  // carried from wirecenter to wirecenter
    const std::string listName = settings.use_indFile ? "" : "infiles.lst";
    long position = 0;
    auto runLine = [&](const std::string& listLine) {
        ++position;
        WirecenterRun run(view, plotView, folder, clock);
        run.files = files;
        run.lineFillFraction = lineFillFraction;
        runWirecenter(run, listLine, settings, listName, position);
        lineFillFraction = run.lineFillFraction;
        view.wirecenterFinished(run.code);
    };
    if (typedLine) {
        runLine(*typedLine);
    } else {
        LineReader list(tmpList);
        std::string listLine;
        while (list.next(listLine)) runLine(listLine);
    }
    removeFile(tmpList);
    files->removed(tmpList);
    view.logLine("Done!");
}

void runJob(const RunSettings& settings, const std::filesystem::path& folder, RunView& view,
            const Clock& clock) {
    runJob(settings, folder, view, view, clock);
}

}  // namespace wc
