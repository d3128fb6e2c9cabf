// The second reassignment and the count of clusters left above the line limit.
#pragma once

#include <cstdint>

namespace wc {

struct WirecenterRun;
struct RunSettings;

void runSecondReassignment(WirecenterRun& run, const RunSettings& settings);

// Counts the clusters whose lines are above the line limit and logs the count.
int32_t countClustersAboveLineLimit(WirecenterRun& run);

}  // namespace wc
