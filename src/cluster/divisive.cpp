// The divisive method. Cluster 1, the remainder, starts with every cell; clusters are
// split off it one at a time, each seeded with the remainder's farthest cell and grown
// greedily with the cell that gains most by leaving the remainder, while it stays under
// the fill cap and every member stays within the distance limit of the new centre. Then
// clusters of fewer than 20 lines are merged into neighbours that can take them.
//
// The text scans the whole cell table for every question. Here the remainder is a list
// of its cells in cell order with its line sums kept up to date, the growing cluster
// keeps its sums and the extremes of its members (enough to answer the centre test
// exactly, see RotatedBounds), the eligible marks are reset by starting a new epoch, and
// the merge step keeps every cluster's members, sums and extremes. Scan orders and
// tie-breaks are those of the text; tests/reference holds the plain transcription.
#include "cluster/divisive.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "app/run_settings.h"
#include "app/wirecenter_run.h"
#include "cluster/cluster_table.h"
#include "common/numbers.h"
#include "common/text_line.h"

namespace wc {

namespace {

// The rectilinear distance |dx| + |dy| equals max(|du|, |dv|) in the rotated coordinates
// u = x + y, v = x - y. So the largest distance from a set of cells to a point is found
// from the four extremes of u and v over the set, without visiting its cells.
struct RotatedBounds {
    int64_t minU = std::numeric_limits<int64_t>::max();
    int64_t maxU = std::numeric_limits<int64_t>::min();
    int64_t minV = std::numeric_limits<int64_t>::max();
    int64_t maxV = std::numeric_limits<int64_t>::min();

    void add(const RasterCell& cell) {
        int64_t u = static_cast<int64_t>(cell.x) + cell.y;
        int64_t v = static_cast<int64_t>(cell.x) - cell.y;
        minU = std::min(minU, u);
        maxU = std::max(maxU, u);
        minV = std::min(minV, v);
        maxV = std::max(maxV, v);
    }
    void add(const RotatedBounds& other) {
        minU = std::min(minU, other.minU);
        maxU = std::max(maxU, other.maxU);
        minV = std::min(minV, other.minV);
        maxV = std::max(maxV, other.maxV);
    }
    bool empty() const { return minU > maxU; }
    // The largest distance from a member to the point; the set must not be empty.
    int64_t farthestFrom(int32_t x, int32_t y) const {
        int64_t u = static_cast<int64_t>(x) + y;
        int64_t v = static_cast<int64_t>(x) - y;
        return std::max(std::max(maxU - u, u - minU), std::max(maxV - v, v - minV));
    }
    // The largest distance between two members.
    int64_t diameter() const { return std::max(maxU - minU, maxV - minV); }
};

void addSums(LineSums& to, const LineSums& from) {
    to.lines += from.lines;
    to.xLines += from.xLines;
    to.yLines += from.yLines;
}

// A cluster during the merge step.
struct MergeGroup {
    std::vector<int> members;
    LineSums sums;
    RotatedBounds bounds;
};

void mergeSmallClusters(WirecenterRun& run) {
    CellTable& cells = run.cells;
    ClusterTable& clusters = run.clusters;
    const int32_t u = clusters.size();
    const int32_t limit = run.effectiveDistanceLimit;

    std::vector<MergeGroup> groups(static_cast<std::size_t>(u) + 1);
    for (int g = 1; g <= cells.size(); ++g) {
        MergeGroup& group = groups[static_cast<std::size_t>(cells[g].cluster)];
        group.members.push_back(g);
        group.sums.add(cells[g]);
        group.bounds.add(cells[g]);
    }
    std::vector<char> alive(static_cast<std::size_t>(u) + 1, 1);

    for (int32_t g = 1; g <= u; ++g) {
        if (!alive[static_cast<std::size_t>(g)]) continue;
        for (int32_t h = 1; h <= u; ++h) {
            if (g == h) continue;
            MergeGroup& gg = groups[static_cast<std::size_t>(g)];
            MergeGroup& hh = groups[static_cast<std::size_t>(h)];
            const int64_t a = gg.sums.lines;
            const int64_t b = hh.sums.lines;
            if (!(a < 20 || b < 20)) continue;
            // Both tests must pass and neither has side effects, so the cheap ones go
            // first. Every point lies at least half the union's diameter from its
            // farthest member; one foot of margin covers the rounding of the trial x.
            if (a + b > run.lineLimit) continue;
            RotatedBounds unionBounds = gg.bounds;
            unionBounds.add(hh.bounds);
            if (unionBounds.diameter() > 2 * static_cast<int64_t>(limit) + 2) continue;

            LineSums both = gg.sums;
            addSums(both, hh.sums);
            // The distance test takes the trial x unrounded, its y rounded.
            const double trialX = static_cast<double>(both.xLines) / static_cast<double>(a + b);
            const Centre rounded = lineWeightedCentre(both);
            double largest = 0;
            for (const std::vector<int>* list : {&gg.members, &hh.members}) {
                for (int c : *list) {
                    double d = std::fabs(cells[c].x - trialX) +
                               std::fabs(static_cast<double>(cells[c].y) - rounded.y);
                    if (d > largest) largest = d;
                }
            }
            if (!(largest <= limit)) continue;

            for (int c : hh.members) cells[c].cluster = g;
            clusters[g].lines = checkedInt32(a + b);
            clusters[g].x = rounded.x;
            clusters[g].y = rounded.y;
            clusters[g].cellCount =
                static_cast<int16_t>(clusters[g].cellCount + clusters[h].cellCount);
            clusters[h].lines = 0;
            clusters[h].cellCount = 0;
            alive[static_cast<std::size_t>(h)] = 0;
            gg.members.insert(gg.members.end(), hh.members.begin(), hh.members.end());
            gg.sums = both;
            gg.bounds = unionBounds;
            hh = MergeGroup{};
        }
    }
}


// The remainder (cluster 1) while clusters are split off it: its cells in cell order with
// their line sums, and for each cell a bound that lets the candidate scan pass over cells
// that cannot be chosen.
//
// A cell is chosen only when its distance t to the growing cluster's centre is within the
// limit and t - r < 0, r its distance to the remainder's centre. When the two centres move
// by a total of m feet, t and t - r change by at most m. So the scan keeps a running sum
// of the centres' moves (`drift_`) and, for each cell it evaluates, the drift up to which
// the cell surely stays out: while the drift has not passed that mark the cell is skipped.
// Cells that no longer fit the fill cap stay out until the next seed, cells that failed
// the centre test until the next successful addition, as their eligible marks say.
class Remainder {
public:
    static constexpr int64_t kOut = std::numeric_limits<int64_t>::max();
    static constexpr int64_t kLook = std::numeric_limits<int64_t>::min();

    explicit Remainder(const CellTable& cells) : cells_(cells) {
        const int n = cells.size();
        members_.reserve(static_cast<std::size_t>(n));
        for (int g = 1; g <= n; ++g) {
            members_.push_back(g);
            sums_.add(cells[g]);
        }
        count_ = n;
        skipUntil_.assign(members_.size(), kLook);
        rejected_.assign(static_cast<std::size_t>(n) + 1, 0);
    }

    int count() const { return count_; }
    const LineSums& sums() const { return sums_; }

    // The first cell strictly farthest from the point, and its distance (0 and 0 when no
    // cell lies away from it).
    int farthestFrom(int32_t x, int32_t y, int32_t& distance) const {
        distance = 0;
        int seed = 0;
        for (int g : members_) {
            if (g == 0) continue;
            const int32_t d = rectilinearDistance(cells_[g], x, y);
            if (d > distance) {
                distance = d;
                seed = g;
            }
        }
        return seed;
    }

    // Takes a seed out; the list is compacted by the startCluster that follows.
    void remove(int g) {
        const std::size_t i =
            static_cast<std::size_t>(std::find(members_.begin(), members_.end(), g) - members_.begin());
        members_[i] = 0;
        skipUntil_[i] = kOut;
        sums_.remove(cells_[g]);
        --count_;
    }

    // A new cluster is seeded: every cell may fit it again, except those whose eligible
    // mark is still false.
    void startCluster() {
        std::size_t kept = 0;
        rejectedList_.clear();
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (members_[i] == 0) continue;
            members_[kept] = members_[i];
            const bool rejected = rejected_[static_cast<std::size_t>(members_[i])] != 0;
            skipUntil_[kept] = rejected ? kOut : kLook;
            if (rejected) rejectedList_.push_back(kept);
            ++kept;
        }
        members_.resize(kept);
        skipUntil_.resize(kept);
    }

    void addDrift(int64_t feet) { drift_ += feet; }

    // The chosen cell of the candidate scan, 0 when there is none.
    int choose(const Cluster& grown, const Cluster& rest, double fillCap, int32_t limit) {
        int chosen = 0;
        int64_t smallest = 0;
        const double grownLines = grown.lines;
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (skipUntil_[i] >= drift_) continue;
            const RasterCell& cell = cells_[members_[i]];
            if (!(grownLines + cell.lines <= fillCap)) {
                skipUntil_[i] = kOut;  // the cluster's lines only grow until the next seed
                continue;
            }
            const int32_t t = rectilinearDistance(cell, grown.x, grown.y);
            const int64_t diff = static_cast<int64_t>(t) - rectilinearDistance(cell, rest.x, rest.y);
            const int64_t overLimit = static_cast<int64_t>(t) - limit - 1;
            skipUntil_[i] = drift_ + std::max(diff, overLimit);
            if (t <= limit && diff < smallest) {
                smallest = diff;
                chosen = static_cast<int>(i) + 1;
            }
        }
        if (chosen == 0) return 0;
        chosenAt_ = static_cast<std::size_t>(chosen - 1);
        return members_[chosenAt_];
    }

    // The chosen cell failed the centre test: its eligible mark becomes false.
    void reject(int g) {
        skipUntil_[chosenAt_] = kOut;
        rejected_[static_cast<std::size_t>(g)] = 1;
        rejectedList_.push_back(chosenAt_);
    }

    // A cell joined the growing cluster: every eligible mark becomes true again.
    void acceptChosen(int g) {
        for (std::size_t i : rejectedList_) {
            if (members_[i] == 0) continue;
            rejected_[static_cast<std::size_t>(members_[i])] = 0;
            skipUntil_[i] = kLook;
        }
        rejectedList_.clear();
        members_[chosenAt_] = 0;
        skipUntil_[chosenAt_] = kOut;
        sums_.remove(cells_[g]);
        --count_;
    }

    // Cluster 1's lines, count and centre, as a recomputation from its cells gives them.
    void store(Cluster& cluster) const {
        cluster.lines = checkedInt32(sums_.lines);
        cluster.cellCount = static_cast<int16_t>(count_);
        const Centre c = lineWeightedCentre(sums_);
        cluster.x = c.x;
        cluster.y = c.y;
    }

private:
    const CellTable& cells_;
    std::vector<int> members_;  // cell numbers in cell order; 0 for a cell that has left
    std::vector<int64_t> skipUntil_;
    std::vector<char> rejected_;  // by cell number: the eligible mark is false
    std::vector<std::size_t> rejectedList_;
    std::size_t chosenAt_ = 0;
    LineSums sums_;
    int count_ = 0;
    int64_t drift_ = 0;
};

int64_t moved(const Cluster& before, const Cluster& after) {
    return std::abs(static_cast<int64_t>(after.x) - before.x) +
           std::abs(static_cast<int64_t>(after.y) - before.y);
}

}  // namespace

void runDivisiveMethod(WirecenterRun& run, const RunSettings& settings) {
    run.view.logLine("Clustering, using Divisive method.");
    // The fraction is held in single precision and the cap formed in double, so "33"
    // gives a cap of 660.0000262... lines, not 660.
    const float fraction = static_cast<float>(numericScan(settings.line_limit_fill) / 100.0);
    run.lineFillFraction = fraction;
    const double fillCap = static_cast<double>(run.lineLimit) * static_cast<double>(fraction);
    const int32_t limit = run.effectiveDistanceLimit;
    CellTable& cells = run.cells;
    ClusterTable& clusters = run.clusters;

    clusters.clear();
    clusters.push_back(Cluster{});
    for (RasterCell& cell : cells) cell.cluster = 1;
    Remainder remainder(cells);
    remainder.store(clusters[1]);

    while (true) {
        int32_t farthest = 0;
        const int seed = remainder.farthestFrom(clusters[1].x, clusters[1].y, farthest);
        if (remainder.count() == 1) break;
        if (farthest <= limit && fillCap >= clusters[1].lines) break;
        if (seed == 0) break;  // only cells on one spot left: nothing can be split off

        clusters.push_back(Cluster{});
        const int32_t u = clusters.size();
        Cluster& grown = clusters[u];
        cells[seed].cluster = u;
        grown.x = cells[seed].x;
        grown.y = cells[seed].y;
        grown.lines = cells[seed].lines;
        grown.cellCount = 1;
        LineSums grownSums;
        grownSums.add(cells[seed]);
        RotatedBounds grownBounds;
        grownBounds.add(cells[seed]);
        remainder.remove(seed);
        remainder.store(clusters[1]);
        remainder.startCluster();
        run.view.showStatus({textLine("Clusters: ", u)});

        while (true) {
            const int chosen = remainder.choose(grown, clusters[1], fillCap, limit);
            if (chosen == 0) break;

            LineSums trialSums = grownSums;
            trialSums.add(cells[chosen]);
            const Centre trial = lineWeightedCentre(trialSums);
            // The chosen cell itself is not part of the centre test.
            if (grownBounds.farthestFrom(trial.x, trial.y) > limit) {
                remainder.reject(chosen);
                continue;
            }

            const Cluster before = grown;
            const Cluster restBefore = clusters[1];
            cells[chosen].cluster = u;
            grown.x = trial.x;
            grown.y = trial.y;
            grown.lines = checkedInt32(trialSums.lines);
            grown.cellCount = static_cast<int16_t>(grown.cellCount + 1);
            grownSums = trialSums;
            grownBounds.add(cells[chosen]);
            remainder.acceptChosen(chosen);
            remainder.store(clusters[1]);
            remainder.addDrift(moved(before, grown) + moved(restBefore, clusters[1]));
        }
    }

    mergeSmallClusters(run);
    compactClusters(cells, clusters);
}

}  // namespace wc
