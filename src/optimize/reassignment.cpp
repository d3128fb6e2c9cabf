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

// The centres of the start of a pass in square buckets, so that a cell's nearest centre
// is found by looking at the buckets around it ring by ring. A centre in a bucket r rings
// away lies at least (r - 1) bucket sides from the cell, even when the cell is outside
// the grid; so once that bound exceeds the best distance found, no farther centre can
// beat it or tie with it.
class CentreGrid {
public:
    explicit CentreGrid(const std::vector<Centre>& centres) : centres_(centres) {
        const int u = static_cast<int>(centres.size()) - 1;
        minX_ = minY_ = std::numeric_limits<int32_t>::max();
        int32_t maxX = std::numeric_limits<int32_t>::min(), maxY = maxX;
        for (int k = 1; k <= u; ++k) {
            minX_ = std::min(minX_, centres[static_cast<std::size_t>(k)].x);
            minY_ = std::min(minY_, centres[static_cast<std::size_t>(k)].y);
            maxX = std::max(maxX, centres[static_cast<std::size_t>(k)].x);
            maxY = std::max(maxY, centres[static_cast<std::size_t>(k)].y);
        }
        const double width = static_cast<double>(maxX) - minX_ + 1;
        const double height = static_cast<double>(maxY) - minY_ + 1;
        // About one centre per bucket.
        double side = std::sqrt(width * height * 2.0 / std::max(u, 1));
        side = std::max(side, std::max(width, height) / 256.0);
        side_ = static_cast<int64_t>(std::ceil(std::max(side, 1.0)));
        columns_ = static_cast<int>((static_cast<int64_t>(maxX) - minX_) / side_ + 1);
        rows_ = static_cast<int>((static_cast<int64_t>(maxY) - minY_) / side_ + 1);

        // Buckets as ranges of one array; centres in ascending number within a bucket.
        start_.assign(static_cast<std::size_t>(columns_) * rows_ + 1, 0);
        for (int k = 1; k <= u; ++k) ++start_[bucketOf(centres[static_cast<std::size_t>(k)]) + 1];
        for (std::size_t b = 1; b < start_.size(); ++b) start_[b] += start_[b - 1];
        members_.resize(static_cast<std::size_t>(u));
        std::vector<int> fill(start_.begin(), start_.end() - 1);
        for (int k = 1; k <= u; ++k) {
            members_[static_cast<std::size_t>(fill[bucketOf(centres[static_cast<std::size_t>(k)])]++)] = k;
        }
    }

    // The nearest centre, ties to the lower number; 0 when every centre is at least
    // 2147483647 away (the text's starting best). `best` receives the distance. `hint` is
    // a centre likely to be near (the cell's cluster of the last pass), 0 for none: it
    // only shortens the search, the result is the same.
    int32_t nearest(const RasterCell& cell, int32_t hint, int32_t& best) const {
        best = kNoDistance;
        int32_t found = 0;
        if (hint >= 1 && hint < static_cast<int32_t>(centres_.size())) {
            const int32_t d = distanceTo(cell, centres_[static_cast<std::size_t>(hint)]);
            if (d < best) {
                best = d;
                found = hint;
            }
        }
        // Every centre of a bucket lies at least the bucket's rectilinear gap away.
        auto visit = [&](int i, int j) {
            const int64_t left = minX_ + i * side_, bottom = minY_ + j * side_;
            const int64_t gapX = std::max<int64_t>({0, left - cell.x, cell.x - (left + side_ - 1)});
            const int64_t gapY = std::max<int64_t>({0, bottom - cell.y, cell.y - (bottom + side_ - 1)});
            if (gapX + gapY > best) return;
            const std::size_t b = static_cast<std::size_t>(j) * columns_ + i;
            for (int m = start_[b]; m < start_[b + 1]; ++m) {
                const int32_t k = members_[static_cast<std::size_t>(m)];
                const int32_t d = distanceTo(cell, centres_[static_cast<std::size_t>(k)]);
                if (d < best || (d == best && found != 0 && k < found)) {
                    best = d;
                    found = k;
                }
            }
        };
        const int column = clampedIndex(cell.x, minX_, columns_);
        const int row = clampedIndex(cell.y, minY_, rows_);
        const int rings = std::max(std::max(column, columns_ - 1 - column),
                                   std::max(row, rows_ - 1 - row));
        visit(column, row);
        for (int r = 1; r <= rings; ++r) {
            if (static_cast<int64_t>(r - 1) * side_ > best) break;
            const int i0 = std::max(column - r, 0), i1 = std::min(column + r, columns_ - 1);
            if (row - r >= 0) {
                for (int i = i0; i <= i1; ++i) visit(i, row - r);
            }
            if (row + r < rows_) {
                for (int i = i0; i <= i1; ++i) visit(i, row + r);
            }
            const int j0 = std::max(row - r + 1, 0), j1 = std::min(row + r - 1, rows_ - 1);
            for (int j = j0; j <= j1; ++j) {
                if (column - r >= 0) visit(column - r, j);
                if (column + r < columns_) visit(column + r, j);
            }
        }
        return found;
    }

private:
    int clampedIndex(int32_t value, int32_t origin, int count) const {
        const int64_t offset = static_cast<int64_t>(value) - origin;
        if (offset < 0) return 0;
        return static_cast<int>(std::min<int64_t>(offset / side_, count - 1));
    }
    std::size_t bucketOf(const Centre& c) const {
        const int64_t i = (static_cast<int64_t>(c.x) - minX_) / side_;
        const int64_t j = (static_cast<int64_t>(c.y) - minY_) / side_;
        return static_cast<std::size_t>(j * columns_ + i);
    }

    const std::vector<Centre>& centres_;
    int32_t minX_ = 0, minY_ = 0;
    int64_t side_ = 1;
    int columns_ = 1, rows_ = 1;
    std::vector<int> start_;
    std::vector<int> members_;
};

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

}  // namespace

int64_t reassignmentPass(WirecenterRun& run, const RunSettings& settings, RecentringRule rule) {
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

    if (u >= 1) {
        const CentreGrid grid(centres);
        for (RasterCell& cell : cells) {
            int32_t d = 0;
            const int32_t k = grid.nearest(cell, cell.cluster, d);
            if (k == 0) continue;
            cell.cluster = k;
            Cluster& c = clusters[k];
            c.lines += cell.lines;
            c.noise += static_cast<int64_t>(cell.lines) * d;
            c.cellCount = static_cast<int16_t>(c.cellCount + 1);
        }
    }

    // The cells of every cluster in cell order, for the clusters to be relieved.
    std::vector<int> first(static_cast<std::size_t>(u) + 2, 0);
    bool anyAbove = false;
    for (int32_t k = 1; k <= u; ++k) {
        if (clusters[k].lines > run.lineLimit && clusters[k].cellCount > 1) anyAbove = true;
    }
    if (anyAbove) {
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

    u = compactClusters(cells, clusters);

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

int runReassignmentPasses(WirecenterRun& run, const RunSettings& settings, RecentringRule rule,
                          const std::string& noiseLabel) {
    int passes = 0;
    for (int pass = 1; pass <= kMaxReassignmentPasses; ++pass) {
        passes = pass;
        const int64_t total = reassignmentPass(run, settings, rule);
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
