// The nearest-neighbour method: single-linkage merging through the closest pairs of cells
// under its own fixed radius, line cap and distance cap.
#pragma once

namespace wc {

struct WirecenterRun;
struct RunSettings;

inline constexpr int kNeighborSearchRadius = 10560;
inline constexpr int kNeighborLineCap = 1800;
inline constexpr int kNeighborDistanceCap = 18000;

void runNearestNeighborMethod(WirecenterRun& run, const RunSettings& settings);

}  // namespace wc
