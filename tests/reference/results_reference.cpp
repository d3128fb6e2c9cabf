/*
 * Prepares two things from a finished clustering: a pair of sub-centres for a cluster, and the
 * cell table spread back out to full raster positions. The sub-centres come from splitting a
 * cluster's cells into two groups, starting with the farthest cell alone in the second and moving
 * over one cell at a time while that brings a cell closer to its group's mean. The spreading is
 * separate and relies on the cells standing in ascending grid index.
 */
#include "reference/results_reference.h"

#include <cmath>
#include <vector>

namespace wcref {

namespace {

struct WorkCell {
    wc::RasterCell cell;
    int mark = 1;
};

int32_t distance(const wc::RasterCell& c, int32_t x, int32_t y) {
    return std::abs(c.x - x) + std::abs(c.y - y);
}

// The line-weighted mean of the cells bearing `mark`, each coordinate rounded to the
// nearest whole foot, ties to even.
void groupMean(const std::vector<WorkCell>& list, int mark, int32_t& x, int32_t& y) {
    // The products are summed in 64 bits. The group must hold some lines, as their total is the
    // divisor.
    int64_t lines = 0, sx = 0, sy = 0;
    for (const WorkCell& w : list) {
        if (w.mark != mark) continue;
        lines += w.cell.lines;
        sx += static_cast<int64_t>(w.cell.lines) * w.cell.x;
        sy += static_cast<int64_t>(w.cell.lines) * w.cell.y;
    }
    x = static_cast<int32_t>(std::nearbyint(static_cast<double>(sx) / static_cast<double>(lines)));
    y = static_cast<int32_t>(std::nearbyint(static_cast<double>(sy) / static_cast<double>(lines)));
}

}  // namespace

void computeSubCentres(wc::ClusterTable& clusters, const wc::CellTable& cells) {
    for (int k = 1; k <= clusters.size(); ++k) {
        wc::Cluster& c = clusters[k];
        // Step 1: the working list and the farthest cell.
        std::vector<WorkCell> list;
        int farthest = 0;
        int32_t best = 0;
        for (int g = 1; g <= cells.size(); ++g) {
            if (cells[g].cluster != k) continue;
            list.push_back({cells[g], 1});
            int32_t d = distance(cells[g], c.x, c.y);
            // Ties keep the first cell found, and if all cells sit on the centre, the first in the
            // list serves as farthest.
            if (d > best) {
                best = d;
                farthest = static_cast<int>(list.size()) - 1;
            }
        }
        // A cluster without cells matches none of the cases below, so its sub-centres are left as
        // they were.
        const int n = static_cast<int>(list.size());
        if (n == 1) {  // step 2
            c.x1 = c.x2 = c.x;
            c.y1 = c.y2 = c.y;
        } else if (n == 2) {  // step 3
            c.x1 = list[0].cell.x;
            c.y1 = list[0].cell.y;
            c.x2 = list[1].cell.x;
            c.y2 = list[1].cell.y;
        } else if (n >= 3) {  // step 4
            list[static_cast<std::size_t>(farthest)].mark = 2;
            while (true) {
                groupMean(list, 1, c.x1, c.y1);
                groupMean(list, 2, c.x2, c.y2);
                int32_t bestGain = 0;
                int chosen = -1;
                for (int i = 0; i < n; ++i) {
                    const WorkCell& w = list[static_cast<std::size_t>(i)];
                    if (w.mark != 1) continue;
                    // A cell 120 from the first mean and 50 from the second gains 70. Both means
                    // are recomputed after a move, so one cell moves per round.
                    int32_t gain = distance(w.cell, c.x1, c.y1) - distance(w.cell, c.x2, c.y2);
                    if (gain > bestGain) {
                        bestGain = gain;
                        chosen = i;
                    }
                }
                // Cells go from group 1 to group 2 and not back, so the loop ends. A last cell in
                // group 1 lies on its own mean and cannot gain, which keeps that group from
                // emptying.
                if (chosen < 0) break;
                list[static_cast<std::size_t>(chosen)].mark = 2;
            }
        }
    }
}

wc::Table1<wc::RasterCell> spreadCellsToRaster(wc::CellTable cells, const wc::RasterGrid& grid) {
    const int total = grid.cellTotal;
    cells.resize(total + 1);  // the new entries are all zero; the last one stays so
    // Walking down from the end frees a slot before a lower cell needs it. With grid indexes 2 and
    // 5, entry 2 moves to 5 first and entry 1 then moves to 2; walking up would overwrite entry 2.
    for (int i = total; i >= 1; --i) {
        if (cells[i].gridIndex > i) {
            cells[cells[i].gridIndex] = cells[i];
            cells[i] = cells[total + 1];
        }
    }
    // Drops the spare zero entry that was used to clear vacated slots.
    cells.resize(total);
    return cells;
}

}  // namespace wcref
