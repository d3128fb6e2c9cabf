// The moments at which a run draws on the plot window, and the drawings they share.
#include "run/plot_moments.h"

#include <optional>

#include "common/numbers.h"
#include "common/text_line.h"
#include "run/plot_geometry.h"
#include "run/run_settings.h"
#include "run/wirecenter_run.h"

namespace wc {

namespace {

constexpr double kDiscRadius = 100;  // feet
constexpr Rgb kFromColour{0, 0, 255};
constexpr Rgb kToColour{0, 255, 0};

void drawDisc(WirecenterRun& run, const RasterCell& cell) {
    PlotPoint p = plotPoint(run.plot, cell.x, cell.y);
    run.plotView.plotDisc(p.x, p.y, kDiscRadius);
}

void drawLine(WirecenterRun& run, const RasterCell& cell, std::optional<Rgb> colour) {
    const Cluster& cluster = run.clusters[cell.cluster];
    PlotPoint from = plotPoint(run.plot, cell.x, cell.y);
    PlotPoint to = plotPoint(run.plot, cluster.x, cluster.y);
    run.plotView.plotLine(from.x, from.y, to.x, to.y, colour);
}

// Each cell's disc and then, when it belongs to a cluster, its line in the foreground
// colour: the pictures of the clustering passes, the first divide and the summary.
void drawCellsAndLines(WirecenterRun& run) {
    for (const RasterCell& cell : run.cells) {
        drawDisc(run, cell);
        if (cell.cluster != 0) drawLine(run, cell, std::nullopt);
    }
}

// Persistent drawing on, shown, cleared, text at the top-left corner of the scale: the
// start of both pictures that carry text.
void startTextPicture(WirecenterRun& run) {
    run.plotView.plotSetPersistent(true);
    run.plotView.plotShow();
    run.plotView.plotClear();
    run.plotView.plotSetTextPosition(run.plot.left, run.plot.top);
}

}  // namespace

void drawCellDiscs(WirecenterRun& run) {
    for (const RasterCell& cell : run.cells) drawDisc(run, cell);
}

void drawAssignmentLines(WirecenterRun& run, int32_t from, int32_t to) {
    for (const RasterCell& cell : run.cells) {
        if (cell.cluster == 0) continue;
        std::optional<Rgb> colour;
        if (from != 0 && cell.cluster == from) {
            colour = kFromColour;
        } else if (to != 0 && cell.cluster == to) {
            colour = kToColour;
        }
        drawLine(run, cell, colour);
    }
}

void plotStartWirecenter(WirecenterRun& run) { run.plotView.plotClear(); }

void plotPopulatedCells(WirecenterRun& run) {
    run.plot = plotGeometry(run.grid);
    PlotView& view = run.plotView;
    view.plotClear();
    view.plotSetScale(run.plot.left, run.plot.top, run.plot.right(), run.plot.bottom());
    view.plotSetPersistent(true);
    drawCellDiscs(run);
    view.plotSetPersistent(false);
    view.plotShow();
}

void plotCellsAndLines(WirecenterRun& run) {
    run.plotView.plotClear();
    drawCellsAndLines(run);
}

void plotAfterFirstDivide(WirecenterRun& run, const RunSettings& settings) {
    PlotView& view = run.plotView;
    startTextPicture(run);
    view.plotPrintLine(run.code + ": After 1st Divide");
    view.plotPrintLine(textLine("Raster Length: ", run.grid.rasterLength, ", Line Fill %: ",
                                run.lineFillFraction));
    view.plotPrintLine(
        textLine("Clusters: ", run.clusterCount(), ", Before Noise: ", run.beginningNoise));
    drawCellsAndLines(run);

    view.plotFirstDivideComplete();
    if (settings.use_indFile && run.view.askPrintPlot()) view.plotPrint();

    // Persistent drawing is still on, so this clear empties both layers; the discs become
    // the background the reassignment passes draw their lines on.
    view.plotClear();
    drawCellDiscs(run);
    view.plotSetPersistent(false);
}

void plotAssignmentLines(WirecenterRun& run, int32_t from, int32_t to) {
    run.plotView.plotClear();
    drawAssignmentLines(run, from, to);
}

void plotFinalSummary(WirecenterRun& run) {
    PlotView& view = run.plotView;
    startTextPicture(run);
    const double minutes = fixed4((run.clock() - run.startTime) / 60);
    view.plotPrintLine(textLine(run.code,
                                run.fullOptimizationChosen ? ": Full Optimization"
                                                           : ": Simple Reassignment",
                                ",  Elapsed Time: ", minutes));
    view.plotPrintLine(textLine("Final Clusters: ", run.clusterCount(), ", Number of Lines: ",
                                run.totalLines, ", Cost per Line: ", run.costPerLine));
    if (run.beginningNoise > 0) {
        const double change = noisePercentChange(run.beginningNoise, run.currentNoise);
        view.plotPrintLine(textLine("Before Noise: ", run.beginningNoise, ", After Noise: ",
                                    run.currentNoise, ", Percent Change: ", change));
    }
    drawCellsAndLines(run);
    // Persistent drawing stays on: the summary is what Print prints until the next
    // wirecenter clears it.
}

}  // namespace wc
