// The shared rules of the cluster table: centres, noise, compaction and the noise's fall.
#include "run/cluster_table.h"

#include "common/numbers.h"

namespace wc {

// Centres, noise and the order of cells by cluster are worked out from the cluster number in each
// cell. Noise is measured to the centres already in the cluster table, so these must be current
// before computeNoise runs. Compaction can renumber clusters, which makes an earlier
// cellsByCluster result stale.
Centre lineWeightedCentre(const CellTable& cells, int32_t cluster) {
    LineSums sums;
    for (const RasterCell& cell : cells) {
        if (cell.cluster == cluster) sums.add(cell);
    }
    return lineWeightedCentre(sums);
}

CellsByCluster cellsByCluster(const CellTable& cells, int32_t count) {
    CellsByCluster m;
    m.first.assign(static_cast<std::size_t>(count) + 2, 0);
    // Counting one place to the right lets the running sum leave each cluster's start: cells of
    // clusters 1, 0, 1 count as 0, 1, 2 and sum to 0, 1, 3.
    for (const RasterCell& cell : cells) ++m.first[static_cast<std::size_t>(cell.cluster) + 1];
    for (std::size_t k = 1; k < m.first.size(); ++k) m.first[k] += m.first[k - 1];
    m.order.resize(static_cast<std::size_t>(cells.size()));
    std::vector<int32_t> fill(m.first.begin(), m.first.end() - 1);
    for (int32_t g = 1; g <= cells.size(); ++g) {
        m.order[static_cast<std::size_t>(fill[static_cast<std::size_t>(cells[g].cluster)]++)] = g;
    }
    return m;
}

int64_t computeNoise(const CellTable& cells, ClusterTable& clusters) {
    for (Cluster& c : clusters) c.noise = 0;
    int64_t total = 0;
    for (const RasterCell& cell : cells) {
        // Cluster 0 is not skipped here, so every cell must already be assigned.
        Cluster& c = clusters[cell.cluster];
        int64_t noise = static_cast<int64_t>(cell.lines) * rectilinearDistance(cell, c.x, c.y);
        c.noise += noise;
        total += noise;
    }
    return total;
}

int32_t compactClusters(CellTable& cells, ClusterTable& clusters) {
    const int32_t count = clusters.size();
    // New number of every old cluster, so the cells are relabelled in one pass.
    std::vector<int32_t> renumber(static_cast<std::size_t>(count) + 1, 0);
    int32_t kept = 0;
    bool moved = false;
    for (int32_t k = 1; k <= count; ++k) {
        if (clusters[k].lines > 0) {
            ++kept;
            renumber[static_cast<std::size_t>(k)] = kept;
            if (kept < k) {
                clusters[kept] = clusters[k];
                moved = true;
            }
        }
    }
    if (moved) {
        for (RasterCell& cell : cells) {
            if (cell.cluster >= 1 && cell.cluster <= count) {
                int32_t to = renumber[static_cast<std::size_t>(cell.cluster)];
                if (to != 0) cell.cluster = to;
            }
        }
    }
    clusters.resize(kept);
    return kept;
}

double noisePercentChange(int64_t before, int64_t after) {
    // A fall is positive: 200 to 150 passes 0.25.
    return percent4(static_cast<double>(before - after) / static_cast<double>(before));
}

}  // namespace wc
