/*
 * Groups raster cells into clusters by repeatedly taking the closest pair of cells still allowed
 * and trying to join the clusters they belong to. A pass picks the pair, tests the joined cluster
 * against the line and distance caps, strikes out the cell pairs between the two clusters, and
 * relabels the cells if the join holds. The cell's cluster number is the link between the cell
 * table and the cluster table, so the strike-out has to read it before the relabelling changes it.
 * The loop ends when no allowed pair lies within the search radius.
 */
#include "reference/nearest_neighbor_literal.h"

#include <cstdint>
#include <vector>

#include "cluster/nearest_neighbor.h"
#include "common/numbers.h"
#include "common/text_line.h"
#include "run/cluster_table.h"
#include "run/plot_moments.h"
#include "run/run_settings.h"
#include "run/wirecenter_run.h"

namespace wcref {

using namespace wc;

namespace {

// A 1-based N x N matrix, stored column by column (the first index runs fastest), so the
// search, which runs i inside j, reads it in storage order.
template <typename T>
class Square {
  public:
    Square(int n, T fill) : n_(n), items_(static_cast<std::size_t>(n) * n, fill) {}
    // Both indexes must lie in 1 to N. With N = 3, at(2, 3) is item 2 * 3 + 1 = 7.
    T& at(int i, int j) {
        return items_[static_cast<std::size_t>(j - 1) * n_ + static_cast<std::size_t>(i - 1)];
    }

  private:
    int n_;
    std::vector<T> items_;
};

}  // namespace

void runNearestNeighborMethodLiteral(WirecenterRun& run, const RunSettings& settings) {
    CellTable& cells = run.cells;
    const int n = cells.size();

    run.view.logLine("Clustering, using Nearest Neighbor method.");

    run.clusters = ClusterTable(n);
    for (int i = 1; i <= n; ++i) {
        run.clusters[i].x = cells[i].x;
        run.clusters[i].y = cells[i].y;
        run.clusters[i].lines = cells[i].lines;
        cells[i].cluster = i;
    }
    int32_t liveClusters = n;

    // A char and not a bool, because std::vector<bool> packs its items and at() could not return a
    // reference to one.
    Square<char> allowed(n, 1);  // yes/no flags, one byte each
    // Cells do not move, so the distances are worked out once. Just the half with i < j is filled,
    // which is the half the search reads.
    Square<int32_t> distance(n, 0);
    for (int j = 2; j <= n; ++j) {
        for (int i = 1; i < j; ++i) {
            distance.at(i, j) = rectilinearDistance(cells[i], cells[j].x, cells[j].y);
        }
    }

    int32_t pass = 0;
    const double clusteringStart = run.clock();

    for (;;) {
        ++pass;
        const double passStart = run.clock();
        bool merge = true;

        int32_t bestDistance = kNeighborSearchRadius;
        int chosenI = 0, chosenJ = 0;
        for (int j = 2; j <= n; ++j) {
            for (int i = 1; i < j; ++i) {
                // The strict comparison leaves out pairs at exactly the search radius, and on
                // equal distances keeps the first pair met: (2, 3) wins over (1, 4) because j runs
                // outside.
                if (distance.at(i, j) < bestDistance && allowed.at(i, j)) {
                    bestDistance = distance.at(i, j);
                    chosenI = i;
                    chosenJ = j;
                }
            }
        }
        if (chosenI == 0) break;

        // The two numbers differ: cells that share a cluster had their pair struck out when their
        // clusters were joined.
        const int32_t a = cells[chosenI].cluster;
        const int32_t b = cells[chosenJ].cluster;
        const int64_t mergedLines = int64_t{run.clusters[a].lines} + run.clusters[b].lines;

        Centre tentative;
        if (mergedLines > kNeighborLineCap) {
            merge = false;
        } else {
            LineSums sums;
            for (const RasterCell& cell : cells) {
                if (cell.cluster == a || cell.cluster == b) sums.add(cell);
            }
            tentative = lineWeightedCentre(sums);
            for (const RasterCell& cell : cells) {
                if ((cell.cluster == a || cell.cluster == b) &&
                    rectilinearDistance(cell, tentative.x, tentative.y) > kNeighborDistanceCap) {
                    merge = false;
                }
            }
        }

        // Done for a refused join as well, or the next pass would pick the same pair again and the
        // loop would not end. Both orders are cleared because p may be above or below q.
        for (int p = 1; p <= n; ++p) {
            if (cells[p].cluster != a) continue;
            for (int q = 1; q <= n; ++q) {
                if (cells[q].cluster == b) {
                    allowed.at(p, q) = 0;
                    allowed.at(q, p) = 0;
                }
            }
        }

        if (merge) {
            --liveClusters;
            // The lower number survives. The higher cluster keeps its row, with 0 lines, for the
            // rest of the loop.
            const int32_t low = a < b ? a : b;
            const int32_t high = a < b ? b : a;
            for (RasterCell& cell : cells) {
                if (cell.cluster == high) cell.cluster = low;
            }
            run.clusters[low].x = tentative.x;
            run.clusters[low].y = tentative.y;
            run.clusters[low].lines = static_cast<int32_t>(mergedLines);
            run.clusters[high].lines = 0;
        }

        run.view.showStatus({textLine("Current Pass: ", pass), textLine("Clusters: ", liveClusters),
                             textLine("Time for pass: ", fixed4(run.clock() - passStart))});
        if (merge && settings.make_plot) plotCellsAndLines(run);
    }

    run.view.showStatus(
        {textLine("Final Pass: ", pass, "   "), textLine("Clusters: ", liveClusters),
         textLine("Total minutes for clustering: ", fixed4((run.clock() - clusteringStart) / 60))});

    compactClusters(cells, run.clusters);
    // The joins do not keep cellCount up to date, so it is counted afresh from the final cluster
    // numbers.
    for (Cluster& c : run.clusters) c.cellCount = 0;
    for (const RasterCell& cell : cells) ++run.clusters[cell.cluster].cellCount;
}

}  // namespace wcref
