// The totals of a wirecenter and the cost per line from the fixed regression.
#pragma once

#include <cstdint>

namespace wc {

struct WirecenterRun;

// The estimated total cost for a number of clusters, lines and total line distance.
double estimateCost(int64_t clusters, int64_t totalLines, int64_t totalLineDistance);

// Total lines, total line distance, estimated cost and cost per line of the run.
void computeTotals(WirecenterRun& run);

}  // namespace wc
