// Generated inputs for the optimisation stages: a cell table laid on a raster, clustered
// by square blocks of raster cells (optionally settled by a few nearest-centre rounds),
// with the cluster table, noise and current noise as the reassignment passes hand them on.
#pragma once

#include <cstdint>
#include <random>

#include "run/wirecenter_run.h"

namespace wctest {

struct OptimizationInputShape {
    int32_t columns = 10, rows = 10;  // raster size in cells
    int32_t rasterLength = 100;       // feet between neighbouring cell centres
    double populated = 0.6;           // chance that a raster cell holds lines
    int32_t maxLines = 20;            // lines of a cell, 1 to maxLines
    bool townCentre = false;          // denser and heavier near the middle
    int32_t blockCells = 3;           // clusters start as blocks of blockCells^2 raster cells
    int32_t nearestRounds = 0;        // rounds of nearest-centre assignment and recentring
    int32_t centreJitter = 0;         // centres moved off their cells' mean by up to this
    int32_t effectiveDistanceLimit = 1000000;
    int32_t lineLimit = 1000000;
};

// Fills run.cells, run.clusters, run.effectiveDistanceLimit, run.lineLimit and the noise.
// Every cluster keeps at least one cell; at least one cell is populated.
void makeOptimizationInput(wc::WirecenterRun& run, const OptimizationInputShape& shape,
                           std::mt19937& rng);

// Clusters the cells already in run.cells by square blocks of `blockFeet` feet (the
// smallest grid position anchoring them), then `nearestRounds` rounds of nearest-centre
// assignment; sets the cluster table and the noise. Returns the number of clusters.
int32_t clusterByBlocks(wc::WirecenterRun& run, int64_t blockFeet, int32_t nearestRounds);

// A random shape for comparison tests: small and tie-prone (regular grids, few lines),
// with or without line-limit and distance-limit pressure.
OptimizationInputShape randomSmallShape(std::mt19937& rng);

}  // namespace wctest
