/*
 * Prepares wc::WirecenterRun tables as input for optimization, either from cells already in the
 * run or from a random shape. Both ways put the cells into square blocks with one cluster per
 * occupied block, then recount, recentre, and optionally move cells to nearer centres for a few
 * rounds. Cluster numbers start at 1, and each cell stores the number of its cluster. The noise is
 * computed last, because it must belong to the final assignment and centres, and is stored as both
 * the beginning and the current value.
 */
#include "support/optimization_input.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "run/cluster_table.h"

namespace wctest {

namespace {

int32_t uniform(std::mt19937& rng, int32_t low, int32_t high) {
    return std::uniform_int_distribution<int32_t>(low, high)(rng);
}

// Recounts lines and cells of every cluster and drops the empty ones.
void settleTable(wc::WirecenterRun& run) {
    // Starting from zero lets this run again after every reassignment. Each cell must already
    // carry the number of an existing cluster.
    for (wc::Cluster& c : run.clusters) {
        c.lines = 0;
        c.cellCount = 0;
    }
    for (const wc::RasterCell& cell : run.cells) {
        wc::Cluster& c = run.clusters[cell.cluster];
        c.lines += cell.lines;
        ++c.cellCount;
    }
    wc::compactClusters(run.cells, run.clusters);
}

// Follows settleTable at each call, so that the numbers walked here are those left after empty
// clusters are dropped.
void recentre(wc::WirecenterRun& run) {
    for (int32_t l = 1; l <= run.clusterCount(); ++l) {
        wc::Centre c = wc::lineWeightedCentre(run.cells, l);
        run.clusters[l].x = c.x;
        run.clusters[l].y = c.y;
    }
}

// Moves cells to their nearest centre, round by round. The centres stay put during a sweep and are
// renewed only after it, so the order of the cells doesn't affect where they go.
void nearestRounds(wc::WirecenterRun& run, int32_t rounds) {
    for (int32_t round = 0; round < rounds; ++round) {
        for (wc::RasterCell& cell : run.cells) {
            // The search starts from the cell's own cluster and needs a strictly smaller distance,
            // so a tie leaves the cell where it is. Among other clusters at the same smallest
            // distance the lowest number wins.
            int32_t best = cell.cluster;
            int32_t bestDistance =
                wc::rectilinearDistance(cell, run.clusters[best].x, run.clusters[best].y);
            for (int32_t l = 1; l <= run.clusterCount(); ++l) {
                int32_t d = wc::rectilinearDistance(cell, run.clusters[l].x, run.clusters[l].y);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = l;
                }
            }
            cell.cluster = best;
        }
        settleTable(run);
        recentre(run);
    }
}

}  // namespace

// Replaces the run's clusters but keeps its cells, and returns the number of clusters left after
// the rounds. blockFeet must be above 0, as it divides.
int32_t clusterByBlocks(wc::WirecenterRun& run, int64_t blockFeet, int32_t rounds) {
    int64_t minX = 0, minY = 0;
    bool first = true;
    for (const wc::RasterCell& cell : run.cells) {
        if (first || cell.x < minX) minX = cell.x;
        if (first || cell.y < minY) minY = cell.y;
        first = false;
    }
    std::vector<std::pair<int64_t, int64_t>> blocks;  // block of every cluster, in order
    run.clusters.clear();
    for (wc::RasterCell& cell : run.cells) {
        // Measured from the smallest x and y, the quotients are never negative. Without that,
        // division toward zero would put -500 and 500 into the same 1000-foot block. The 64-bit
        // minimum also keeps the difference from overflowing.
        std::pair<int64_t, int64_t> block{(cell.x - minX) / blockFeet, (cell.y - minY) / blockFeet};
        auto it = std::find(blocks.begin(), blocks.end(), block);
        if (it == blocks.end()) {
            blocks.push_back(block);
            run.clusters.push_back(wc::Cluster{});
            it = blocks.end() - 1;
        }
        // Blocks are numbered in the order their first cell appears, and the 1 added turns the
        // position into a cluster number.
        cell.cluster = static_cast<int32_t>(it - blocks.begin()) + 1;
    }
    settleTable(run);
    recentre(run);
    nearestRounds(run, rounds);
    run.currentNoise = wc::computeNoise(run.cells, run.clusters);
    run.beginningNoise = run.currentNoise;
    return run.clusterCount();
}

void makeOptimizationInput(wc::WirecenterRun& run, const OptimizationInputShape& shape,
                           std::mt19937& rng) {
    run.cells.clear();
    run.clusters.clear();
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double midColumn = (shape.columns - 1) / 2.0, midRow = (shape.rows - 1) / 2.0;
    // The floor of 1 avoids dividing by zero on a raster of a single square, whose middle is also
    // its corner.
    const double radius = std::max(1.0, std::hypot(midColumn, midRow));
    // Rounded up so that a partial block at the edge has its own number: 14 columns in blocks of 4
    // make 4 blocks across, and no block runs into the next row's numbers.
    const int32_t blocksAcross = (shape.columns + shape.blockCells - 1) / shape.blockCells;
    std::vector<int32_t> blockCluster;
    for (int32_t row = 0; row < shape.rows; ++row) {
        for (int32_t column = 0; column < shape.columns; ++column) {
            double chance = shape.populated;
            int32_t maxLines = shape.maxLines;
            if (shape.townCentre) {
                // Falls from 1 at the middle to 0 at the corners of larger rasters. With populated
                // at 0.7 the chance goes from 1, capped from 1.19, down to 0.21.
                double near = 1.0 - std::hypot(column - midColumn, row - midRow) / radius;
                chance = std::min(1.0, shape.populated * (0.3 + 1.4 * near));
                maxLines = std::max(1, static_cast<int32_t>(shape.maxLines * (0.2 + near)));
            }
            if (unit(rng) >= chance) continue;
            wc::RasterCell cell;
            cell.x = column * shape.rasterLength;
            cell.y = row * shape.rasterLength;
            cell.lines = uniform(rng, 1, maxLines);
            cell.gridIndex = 1 + column + shape.columns * row;
            int32_t block = column / shape.blockCells + blocksAcross * (row / shape.blockCells);
            // Grown before the reference below is taken, since a resize can move the elements.
            if (static_cast<int32_t>(blockCluster.size()) <= block) {
                blockCluster.resize(static_cast<std::size_t>(block) + 1, 0);
            }
            int32_t& number = blockCluster[static_cast<std::size_t>(block)];
            // Zero marks a block that has no cluster yet. Creating one only at a block's first
            // cell means empty blocks use up no number.
            if (number == 0) {
                run.clusters.push_back(wc::Cluster{});
                number = run.clusters.size();
            }
            cell.cluster = number;
            run.cells.push_back(cell);
        }
    }
    // Every draw can miss on a small or thin raster; a single cell in a single cluster then keeps
    // the table from being empty.
    if (run.cells.empty()) {
        wc::RasterCell cell;
        cell.lines = 1;
        cell.gridIndex = 1;
        cell.cluster = 1;
        run.cells.push_back(cell);
        run.clusters.push_back(wc::Cluster{});
    }
    settleTable(run);
    recentre(run);
    nearestRounds(run, shape.nearestRounds);
    // Comes after the nearest rounds, which would otherwise recentre the clusters and undo the
    // shift. Cells keep their clusters, so some may now lie nearer to another centre, while the
    // counts stay right.
    if (shape.centreJitter > 0) {
        for (wc::Cluster& c : run.clusters) {
            c.x += uniform(rng, -shape.centreJitter, shape.centreJitter);
            c.y += uniform(rng, -shape.centreJitter, shape.centreJitter);
        }
    }
    run.effectiveDistanceLimit = shape.effectiveDistanceLimit;
    run.lineLimit = shape.lineLimit;
    run.currentNoise = wc::computeNoise(run.cells, run.clusters);
    run.beginningNoise = run.currentNoise;
}

// Draws small shapes that vary the raster, the lines, the blocks and the limits, so that repeated
// calls cover many combinations.
OptimizationInputShape randomSmallShape(std::mt19937& rng) {
    OptimizationInputShape s;
    s.columns = uniform(rng, 1, 14);
    s.rows = uniform(rng, 1, 14);
    // Of six equal chances, one gives a side of a few feet, one a long side and four the plain
    // 100.
    switch (uniform(rng, 0, 5)) {
        case 0: s.rasterLength = uniform(rng, 1, 7); break;
        case 1: s.rasterLength = uniform(rng, 500, 5000); break;
        default: s.rasterLength = 100; break;
    }
    s.populated = 0.3 + 0.7 * std::uniform_real_distribution<double>(0, 1)(rng);
    // Few distinct line counts and a regular grid make equal gains common.
    // Now and then a few heavy cells among light ones.
    switch (uniform(rng, 0, 5)) {
        case 0: case 1: s.maxLines = 1; break;
        case 2: s.maxLines = uniform(rng, 100, 3000); break;
        default: s.maxLines = uniform(rng, 2, 30); break;
    }
    s.townCentre = uniform(rng, 0, 3) == 0;
    s.blockCells = uniform(rng, 1, 6);
    s.nearestRounds = uniform(rng, 0, 2);
    // One shape in three has its centres shifted, by up to one to three raster sides in each
    // direction.
    s.centreJitter = uniform(rng, 0, 2) == 0 ? uniform(rng, 1, 3) * s.rasterLength : 0;
    // One cell more than a block's side: with 100 feet and blocks of 3 cells the span is 400, and
    // the distance limit is drawn from 200 to 800.
    const int32_t span = s.rasterLength * (s.blockCells + 1);
    // A limit that the chosen case doesn't draw keeps the default of OptimizationInputShape.
    switch (uniform(rng, 0, 3)) {
        case 0:  // no pressure
            break;
        case 1:  // distance pressure: about the size of a block
            s.effectiveDistanceLimit = uniform(rng, span / 2, 2 * span);
            break;
        case 2:  // line pressure: about the lines of a block
            // The upper end is a full block of cells at maxLines: blocks of 3 with 30 lines give a
            // limit from 1 to 270.
            s.lineLimit = uniform(rng, 1, s.blockCells * s.blockCells * s.maxLines);
            break;
        default:  // both
            s.effectiveDistanceLimit = uniform(rng, span / 2, 2 * span);
            s.lineLimit = uniform(rng, 1, s.blockCells * s.blockCells * s.maxLines);
            break;
    }
    return s;
}

}  // namespace wctest
