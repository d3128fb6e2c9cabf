// The cluster table and the rules every clustering and optimisation stage shares: the one
// distance, the line-weighted centre, the noise and the compaction of emptied clusters.
// A cluster does not list its cells; a cell names its cluster in its `cluster` field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/geometry.h"
#include "common/numbers.h"
#include "common/table.h"
#include "run/raster_grid.h"

namespace wc {

struct Cluster {
    int32_t x = 0, y = 0;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int32_t lines = 0;
    // The record's field is 32 bits wide in the file layout; it is held in 64 so that a
    // single very large cluster stays exact instead of overflowing.
    int64_t noise = 0;
    int16_t cellCount = 0;
    std::string attributes;
    bool operator==(const Cluster&) const = default;
};

using ClusterTable = Table1<Cluster>;

// The distance between a cell and a point of the raster (a cluster centre, another cell).
// Both lie within the raster's bounds, whose extent fits 32 bits many times over.
inline int32_t rectilinearDistance(const RasterCell& cell, int32_t x, int32_t y) {
    return static_cast<int32_t>(rectilinearDistance(cell.x, cell.y, x, y));
}

struct Centre {
    int32_t x = 0, y = 0;
    bool operator==(const Centre&) const = default;
};

// Exact line-weighted sums of a set of cells; the centre divides them in double precision
// and rounds to whole feet, halves to even.
struct LineSums {
    int64_t lines = 0;
    int64_t xLines = 0;
    int64_t yLines = 0;
    void add(const RasterCell& cell) {
        lines += cell.lines;
        xLines += static_cast<int64_t>(cell.x) * cell.lines;
        yLines += static_cast<int64_t>(cell.y) * cell.lines;
    }
    // The sums of two disjoint sets of cells together.
    void add(const LineSums& other) {
        lines += other.lines;
        xLines += other.xLines;
        yLines += other.yLines;
    }
    void remove(const RasterCell& cell) {
        lines -= cell.lines;
        xLines -= static_cast<int64_t>(cell.x) * cell.lines;
        yLines -= static_cast<int64_t>(cell.y) * cell.lines;
    }
};

// Inline: the clustering and the passes form a centre for nearly every cell they move.
inline Centre lineWeightedCentre(const LineSums& sums) {
    const double lines = static_cast<double>(sums.lines);
    return Centre{roundTo<int32_t>(static_cast<double>(sums.xLines) / lines),
                  roundTo<int32_t>(static_cast<double>(sums.yLines) / lines)};
}

// The centre of the cells that name `cluster`.
Centre lineWeightedCentre(const CellTable& cells, int32_t cluster);

// Every cluster's cells in cell order, gathered by one counting sort of the cell table:
// cluster k's cells are order[first[k]] to order[first[k + 1] - 1]. The cells' cluster
// numbers must lie in 0 to `count` (0: a cell counted in no cluster).
struct CellsByCluster {
    std::vector<int32_t> first;
    std::vector<int32_t> order;

    std::vector<int32_t>::const_iterator begin(int32_t k) const {
        return order.begin() + first[static_cast<std::size_t>(k)];
    }
    std::vector<int32_t>::const_iterator end(int32_t k) const {
        return order.begin() + first[static_cast<std::size_t>(k) + 1];
    }
};
CellsByCluster cellsByCluster(const CellTable& cells, int32_t count);

// Sets every cluster's noise from the cells and returns the total (64-bit).
int64_t computeNoise(const CellTable& cells, ClusterTable& clusters);

// Drops clusters whose lines are 0, moving the rest down and relabelling their cells;
// returns the new number of clusters (the table is cut to it).
int32_t compactClusters(CellTable& cells, ClusterTable& clusters);

// The fall of the noise from `before` to `after` in percent, as the cluster file's summary,
// the final plot and the full optimisation's status show it; `before` must be positive.
double noisePercentChange(int64_t before, int64_t after);

}  // namespace wc
