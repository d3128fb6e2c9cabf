// The cluster file "CODE.clu": the summary, one line per cluster and one line per customer
// location. It only writes: the sub-centres, the cells laid over the raster and the
// attributes are the run driver's steps before it.
#pragma once

#include <cstdint>
#include <vector>

namespace wc {

struct WirecenterRun;
struct RunSettings;
class RasterOrderTable;

// `raster` is the cell table laid over the full raster (spreadCellsToRaster); it gives the
// cluster of every customer location.
void writeClusterFile(WirecenterRun& run, const RunSettings& settings,
                      const RasterOrderTable& raster);
// The same with the cluster of each location found already (clusterOfEachLocation).
void writeClusterFile(WirecenterRun& run, const RunSettings& settings,
                      const std::vector<int32_t>& locationClusters);

}  // namespace wc
