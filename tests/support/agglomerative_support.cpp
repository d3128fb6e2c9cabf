/*
 * Builds random cell tables for clustering, either by picking an exact number of points from a
 * square grid or by drawing each raster square against a density raised around six random towns.
 * Both go through the positions row by row, so gridIndex rises along the table. All draws of a
 * call come from one generator seeded by the caller, so adding or moving a draw changes every
 * later cell for the same seed.
 */
#include "support/agglomerative_support.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace wctest {

wc::CellTable gridCells(uint32_t seed, const GridCellsOptions& options) {
    std::mt19937 rng(seed);
    std::vector<int> points(static_cast<std::size_t>(options.side) * options.side);
    for (std::size_t i = 0; i < points.size(); ++i) points[i] = static_cast<int>(i);
    // Shuffling and cutting yields distinct points without retries, and the sort restores raster
    // order. With side 8 and count 20, 20 of 64 points stay; a count above 64 keeps all 64.
    std::shuffle(points.begin(), points.end(), rng);
    points.resize(static_cast<std::size_t>(std::min<int>(options.count, options.side * options.side)));
    std::sort(points.begin(), points.end());
    std::uniform_int_distribution<int> jitter(-options.jitter, options.jitter);
    std::uniform_int_distribution<int> lines(1, options.maxLines);
    std::uniform_int_distribution<int> heavy(1, options.heavyLines);
    std::uniform_int_distribution<int> percent(0, 99);
    wc::CellTable cells;
    for (int p : points) {
        wc::RasterCell cell;
        cell.x = (p % options.side) * options.spacing;
        cell.y = (p / options.side) * options.spacing;
        if (options.jitter > 0) {
            cell.x += jitter(rng);
            cell.y += jitter(rng);
        }
        cell.lines = percent(rng) < options.heavyPercent ? heavy(rng) : lines(rng);
        // Points count from 0 and grid indices from 1: with side 8, point 10 is column 2 of row 1
        // and gets index 11.
        cell.gridIndex = p + 1;
        cells.push_back(cell);
    }
    return cells;
}

wc::CellTable wirecenterCells(uint32_t seed, int count, int rasterLength) {
    std::mt19937 rng(seed);
    // A square wirecenter about four cells wide per populated cell in each direction.
    const int side = std::max(4, static_cast<int>(std::sqrt(count * 6.0)));
    struct Town {
        double x, y, radius;
    };
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Town> towns;
    for (int t = 0; t < 6; ++t) {
        towns.push_back({unit(rng) * side, unit(rng) * side, 2 + unit(rng) * side / 10.0});
    }
    // Every raster cell gets a chance of being populated; towns raise it.
    std::vector<double> weight(static_cast<std::size_t>(side) * side);
    double total = 0;
    for (int r = 0; r < side; ++r) {
        for (int c = 0; c < side; ++c) {
            double w = 0.05;
            for (const Town& t : towns) {
                double d = std::hypot(c - t.x, r - t.y) / t.radius;
                w += std::exp(-d * d);
            }
            weight[static_cast<std::size_t>(r) * side + c] = w;
            total += w;
        }
    }
    // Scaled this way the chances add up to count, so the table size is only near it; a chance
    // above 1 counts as 1.
    const double scale = count / total;
    wc::CellTable cells;
    // For 500 feet the offset runs from -249 to 249 around the middle, so a cell stays 1 to 499
    // feet into its square. rasterLength must be at least 2, or the range is reversed.
    std::uniform_int_distribution<int> offset(-rasterLength / 2 + 1, rasterLength / 2 - 1);
    for (int r = 0; r < side; ++r) {
        for (int c = 0; c < side; ++c) {
            double w = weight[static_cast<std::size_t>(r) * side + c];
            if (unit(rng) >= w * scale) continue;
            wc::RasterCell cell;
            cell.x = c * rasterLength + rasterLength / 2 + offset(rng);
            cell.y = r * rasterLength + rasterLength / 2 + offset(rng);
            // Town cells hold more lines.
            int most = 2 + static_cast<int>(w * 40);
            cell.lines = std::uniform_int_distribution<int>(1, most)(rng);
            cell.gridIndex = c + 1 + side * r;
            cells.push_back(cell);
        }
    }
    return cells;
}

}  // namespace wctest
