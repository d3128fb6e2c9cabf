/*
 * Improves an existing clustering by giving cells to nearer centres, then repeats until the total
 * noise settles. A pass assigns cells to their nearest centre, moves cells out of clusters with
 * too many lines, compacts the cluster table, and only then shifts the centres. Lines, noise and
 * cell count in the cluster table are running tallies that these steps share, so a change of a
 * cell's cluster must be matched in both clusters. Noise here is the sum of lines times distance.
 */
#include "reference/reassignment_literal.h"

#include <vector>

#include "common/text_line.h"
#include "run/cluster_table.h"
#include "run/plot_moments.h"
#include "run/run_settings.h"
#include "run/wirecenter_run.h"

namespace wcref {

using namespace wc;

int64_t reassignmentPassLiteral(WirecenterRun& run, const RunSettings& settings,
                                RecentringRule rule) {
    CellTable& cells = run.cells;
    ClusterTable& clusters = run.clusters;
    const int n = cells.size();
    const int32_t limit = run.effectiveDistanceLimit;
    const int32_t lineLimit = run.lineLimit;
    int32_t u = clusters.size();

    // The tallies restart from zero, but x and y stay, because the distances below are measured
    // from the centres of the previous pass.
    for (Cluster& c : clusters) {
        c.lines = 0;
        c.noise = 0;
        c.cellCount = 0;
    }

    // Centres do not move until the recentring, so the matrix holds good for both the assignment
    // and the relief.
    std::vector<int32_t> matrix(static_cast<std::size_t>(u) * n);
    auto dist = [&](int32_t k, int g) -> int32_t& {
        return matrix[static_cast<std::size_t>(k - 1) * n + static_cast<std::size_t>(g - 1)];
    };
    for (int32_t k = 1; k <= u; ++k) {
        for (int g = 1; g <= n; ++g) dist(k, g) = rectilinearDistance(cells[g], clusters[k].x, clusters[k].y);
    }

    for (int g = 1; g <= n; ++g) {
        int32_t best = 2147483647;
        int32_t nearest = 0;
        for (int32_t k = 1; k <= u; ++k) {
            // The strict comparison gives a tie to the cluster with the lowest number.
            if (dist(k, g) < best) {
                best = dist(k, g);
                nearest = k;
            }
        }
        if (nearest == 0) continue;
        cells[g].cluster = nearest;
        clusters[nearest].lines += cells[g].lines;
        clusters[nearest].noise += static_cast<int64_t>(cells[g].lines) * best;
        clusters[nearest].cellCount = static_cast<int16_t>(clusters[nearest].cellCount + 1);
    }

    for (int32_t l = 1; l <= u; ++l) {
        // A cluster of one cell is left alone even when it is over the limit, as moving the cell
        // would empty it.
        if (!(clusters[l].lines > lineLimit && clusters[l].cellCount > 1)) continue;
        while (true) {
            int moveCell = 0;
            int32_t moveTo = 0;
            int32_t smallest = 0;
            for (int g = 1; g <= n; ++g) {
                if (cells[g].cluster != l) continue;
                for (int32_t h = 1; h <= u; ++h) {
                    if (h == l) continue;
                    int32_t d = dist(h, g);
                    if (d > limit) continue;
                    // A cell 100 from its own centre may go to a centre at most 150 away.
                    if (d > 1.5 * dist(l, g)) continue;
                    // The receiver must end strictly below the limit, so relief cannot push
                    // another cluster over it: with a limit of 1000, a cluster of 900 does not
                    // take a cell of 100.
                    if (!(static_cast<int64_t>(clusters[h].lines) + cells[g].lines < lineLimit)) continue;
                    if (moveCell == 0 || d < smallest) {
                        smallest = d;
                        moveCell = g;
                        moveTo = h;
                    }
                }
            }
            // No cell qualifies, so the cluster stays over the limit for this pass.
            if (moveCell == 0) break;
            const RasterCell& cell = cells[moveCell];
            Cluster& to = clusters[moveTo];
            Cluster& from = clusters[l];
            cells[moveCell].cluster = moveTo;
            to.lines += cell.lines;
            to.noise += static_cast<int64_t>(cell.lines) * dist(moveTo, moveCell);
            to.cellCount = static_cast<int16_t>(to.cellCount + 1);
            from.lines -= cell.lines;
            from.noise -= static_cast<int64_t>(cell.lines) * dist(l, moveCell);
            from.cellCount = static_cast<int16_t>(from.cellCount - 1);
            // Otherwise the search starts again, since the move has changed the receiver's lines.
            // The falling cell count bounds the number of rounds.
            if (from.lines <= lineLimit || from.cellCount == 1) break;
        }
    }

    u = compactClusters(cells, clusters);

    for (int32_t l = 1; l <= u; ++l) {
        Centre candidate = lineWeightedCentre(cells, l);
        int64_t noise = 0;
        int32_t largest = 0;
        for (const RasterCell& cell : cells) {
            if (cell.cluster != l) continue;
            int32_t d = rectilinearDistance(cell, candidate.x, candidate.y);
            noise += static_cast<int64_t>(cell.lines) * d;
            if (d > largest) largest = d;
        }
        // A candidate that puts a cell at the limit or beyond is dropped, and the cluster keeps
        // its old centre and tallied noise. The second rule also refuses a centre that would raise
        // the noise.
        bool take = largest < limit;
        if (rule == RecentringRule::Second) take = take && noise <= clusters[l].noise;
        if (take) {
            clusters[l].x = candidate.x;
            clusters[l].y = candidate.y;
            clusters[l].noise = noise;
        }
    }

    if (settings.make_plot) plotAssignmentLines(run);

    int64_t total = 0;
    for (const Cluster& c : clusters) total += c.noise;
    return total;
}

int runReassignmentPassesLiteral(WirecenterRun& run, const RunSettings& settings,
                                 RecentringRule rule, const std::string& noiseLabel) {
    int passes = 0;
    for (int pass = 1; pass <= kMaxReassignmentPasses; ++pass) {
        passes = pass;
        int64_t total = reassignmentPassLiteral(run, settings, rule);
        // The first pass is compared with the noise the caller left in the run. The pass that
        // finds no change is counted too.
        if (total == run.currentNoise) break;
        run.currentNoise = total;
    }
    run.view.logLine(textLine("Reassignment passes: ", passes));
    run.view.logLine(textLine(noiseLabel, run.currentNoise));
    return passes;
}

}  // namespace wcref
