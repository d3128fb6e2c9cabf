/*
 * Of the plot moments defined here, only the start acts, clearing the view's plot; the rest leave
 * it untouched.
 */
#include "plot/plot_moments.h"

#include "app/wirecenter_run.h"

namespace wc {

void plotStartWirecenter(WirecenterRun& run) { run.view.plotClear(); }
void plotPopulatedCells(WirecenterRun&) {}
void plotCellsAndLines(WirecenterRun&) {}
void plotAfterFirstDivide(WirecenterRun&, const RunSettings&) {}
void plotAssignmentLines(WirecenterRun&, int32_t, int32_t) {}
void plotFinalSummary(WirecenterRun&) {}

}  // namespace wc
