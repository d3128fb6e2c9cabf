// The run driver: the wirecenter list, the start of each wirecenter and the fixed order of
// the stages, from the format check to the cluster file.
#include "app/run_driver.h"

#include <cctype>
#include <new>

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

std::string codeFromListLine(std::string_view listLine) {
    std::string_view tail = listLine.size() > 12 ? listLine.substr(listLine.size() - 12) : listLine;
    return upperCase(std::string(tail.substr(0, 8)));
}

void checkCode(const std::string& code, std::string_view listLine) {
    // The code becomes part of the names of files the run writes ("CODE.in", "CODE.clu");
    // a "/" in it would lead them out of the working folder.
    if (code.find('/') != std::string::npos || code.find('\0') != std::string::npos) {
        throw RunError(ErrorKind::BadName,
                       "the list line \"" + std::string(listLine) + "\" gives the code \"" +
                           code + "\", which names a folder; the code must be a plain name");
    }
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

bool fileIsLocationFormat(const WirecenterRun& run) {
    LineReader reader(resolveName(run.folder, run.listLine));
    std::string first;
    reader.next(first);
    return isLocationFormat(first);
}

}  // namespace

void reportInitialClusters(PanelView& view, int32_t clusterCount, int64_t totalNoise) {
    view.logLine(textLine("Initial clusters: ", clusterCount));
    view.logLine(textLine("Beginning noise: ", totalNoise));
}

void writeResults(WirecenterRun& run, const RunSettings& settings) {
    computeSubCentres(run.clusters, run.cells);
    // The cluster of every customer location is found through its raster cell.
    const RasterOrderTable raster = spreadCellsToRaster(run.cells, run.grid);
    takeOverAttributes(run.clusters, raster, run.locationFile(), run.projection);
    writeClusterFile(run, settings, raster);
}

void processWirecenter(WirecenterRun& run, const RunSettings& settings) {
    run.stage = "format check";
    if (!fileIsLocationFormat(run)) {
        run.stage = "old-format conversion";
        convertOldFormat(run, settings);
    }

    run.stage = "raster";
    buildRaster(run, settings);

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

void runWirecenter(WirecenterRun& run, const std::string& listLine, const RunSettings& settings) {
    const std::string code = codeFromListLine(listLine);
    try {
        startWirecenter(run, listLine);
        processWirecenter(run, settings);
    } catch (const RunError& error) {
        throw inOldFile(run, error).withWirecenter(code);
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
    const std::filesystem::path tmpList = resolveName(folder, "tmp.lst");
    if (settings.use_indFile) {
        AtomicFileWriter writer(tmpList);
        writer.writeLine(upperCase(settings.wc_code + ".in"));
        writer.commit();
    } else {
        copyFile(resolveName(folder, "infiles.lst"), tmpList);
        view.showCode("");
    }

    float lineFillFraction = 0;  // carried from wirecenter to wirecenter
    {
        LineReader list(tmpList);
        std::string listLine;
        while (list.next(listLine)) {
            WirecenterRun run(view, plotView, folder, clock);
            run.lineFillFraction = lineFillFraction;
            runWirecenter(run, listLine, settings);
            lineFillFraction = run.lineFillFraction;
            view.wirecenterFinished(run.code);
        }
    }
    removeFile(tmpList);
    view.logLine("Done!");
}

void runJob(const RunSettings& settings, const std::filesystem::path& folder, RunView& view,
            const Clock& clock) {
    runJob(settings, folder, view, view, clock);
}

}  // namespace wc
