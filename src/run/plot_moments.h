// The moments at which a run draws on the plot window. Each is called by its stage only
// when make plot is ticked (the clearing at the start of a wirecenter always). They draw
// through the run's view; the view keeps the picture (a PlotModel, a recording).
#pragma once

#include <cstdint>

namespace wc {

struct WirecenterRun;
struct RunSettings;

// 1: start of a wirecenter.
void plotStartWirecenter(WirecenterRun& run);
// 2: end of the raster stage: geometry, scale and the persistent discs.
void plotPopulatedCells(WirecenterRun& run);
// 3 and 4: after a pass of the agglomerative or nearest-neighbour method.
void plotCellsAndLines(WirecenterRun& run);
// 5: after the initial clusters, with the "Print Plot?" question in single-file mode.
void plotAfterFirstDivide(WirecenterRun& run, const RunSettings& settings);
// 6, 7 and 8: the assignment lines; from and to colour the clusters of a move (0 for none).
void plotAssignmentLines(WirecenterRun& run, int32_t from = 0, int32_t to = 0);
// 9: the final summary.
void plotFinalSummary(WirecenterRun& run);

// The drawings the moments share, in the scale set at moment 2.
// A disc of radius 100 feet around every populated cell, in cell order.
void drawCellDiscs(WirecenterRun& run);
// For every cell with a cluster, the line to its cluster's centre: blue for cells of
// cluster `from`, green for cells of cluster `to`, the foreground colour otherwise.
void drawAssignmentLines(WirecenterRun& run, int32_t from = 0, int32_t to = 0);

}  // namespace wc
