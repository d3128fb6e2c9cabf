/*
 * Starts with all cells in cluster 1 and splits clusters off it. The cell farthest from its centre
 * seeds a new cluster, which then draws cells from cluster 1 one at a time until none qualifies.
 * Cluster 1 is recomputed after every departure, because the next choice is measured from its
 * centre. Splitting stops when cluster 1 meets the limits itself or cannot be divided; small
 * clusters are then merged with others where the result fits.
 */
#include "reference/divisive_literal.h"

#include <cmath>
#include <vector>

#include "common/numbers.h"
#include "common/text_line.h"
#include "run/cluster_table.h"
#include "run/run_settings.h"
#include "run/wirecenter_run.h"

namespace wcref {

using namespace wc;

namespace {

// Rebuilds the row from the cells that carry number k, so it must run after the membership has
// changed, not before.
void recomputeCluster(const CellTable& cells, Cluster& cluster, int32_t k) {
    int64_t lines = 0;
    int count = 0;
    for (const RasterCell& cell : cells) {
        if (cell.cluster == k) {
            lines += cell.lines;
            ++count;
        }
    }
    cluster.lines = checkedInt32(lines);
    cluster.cellCount = static_cast<int16_t>(count);
    Centre c = lineWeightedCentre(cells, k);
    cluster.x = c.x;
    cluster.y = c.y;
}

}  // namespace

void runDivisiveMethodLiteral(WirecenterRun& run, const RunSettings& settings) {
    run.view.logLine("Clustering, using Divisive method.");
    const float fraction = static_cast<float>(numericScan(settings.line_limit_fill) / 100.0);
    run.lineFillFraction = fraction;
    // While splitting, clusters are held to this share of the line limit: a limit of 1000 and a
    // fill of 90 give a cap of about 900. The merging at the end uses the full limit.
    const double fillCap = static_cast<double>(run.lineLimit) * static_cast<double>(fraction);
    const int32_t limit = run.effectiveDistanceLimit;
    CellTable& cells = run.cells;
    ClusterTable& clusters = run.clusters;
    const int n = cells.size();

    clusters.clear();
    clusters.push_back(Cluster{});
    std::vector<bool> eligible(static_cast<std::size_t>(n) + 1, true);
    for (RasterCell& cell : cells) cell.cluster = 1;
    recomputeCluster(cells, clusters[1], 1);

    while (true) {
        int32_t farthest = 0;
        int seed = 0;
        for (int g = 1; g <= n; ++g) {
            if (cells[g].cluster != 1) continue;
            int32_t d = rectilinearDistance(cells[g], clusters[1].x, clusters[1].y);
            // Ties go to the lowest cell number. If every cell of cluster 1 lies exactly on its
            // centre, seed stays 0.
            if (d > farthest) {
                farthest = d;
                seed = g;
            }
        }
        // A single cell cannot be divided, so this ends the splitting even when that cell alone
        // has more lines than the cap.
        if (clusters[1].cellCount == 1) break;
        // Both conditions must hold: a compact cluster with too many lines is split further, and
        // so is a small one that reaches too far.
        if (farthest <= limit && fillCap >= clusters[1].lines) break;
        if (seed == 0) break;  // only cells on one spot left: nothing can be split off

        clusters.push_back(Cluster{});
        const int32_t u = clusters.size();
        cells[seed].cluster = u;
        clusters[u].x = cells[seed].x;
        clusters[u].y = cells[seed].y;
        clusters[u].lines = cells[seed].lines;
        clusters[u].cellCount = 1;
        recomputeCluster(cells, clusters[1], 1);
        run.view.showStatus({textLine("Clusters: ", u)});

        while (true) {
            int chosen = 0;
            // Starting at 0 admits only cells that are strictly nearer to the new cluster than to
            // cluster 1. The choice goes by the difference, not the plain distance: t = 300 with r
            // = 500 gives -200 and beats t = 100 with r = 250, which gives -150.
            int64_t smallest = 0;
            for (int g = 1; g <= n; ++g) {
                const RasterCell& cell = cells[g];
                if (cell.cluster != 1 || !eligible[static_cast<std::size_t>(g)]) continue;
                if (static_cast<double>(clusters[u].lines) + cell.lines > fillCap) continue;
                int32_t t = rectilinearDistance(cell, clusters[u].x, clusters[u].y);
                if (t > limit) continue;
                int32_t r = rectilinearDistance(cell, clusters[1].x, clusters[1].y);
                if (static_cast<int64_t>(t) - r < smallest) {
                    smallest = static_cast<int64_t>(t) - r;
                    chosen = g;
                }
            }
            if (chosen == 0) break;

            LineSums trialSums;
            for (const RasterCell& cell : cells) {
                if (cell.cluster == u) trialSums.add(cell);
            }
            trialSums.add(cells[chosen]);
            Centre trial = lineWeightedCentre(trialSums);

            // Adding the cell moves the centre, so the cells already in u are checked against the
            // trial centre. The chosen cell still belongs to cluster 1 here; its own distance was
            // checked against the centre before the move.
            bool tooFar = false;
            for (const RasterCell& cell : cells) {
                if (cell.cluster == u && rectilinearDistance(cell, trial.x, trial.y) > limit) {
                    tooFar = true;
                }
            }
            if (tooFar) {
                // Takes the cell out of the running so that the next round tries another. Each
                // refusal removes one candidate, so the inner loop comes to an end.
                eligible[static_cast<std::size_t>(chosen)] = false;
                continue;
            }

            cells[chosen].cluster = u;
            clusters[u].x = trial.x;
            clusters[u].y = trial.y;
            clusters[u].lines = checkedInt32(trialSums.lines);
            clusters[u].cellCount = static_cast<int16_t>(clusters[u].cellCount + 1);
            // Both centres have moved, so earlier refusals may no longer hold. This is the only
            // place where the flags are set back.
            eligible.assign(eligible.size(), true);
            recomputeCluster(cells, clusters[1], 1);
        }
    }

    const int32_t u = clusters.size();
    std::vector<bool> alive(static_cast<std::size_t>(u) + 1, true);
    for (int32_t g = 1; g <= u; ++g) {
        for (int32_t h = 1; h <= u; ++h) {
            // Skips a g that an earlier cluster has absorbed. An absorbed h is not skipped, but it
            // has no cells, so merging with it adds no lines and no cells to g.
            if (!alive[static_cast<std::size_t>(g)]) break;
            if (g == h) continue;
            int64_t a = 0, b = 0;
            LineSums both;
            for (const RasterCell& cell : cells) {
                if (cell.cluster == g) a += cell.lines;
                if (cell.cluster == h) b += cell.lines;
                if (cell.cluster == g || cell.cluster == h) both.add(cell);
            }
            // At least one of the two must have fewer than 20 lines: 19 and 500 are considered, 20
            // and 20 are not.
            if (!(a < 20 || b < 20)) continue;
            // The distance test takes the trial x unrounded, its y rounded.
            const double trialX = static_cast<double>(both.xLines) / static_cast<double>(a + b);
            const Centre rounded = lineWeightedCentre(both);
            double largest = 0;
            for (const RasterCell& cell : cells) {
                if (cell.cluster != g && cell.cluster != h) continue;
                double d = std::fabs(cell.x - trialX) +
                           std::fabs(static_cast<double>(cell.y) - rounded.y);
                if (d > largest) largest = d;
            }
            if (a + b <= run.lineLimit && largest <= limit) {
                for (RasterCell& cell : cells) {
                    if (cell.cluster == h) cell.cluster = g;
                }
                clusters[g].lines = checkedInt32(a + b);
                clusters[g].x = rounded.x;
                clusters[g].y = rounded.y;
                clusters[g].cellCount =
                    static_cast<int16_t>(clusters[g].cellCount + clusters[h].cellCount);
                clusters[h].lines = 0;
                clusters[h].cellCount = 0;
                alive[static_cast<std::size_t>(h)] = false;
            }
        }
    }
    // Absorbed rows have zero lines and no cells pointing at them by now.
    compactClusters(cells, clusters);
}

}  // namespace wcref
