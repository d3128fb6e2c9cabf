/*
 * Turns foot positions into location records and builds a run whose clusters the test dictates.
 * Records from feetLine must go through feetFileText, because both use the same centre and a
 * different one would shift each position. The caller writes that text into the run's folder, and
 * rasteriseAndCluster then rasterises it and derives the cluster table from the cells.
 */
#include "support/output_support.h"

#include <cstdio>

#include "raster/raster_stage.h"
#include "run/cluster_table.h"
#include "run/raster_grid.h"

namespace wctest {

namespace {
constexpr double kCenX = -100, kCenY = 40;
}

LocationLine feetLine(int x, int y, int lines) {
    const wc::Projection projection = wc::makeProjection(kCenX, kCenY);
    LocationLine line;
    // The inverse of the projection, with 17 digits so that it projects back exactly.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", kCenX + x * 360.0 / projection.lonFeet);
    line.Lon = buf;
    std::snprintf(buf, sizeof buf, "%.17g", kCenY + y * 360.0 / wc::kFeetPer360Lat);
    line.Lat = buf;
    line.HH = std::to_string(lines);
    return line;
}

std::string feetFileText(const std::string& code, const std::vector<LocationLine>& records) {
    return locationFileText(code, kCenX, kCenY, records);
}

void rasteriseAndCluster(wc::WirecenterRun& run, const wc::RunSettings& settings,
                         const std::vector<int>& clusterOfCell) {
    wc::buildRaster(run, settings);
    int count = 0;
    for (int g = 1; g <= run.cells.size(); ++g) {
        // Entry 0 belongs to cell 1. A list shorter than the cell table makes at() throw, while
        // surplus entries are ignored.
        run.cells[g].cluster = clusterOfCell.at(static_cast<std::size_t>(g - 1));
        count = std::max(count, run.cells[g].cluster);
    }
    // The highest number given sets the table size, so cells numbered 1, 1, 3 produce three
    // clusters, the second without cells.
    run.clusters = wc::ClusterTable(count);
    for (int k = 1; k <= count; ++k) {
        wc::LineSums sums;
        int16_t cells = 0;
        for (const wc::RasterCell& cell : run.cells) {
            if (cell.cluster == k) {
                sums.add(cell);
                ++cells;
            }
        }
        const wc::Centre centre = wc::lineWeightedCentre(sums);
        run.clusters[k].x = centre.x;
        run.clusters[k].y = centre.y;
        run.clusters[k].lines = static_cast<int32_t>(sums.lines);
        run.clusters[k].cellCount = cells;
    }
}

}  // namespace wctest
