// The reassignment passes. A pass sends every cell to its nearest centre, relieves the
// clusters above the line limit by moving single cells to nearby clusters with room,
// drops emptied clusters and recentres the rest where every cell stays within the
// distance limit. All distances of the first two steps are those to the centres of the
// start of the pass (the text keeps them in a distance matrix).
//
// The matrix is not stored: an entry is the distance from a cell to a start-of-pass
// centre, recomputed where it is needed from a copy of those centres, which gives the same
// numbers. The nearest centre is found through a bucket grid over the centres, the
// relief keeps for every cell of the cluster being relieved its best destination, and
// recentring sums every cluster in one scan. tests/reference holds the plain
// transcription the passes are compared with.
#include "optimize/reassignment.h"

#include <algorithm>
#include <cmath>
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

constexpr int32_t kNoDistance = std::numeric_limits<int32_t>::max();

inline int32_t distanceTo(const RasterCell& cell, const Centre& c) {
    return rectilinearDistance(cell, c.x, c.y);
}

// What the nearest-centre step of one pass leaves for the next. A cell's nearest centre
// stays its nearest as long as the centres have not moved enough to close the gap to the
// second nearest: every centre's distance from the cell changes by at most the centre's
// move. So each cell keeps its nearest cluster and a lower bound of its distance to every
// other centre, and `drift` sums, pass by pass, the largest move of any centre; a bound
// taken at drift s is still a bound, less (drift - s), later. A cell whose nearest centre
// is still strictly closer than that needs no search; any other is searched over all
// centres.
struct NearestCache {
    std::vector<int32_t> nearest;  // by cell: cluster number, 0 for none (search)
    std::vector<int64_t> otherBound;
    std::vector<int64_t> boundAt;
    std::vector<Centre> lastCentres;  // the centres of the last pass's start, renumbered
    int64_t drift = 0;
};

// The nearest centre of a cell over all centres, ties to the lower number, and the
// smallest distance to any other centre (2147483647 when there is none).
int32_t searchNearest(const RasterCell& cell, const std::vector<Centre>& centres,
                      int32_t& best, int32_t& second) {
    best = kNoDistance;
    second = kNoDistance;
    int32_t found = 0;
    const int32_t u = static_cast<int32_t>(centres.size()) - 1;
    for (int32_t k = 1; k <= u; ++k) {
        const int32_t d = distanceTo(cell, centres[static_cast<std::size_t>(k)]);
        if (d < best) {
            second = best;
            best = d;
            found = k;
        } else if (d < second) {
            second = d;
        }
    }
    return found;
}

// The nearest-centre step: every cell to its nearest start-of-pass centre.
void assignNearest(CellTable& cells, ClusterTable& clusters, const std::vector<Centre>& centres,
                   NearestCache& cache) {
    const int n = cells.size();
    const int32_t u = clusters.size();
    const bool known = cache.lastCentres.size() == centres.size();
    if (known) {
        int64_t largestMove = 0;
        for (int32_t k = 1; k <= u; ++k) {
            const Centre& a = centres[static_cast<std::size_t>(k)];
            const Centre& b = cache.lastCentres[static_cast<std::size_t>(k)];
            largestMove = std::max(largestMove, std::abs(static_cast<int64_t>(a.x) - b.x) +
                                                    std::abs(static_cast<int64_t>(a.y) - b.y));
        }
        cache.drift += largestMove;
    } else {
        cache.nearest.assign(static_cast<std::size_t>(n) + 1, 0);
        cache.otherBound.assign(static_cast<std::size_t>(n) + 1, 0);
        cache.boundAt.assign(static_cast<std::size_t>(n) + 1, 0);
    }
    for (int g = 1; g <= n; ++g) {
        RasterCell& cell = cells[g];
        const std::size_t i = static_cast<std::size_t>(g);
        int32_t k = cache.nearest[i];
        int32_t d = 0;
        if (k != 0) {
            d = distanceTo(cell, centres[static_cast<std::size_t>(k)]);
            if (!(d < cache.otherBound[i] - (cache.drift - cache.boundAt[i]))) k = 0;
        }
        if (k == 0) {
            int32_t second = 0;
            k = searchNearest(cell, centres, d, second);
            cache.nearest[i] = k;
            cache.otherBound[i] = second;
            cache.boundAt[i] = cache.drift;
            // The text starts from a best of 2147483647, so a cell at least that far from
            // every centre is not assigned.
            if (k == 0) continue;
        }
        cell.cluster = k;
        Cluster& c = clusters[k];
        c.lines += cell.lines;
        c.noise += static_cast<int64_t>(cell.lines) * d;
        c.cellCount = static_cast<int16_t>(c.cellCount + 1);
    }
    cache.lastCentres = centres;
}

// After compaction: the cache follows the new cluster numbers, which it reads off the
// cells (`before` holds their numbers before compaction; every kept cluster has a cell).
void renumberCache(const CellTable& cells, const std::vector<int32_t>& before, int32_t oldCount,
                   int32_t newCount, NearestCache& cache) {
    std::vector<int32_t> to(static_cast<std::size_t>(oldCount) + 1, 0);
    for (int g = 1; g <= cells.size(); ++g) to[static_cast<std::size_t>(before[static_cast<std::size_t>(g)])] = cells[g].cluster;
    for (int32_t& k : cache.nearest) k = to[static_cast<std::size_t>(k)];
    std::vector<Centre> last(static_cast<std::size_t>(newCount) + 1);
    for (int32_t k = 1; k <= oldCount; ++k) {
        if (to[static_cast<std::size_t>(k)] != 0) last[static_cast<std::size_t>(to[static_cast<std::size_t>(k)])] = cache.lastCentres[static_cast<std::size_t>(k)];
    }
    cache.lastCentres = std::move(last);
}

// The relief of one cluster above the line limit. Every cell of the cluster keeps its
// best destination: the first cluster, by number, at the smallest distance among those
// that pass the three tests. A move only raises the lines of its destination, so only the
// cells whose best destination that was need to look again; the others keep theirs.
class Relief {
public:
    Relief(WirecenterRun& run, const std::vector<Centre>& centres)
        : cells_(run.cells), clusters_(run.clusters), centres_(centres),
          limit_(run.effectiveDistanceLimit), lineLimit_(run.lineLimit) {}

    // `members`: the cells of cluster l in cell order.
    void relieve(int32_t l, const std::vector<int>& members) {
        Cluster& from = clusters_[l];
        const std::size_t count = members.size();
        best_.assign(count, Choice{});
        present_.assign(count, 1);
        for (std::size_t m = 0; m < count; ++m) best_[m] = bestFor(members[m], l);
        while (true) {
            std::size_t pick = count;
            for (std::size_t m = 0; m < count; ++m) {
                if (!present_[m] || best_[m].to == 0) continue;
                if (pick == count || best_[m].distance < best_[pick].distance) pick = m;
            }
            if (pick == count) return;
            const int g = members[pick];
            const int32_t h = best_[pick].to;
            const RasterCell& cell = cells_[g];
            Cluster& to = clusters_[h];
            cells_[g].cluster = h;
            to.lines += cell.lines;
            to.noise += static_cast<int64_t>(cell.lines) * best_[pick].distance;
            to.cellCount = static_cast<int16_t>(to.cellCount + 1);
            from.lines -= cell.lines;
            from.noise -= static_cast<int64_t>(cell.lines) *
                          distanceTo(cell, centres_[static_cast<std::size_t>(l)]);
            from.cellCount = static_cast<int16_t>(from.cellCount - 1);
            present_[pick] = 0;
            if (from.lines <= lineLimit_ || from.cellCount == 1) return;
            for (std::size_t m = 0; m < count; ++m) {
                if (present_[m] && best_[m].to == h) best_[m] = bestFor(members[m], l);
            }
        }
    }

private:
    struct Choice {
        int32_t distance = 0;
        int32_t to = 0;
    };

    Choice bestFor(int g, int32_t l) const {
        const RasterCell& cell = cells_[g];
        const int32_t here = distanceTo(cell, centres_[static_cast<std::size_t>(l)]);
        // d <= 1.5 here, in whole numbers.
        const int64_t reach = 3 * static_cast<int64_t>(here);
        Choice choice;
        const int32_t u = clusters_.size();
        for (int32_t h = 1; h <= u; ++h) {
            if (h == l) continue;
            const int32_t d = distanceTo(cell, centres_[static_cast<std::size_t>(h)]);
            if (d > limit_ || 2 * static_cast<int64_t>(d) > reach) continue;
            if (choice.to != 0 && d >= choice.distance) continue;
            if (!(static_cast<int64_t>(clusters_[h].lines) + cell.lines < lineLimit_)) continue;
            choice = {d, h};
        }
        return choice;
    }

    CellTable& cells_;
    ClusterTable& clusters_;
    const std::vector<Centre>& centres_;
    int32_t limit_;
    int32_t lineLimit_;
    std::vector<Choice> best_;
    std::vector<char> present_;
};

int64_t runPass(WirecenterRun& run, const RunSettings& settings, RecentringRule rule,
                NearestCache& cache) {
    CellTable& cells = run.cells;
    ClusterTable& clusters = run.clusters;
    const int n = cells.size();
    const int32_t limit = run.effectiveDistanceLimit;
    int32_t u = clusters.size();

    // The centres of the start of the pass: every distance of the nearest-centre step and
    // of the relief is measured to them.
    std::vector<Centre> centres(static_cast<std::size_t>(u) + 1);
    for (int32_t k = 1; k <= u; ++k) {
        centres[static_cast<std::size_t>(k)] = {clusters[k].x, clusters[k].y};
        clusters[k].lines = 0;
        clusters[k].noise = 0;
        clusters[k].cellCount = 0;
    }

    assignNearest(cells, clusters, centres, cache);

    bool anyAbove = false;
    for (int32_t k = 1; k <= u; ++k) {
        if (clusters[k].lines > run.lineLimit && clusters[k].cellCount > 1) anyAbove = true;
    }
    if (anyAbove) {
        // The cells of every cluster in cell order.
        std::vector<int> first(static_cast<std::size_t>(u) + 2, 0);
        std::vector<int> order(static_cast<std::size_t>(n));
        for (const RasterCell& cell : cells) ++first[static_cast<std::size_t>(cell.cluster) + 1];
        for (std::size_t k = 1; k < first.size(); ++k) first[k] += first[k - 1];
        std::vector<int> fill(first.begin(), first.end() - 1);
        for (int g = 1; g <= n; ++g) {
            order[static_cast<std::size_t>(fill[static_cast<std::size_t>(cells[g].cluster)]++)] = g;
        }
        Relief relief(run, centres);
        std::vector<int> members;
        for (int32_t l = 1; l <= u; ++l) {
            // A cluster that has received a cell is below the limit, so the cells of a
            // cluster to be relieved are still those the nearest-centre step gave it.
            if (!(clusters[l].lines > run.lineLimit && clusters[l].cellCount > 1)) continue;
            members.assign(order.begin() + first[static_cast<std::size_t>(l)],
                           order.begin() + first[static_cast<std::size_t>(l) + 1]);
            relief.relieve(l, members);
        }
    }

    bool emptied = false;
    for (const Cluster& c : clusters) emptied = emptied || c.lines <= 0;
    if (emptied) {
        std::vector<int32_t> before(static_cast<std::size_t>(n) + 1, 0);
        for (int g = 1; g <= n; ++g) before[static_cast<std::size_t>(g)] = cells[g].cluster;
        const int32_t oldCount = u;
        u = compactClusters(cells, clusters);
        renumberCache(cells, before, oldCount, u, cache);
    }

    std::vector<LineSums> sums(static_cast<std::size_t>(u) + 1);
    for (const RasterCell& cell : cells) sums[static_cast<std::size_t>(cell.cluster)].add(cell);
    std::vector<Centre> candidate(static_cast<std::size_t>(u) + 1);
    for (int32_t k = 1; k <= u; ++k) {
        candidate[static_cast<std::size_t>(k)] = lineWeightedCentre(sums[static_cast<std::size_t>(k)]);
    }
    std::vector<int64_t> noise(static_cast<std::size_t>(u) + 1, 0);
    std::vector<int32_t> largest(static_cast<std::size_t>(u) + 1, 0);
    for (const RasterCell& cell : cells) {
        const std::size_t k = static_cast<std::size_t>(cell.cluster);
        const int32_t d = distanceTo(cell, candidate[k]);
        noise[k] += static_cast<int64_t>(cell.lines) * d;
        largest[k] = std::max(largest[k], d);
    }
    for (int32_t k = 1; k <= u; ++k) {
        const std::size_t i = static_cast<std::size_t>(k);
        bool take = largest[i] < limit;
        // The second reassignment also refuses a centre that would raise the noise.
        if (rule == RecentringRule::Second) take = take && noise[i] <= clusters[k].noise;
        if (take) {
            clusters[k].x = candidate[i].x;
            clusters[k].y = candidate[i].y;
            clusters[k].noise = noise[i];
        }
    }

    if (settings.make_plot) plotAssignmentLines(run);

    int64_t total = 0;
    for (const Cluster& c : clusters) total += c.noise;
    return total;
}

}  // namespace

int64_t reassignmentPass(WirecenterRun& run, const RunSettings& settings, RecentringRule rule) {
    NearestCache cache;
    return runPass(run, settings, rule, cache);
}

int runReassignmentPasses(WirecenterRun& run, const RunSettings& settings, RecentringRule rule,
                          const std::string& noiseLabel) {
    NearestCache cache;
    int passes = 0;
    for (int pass = 1; pass <= kMaxReassignmentPasses; ++pass) {
        passes = pass;
        const int64_t total = runPass(run, settings, rule, cache);
        if (total == run.currentNoise) break;
        run.currentNoise = total;
    }
    run.view.logLine(textLine("Reassignment passes: ", passes));
    run.view.logLine(textLine(noiseLabel, run.currentNoise));
    return passes;
}

bool selectFullOptimization(const WirecenterRun& run, const RunSettings& settings) {
    // Converted for every wirecenter, whatever the choice, so a bad text always stops.
    const double maxPopCells = strictNumber(settings.max_pop_cells, "Max pop cells");
    if (settings.use_fullopt) return true;
    return settings.use_auto && static_cast<double>(run.cellCount()) <= maxPopCells;
}

}  // namespace wc
