// The nearest-neighbour method. Each pass takes the closest pair of cells that may still
// be linked (strictly below the search radius; ties to the smallest j, then the smallest
// i) and tries to merge the two clusters that hold them; whether or not the merge is made,
// every pair of cells between the two clusters is ruled out.
//
// The text describes a search over every pair in every pass. The pair distances never
// change and a ruled-out pair never comes back, so the same choice is made by walking
// one list of the pairs below the radius, sorted by (distance, j, i), past the pairs that
// have been ruled out: the first pair still allowed is exactly the pair the full scan
// would choose. A pair is ruled out either because its cells now share a cluster (they
// were tested together when their clusters merged) or because a merge of their clusters
// was refused; only the refusals need to be remembered, in a triangle of bits.
//
// Each cluster keeps its member cells, its line-weighted sums and the maxima of x + y,
// x - y, -x + y and -x - y over its cells. The largest rectilinear distance from any cell
// to a point is the largest of those four maxima less the point's own four values, so the
// distance cap is checked without visiting the cells.
#include "cluster/nearest_neighbor.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "app/run_settings.h"
#include "app/wirecenter_run.h"
#include "cluster/cluster_table.h"
#include "common/numbers.h"
#include "common/text_line.h"
#include "plot/plot_moments.h"

namespace wc {

namespace {

// What a cluster number knows about its cells while the passes run.
struct Members {
    std::vector<int32_t> cells;
    LineSums sums;
    // Maxima over the cells of x + y, x - y, -x + y, -x - y.
    int64_t reach[4] = {0, 0, 0, 0};

    void start(int32_t number, const RasterCell& cell) {
        cells.assign(1, number);
        sums = LineSums{};
        sums.add(cell);
        const int64_t x = cell.x, y = cell.y;
        reach[0] = x + y;
        reach[1] = x - y;
        reach[2] = -x + y;
        reach[3] = -x - y;
    }
};

// The largest rectilinear distance from a cell of a or b to the point (x, y).
int64_t farthestFrom(const Members& a, const Members& b, int64_t x, int64_t y) {
    const int64_t own[4] = {x + y, x - y, -x + y, -x - y};
    int64_t farthest = std::numeric_limits<int64_t>::min();
    for (int k = 0; k < 4; ++k) {
        farthest = std::max(farthest, std::max(a.reach[k], b.reach[k]) - own[k]);
    }
    return farthest;
}

// Flags for the pairs i < j of n cells, one bit each.
class PairBits {
public:
    explicit PairBits(int n)
        : words_((static_cast<std::size_t>(n) * static_cast<std::size_t>(n > 0 ? n - 1 : 0) / 2 +
                  63) / 64, 0) {}
    void set(int32_t i, int32_t j) {
        const std::size_t k = index(i, j);
        words_[k / 64] |= uint64_t{1} << (k % 64);
    }
    bool test(int32_t i, int32_t j) const {
        const std::size_t k = index(i, j);
        return (words_[k / 64] >> (k % 64)) & 1;
    }

private:
    static std::size_t index(int32_t i, int32_t j) {
        if (i > j) std::swap(i, j);
        return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(j - 2) / 2 +
               static_cast<std::size_t>(i - 1);
    }
    std::vector<uint64_t> words_;
};

template <typename Index>
struct CellPair {
    Index i, j;
};

// Every pair i < j of cells closer than the search radius, in the order in which the full
// scan prefers them: by distance, then j, then i. A counting sort over the distances keeps
// the scan order (j, then i) within each distance without comparing pairs.
template <typename Index>
std::vector<CellPair<Index>> pairsBelowRadius(const CellTable& cells) {
    const int n = cells.size();
    std::vector<std::size_t> start(static_cast<std::size_t>(kNeighborSearchRadius) + 1, 0);
    for (int j = 2; j <= n; ++j) {
        const RasterCell& cj = cells[j];
        for (int i = 1; i < j; ++i) {
            const int32_t d = rectilinearDistance(cells[i], cj.x, cj.y);
            if (d < kNeighborSearchRadius) ++start[static_cast<std::size_t>(d) + 1];
        }
    }
    for (std::size_t d = 1; d < start.size(); ++d) start[d] += start[d - 1];
    std::vector<CellPair<Index>> pairs(start.back());
    for (int j = 2; j <= n; ++j) {
        const RasterCell& cj = cells[j];
        for (int i = 1; i < j; ++i) {
            const int32_t d = rectilinearDistance(cells[i], cj.x, cj.y);
            if (d < kNeighborSearchRadius) {
                pairs[start[static_cast<std::size_t>(d)]++] = {static_cast<Index>(i),
                                                              static_cast<Index>(j)};
            }
        }
    }
    return pairs;
}

template <typename Index>
void runPasses(WirecenterRun& run, const RunSettings& settings) {
    CellTable& cells = run.cells;
    ClusterTable& clusters = run.clusters;
    const int n = cells.size();

    int32_t liveClusters = n;
    std::vector<Members> members(static_cast<std::size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) members[static_cast<std::size_t>(i)].start(i, cells[i]);

    const std::vector<CellPair<Index>> pairs = pairsBelowRadius<Index>(cells);
    PairBits refused(n);
    std::size_t next = 0;  // no pair before this one can be chosen again

    int32_t pass = 0;
    const double clusteringStart = run.clock();

    for (;;) {
        ++pass;
        const double passStart = run.clock();
        bool merge = true;

        while (next < pairs.size()) {
            const CellPair<Index>& p = pairs[next];
            if (cells[p.i].cluster != cells[p.j].cluster && !refused.test(p.i, p.j)) break;
            ++next;
        }
        if (next == pairs.size()) break;
        const CellPair<Index> chosen = pairs[next];

        const int32_t a = cells[chosen.i].cluster;
        const int32_t b = cells[chosen.j].cluster;
        Members& ma = members[static_cast<std::size_t>(a)];
        Members& mb = members[static_cast<std::size_t>(b)];
        const int64_t mergedLines = int64_t{clusters[a].lines} + clusters[b].lines;

        Centre tentative;
        LineSums mergedSums;
        if (mergedLines > kNeighborLineCap) {
            merge = false;
        } else {
            mergedSums = ma.sums;
            mergedSums.lines += mb.sums.lines;
            mergedSums.xLines += mb.sums.xLines;
            mergedSums.yLines += mb.sums.yLines;
            tentative = lineWeightedCentre(mergedSums);
            if (farthestFrom(ma, mb, tentative.x, tentative.y) > kNeighborDistanceCap) {
                merge = false;
            }
        }

        if (merge) {
            // The pairs between the two clusters are ruled out by sharing a cluster now.
            --liveClusters;
            const int32_t low = std::min(a, b);
            const int32_t high = std::max(a, b);
            Members& keep = members[static_cast<std::size_t>(low)];
            Members& gone = members[static_cast<std::size_t>(high)];
            for (int32_t c : gone.cells) cells[c].cluster = low;
            keep.cells.insert(keep.cells.end(), gone.cells.begin(), gone.cells.end());
            keep.sums = mergedSums;
            for (int k = 0; k < 4; ++k) keep.reach[k] = std::max(keep.reach[k], gone.reach[k]);
            gone.cells.clear();
            gone.cells.shrink_to_fit();
            clusters[low].x = tentative.x;
            clusters[low].y = tentative.y;
            clusters[low].lines = static_cast<int32_t>(mergedLines);
            clusters[high].lines = 0;
        } else {
            for (int32_t p : ma.cells) {
                for (int32_t q : mb.cells) refused.set(p, q);
            }
        }

        run.view.showStatus({textLine("Current Pass: ", pass), textLine("Clusters: ", liveClusters),
                             textLine("Time for pass: ", fixed4(run.clock() - passStart))});
        if (merge && settings.make_plot) plotCellsAndLines(run);
    }

    run.view.showStatus(
        {textLine("Final Pass: ", pass, "   "), textLine("Clusters: ", liveClusters),
         textLine("Total minutes for clustering: ", fixed4((run.clock() - clusteringStart) / 60))});
}

}  // namespace

void runNearestNeighborMethod(WirecenterRun& run, const RunSettings& settings) {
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

    // Two-byte cell numbers halve the pair list for every wirecenter the raster can produce.
    if (n <= std::numeric_limits<uint16_t>::max()) {
        runPasses<uint16_t>(run, settings);
    } else {
        runPasses<uint32_t>(run, settings);
    }

    compactClusters(cells, run.clusters);
    for (Cluster& c : run.clusters) c.cellCount = 0;
    for (const RasterCell& cell : cells) ++run.clusters[cell.cluster].cellCount;
}

}  // namespace wc
