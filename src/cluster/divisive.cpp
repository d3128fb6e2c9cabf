// The divisive method. Cluster 1, the remainder, starts with every cell; clusters are
// split off it one at a time, each seeded with the remainder's farthest cell and grown
// greedily with the cell that gains most by leaving the remainder, while it stays under
// the fill cap and every member stays within the distance limit of the new centre. Then
// clusters of fewer than 20 lines are merged into neighbours that can take them.
//
// The plain rule scans the whole cell table for every question; tests/reference keeps
// that form and the tests compare the two on many generated cell tables.
//
// Techniques:
// - Running line sums. The remainder, the growing cluster and every cluster of the merge
//   step keep the exact integer sums of lines, x times lines and y times lines of their
//   cells, so a centre "recomputed from the cells" is one division.
// - The rotation of L1 into L-infinity. With u = x + y and v = x - y, |dx| + |dy| equals
//   max(|du|, |dv|), so the farthest member of a set from any point follows from the four
//   extremes of u and v (RotatedBounds): the centre test and the merge step's distance
//   test never visit the members.
// - A best-first candidate scan with lower bounds (see Remainder). The difference
//   d = t - r that picks the next cell is 1-Lipschitz in the two centres: when they move
//   by m feet together, every d and every t changes by at most m. Cells wait keyed by
//   lower bounds that stay valid as the running total of those moves (the drift) grows:
//   those within the limit in a binary heap, and the scan stops as soon as no waiting
//   cell can beat or tie the best; those beyond it until the drift reaches their keys.
// - A bucket queue for the cells beyond the limit. Most of them wait until the next seed,
//   so they go into buckets of equal key ranges at a constant cost, and a scan takes the
//   due ones out of the lowest buckets only: no heap of them is built at every seed.
// - Lazy deletion with versions. A waiting entry names a place in the remainder's list and
//   the version that place had when the entry was made; whenever a cell's state changes
//   its version is raised, and an out-of-date entry is dropped when it is popped.
// - A diameter prefilter in the merge step: every point lies at least half the union's
//   diameter from one of its members, so a union more than twice the limit across fails
//   the distance test without the test being run.
//
// Invariants, while clusters are split off:
// 1. The remainder's list holds its cells in ascending cell number (0 for a cell that
//    has left since the last seed), and its sums are those of exactly those cells.
// 2. grownSums and grownBounds are the sums and the rotated extremes of cluster U's cells;
//    cluster U's centre is lineWeightedCentre(grownSums).
// 3. A cell's eligible mark is false exactly when rejected_ is set for it, and then its
//    place is in rejectedList_.
// 4. From the first scan after a seed on (that scan is a plain one and fills near_ and far_),
//    between two scans every remainder cell that is eligible and still fits the fill cap
//    has one entry of its present version in near_ or in far_ (a re-eligible cell may wait
//    with the key kLookNow, which is looked at first).
// 5. For an entry of the present version in near_, key - drift_ is at most the cell's
//    present d; in far_, the cell's present t is at least limit + (key - drift_), so it
//    cannot be within the limit while key > drift_.
// 6. A cell marked tooBig_ does not fit the fill cap and will not fit it again before the
//    next seed, because cluster U's lines only grow and the cap is fixed.
//
// Why the result is the plain rule's. The plain scan chooses, among the eligible cells of
// the remainder that fit the fill cap and lie within the limit of cluster U's centre, the
// first in cell order with the smallest d, provided d < 0. Cells that no longer fit
// (invariant 6) and cells whose mark is false (invariant 3) are not candidates there
// either. Every other cell waits in near_ or far_ (invariant 4). A far_ cell whose key is
// above the drift is beyond the limit (invariant 5), so not a candidate. A near_ cell
// whose bound exceeds the best d found so far (or -1 while none is found, as only a
// negative d is chosen) cannot beat it or tie it (invariant 5). Every cell that can is
// looked at with its exact t and d, and among equal d the lower place in the list wins,
// which is the lower cell number (invariant 1). When near_ and far_ would hand out more than
// one cell in kFullScanShare anyway, one plain scan in cell order is made instead, which
// is the plain rule itself. The seed, the centre test, the recomputed remainder and the
// merge step use exact sums and exact extremes (invariants 1 and 2), so they give the
// plain rule's numbers; the merge step's prefilter skips only pairs whose test would fail.
#include "cluster/divisive.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "cluster/rotated_bounds.h"
#include "common/numbers.h"
#include "common/text_line.h"
#include "run/cluster_table.h"
#include "run/run_settings.h"
#include "run/wirecenter_run.h"

namespace wc {

namespace {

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
            // first. Every point, the trial centre included, lies at least half the
            // union's diameter from one of its members; the two spare feet keep the skip
            // safe whatever the rounding of the computed distances.
            if (a + b > run.lineLimit) continue;
            RotatedBounds unionBounds = gg.bounds;
            unionBounds.add(hh.bounds);
            if (unionBounds.diameter() > 2 * static_cast<int64_t>(limit) + 2) continue;

            LineSums both = gg.sums;
            both.add(hh.sums);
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

// Entries waiting until a growing value (the drift) reaches their keys, in buckets of
// equal key ranges above the value at filling time: a look takes out the due entries of
// the lowest buckets only, and an entry goes in at a constant cost. Most cells wait here
// until the next seed, so neither a heap nor a pass over all of them is paid per look.
template <class E>
class BucketQueue {
public:
    void clear() {
        for (std::size_t b = lowest_; b < buckets_.size(); ++b) buckets_[b].clear();
        lowest_ = 0;
    }

    // Refills with entries whose keys all exceed `level`; `entries` is left empty.
    void fill(int64_t level, std::vector<E>& entries) {
        clear();
        if (buckets_.empty()) buckets_.resize(kBuckets);
        base_ = level + 1;
        int64_t highest = base_;
        for (const E& e : entries) highest = std::max(highest, e.key);
        width_ = (highest - base_) / static_cast<int64_t>(kBuckets) + 1;
        for (const E& e : entries) add(e);
        entries.clear();
    }

    // Keys are above every bucket already emptied (the level only grows); keys past the
    // last bucket's range share it.
    void add(const E& e) {
        const int64_t b = (e.key - base_) / width_;
        const std::size_t at = b < static_cast<int64_t>(kBuckets) ? static_cast<std::size_t>(b)
                                                                  : kBuckets - 1;
        buckets_[at].push_back(e);
    }

    // Moves the entries with key <= level that `keep` accepts to `due` and drops those
    // it does not, looking only at the buckets whose ranges the level has reached.
    template <class Keep>
    void takeDue(int64_t level, Keep keep, std::vector<E>& due) {
        if (buckets_.empty()) return;
        const auto start = [&](std::size_t bucket) {
            return base_ + static_cast<int64_t>(bucket) * width_;
        };
        while (start(lowest_) <= level) {
            std::vector<E>& bucket = buckets_[lowest_];
            std::size_t kept = 0;
            for (const E& e : bucket) {
                if (!keep(e)) continue;
                if (e.key <= level) {
                    due.push_back(e);
                } else {
                    bucket[kept++] = e;
                }
            }
            bucket.resize(kept);
            if (lowest_ + 1 == kBuckets || start(lowest_ + 1) > level + 1) break;
            ++lowest_;  // its whole range is passed, so it is empty and nothing comes in
        }
    }

private:
    static constexpr std::size_t kBuckets = 64;
    std::vector<std::vector<E>> buckets_;
    std::size_t lowest_ = 0;  // the buckets below it are empty and stay so
    int64_t base_ = 0;        // the least key of bucket 0
    int64_t width_ = 1;
};

// The remainder (cluster 1) while clusters are split off it: its cells in cell order with
// their line sums, and the candidate scan.
//
// A cell is chosen only when its distance t to the growing cluster's centre is within the
// limit and d = t - r < 0, r its distance to the remainder's centre; the chosen one has
// the smallest d, the first in cell order among equals. When the two centres move by a
// total of m feet, t and d change by at most m. The scan keeps a running sum of the
// centres' moves (`drift_`), so a value looked at earlier bounds the present one, and
// looks at cells best first: those within the limit wait in a heap by the lower bound
// of their d, and the scan stops as soon as no waiting cell can beat (or tie with) the
// best found; those beyond the limit wait in a bucket queue until the drift could have
// brought them within it. A cell that no longer fits the fill cap leaves both until the
// next seed, one that failed the centre test until the next successful addition, as its
// eligible mark says.
class Remainder {
public:
    explicit Remainder(const CellTable& cells) : cells_(cells) {
        const int n = cells.size();
        members_.reserve(static_cast<std::size_t>(n));
        for (int g = 1; g <= n; ++g) {
            members_.push_back(g);
            sums_.add(cells[g]);
        }
        count_ = n;
        rejected_.assign(static_cast<std::size_t>(n) + 1, 0);
    }

    int count() const { return count_; }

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
        const auto it = std::find(members_.begin(), members_.end(), g);
        *it = 0;
        sums_.remove(cells_[g]);
        --count_;
    }

    // A new cluster is seeded: every cell may fit it again and is looked at afresh,
    // except those whose eligible mark is still false.
    void startCluster() {
        std::size_t kept = 0;
        rejectedList_.clear();
        near_.clear();
        far_.clear();
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (members_[i] == 0) continue;
            members_[kept] = members_[i];
            if (rejected_[static_cast<std::size_t>(members_[i])]) {
                rejectedList_.push_back(static_cast<uint32_t>(kept));
            }
            ++kept;
        }
        members_.resize(kept);
        version_.assign(kept, 0);
        tooBig_.assign(kept, 0);
        fresh_ = true;
    }

    void addDrift(int64_t feet) { drift_ += feet; }

    // The chosen cell of the candidate scan, 0 when there is none.
    int choose(const Cluster& grown, const Cluster& rest, double fillCap, int32_t limit) {
        // When the waiting cells would hand out a large share of the cells anyway, one look at
        // every cell in order is cheaper; it refills near_ and far_.
        if (fresh_ || kFullScanShare * lastLooks_ > static_cast<std::size_t>(count_)) {
            return chooseFromAll(grown, rest, fillCap, limit);
        }
        const double grownLines = grown.lines;
        bool found = false;
        int64_t smallest = 0;
        uint32_t chosenAt = 0;
        looked_.clear();
        // Looks at one cell: it leaves for good when it no longer fits, goes to wait
        // beyond the limit, or is kept with its present difference.
        auto look = [&](const Entry& e) {
            const RasterCell& cell = cells_[members_[e.position]];
            if (!(grownLines + cell.lines <= fillCap)) {
                ++version_[e.position];  // the cluster's lines only grow until the next seed
                tooBig_[e.position] = 1;
                return;
            }
            const int32_t t = rectilinearDistance(cell, grown.x, grown.y);
            if (t > limit) {
                far_.add({static_cast<int64_t>(t) - limit + drift_, e.position, e.version});
                return;
            }
            const int64_t diff = static_cast<int64_t>(t) - rectilinearDistance(cell, rest.x, rest.y);
            if (diff < 0 && (!found || diff < smallest || (diff == smallest && e.position < chosenAt))) {
                found = true;
                smallest = diff;
                chosenAt = e.position;
            }
            looked_.push_back({diff + drift_, e.position, e.version});
        };
        // Cells beyond the limit that the drift may have brought within it.
        due_.clear();
        far_.takeDue(drift_, [&](const Entry& e) { return valid(e); }, due_);
        for (const Entry& e : due_) look(e);
        while (!near_.empty()) {
            const Entry e = near_.front();
            if (!valid(e)) {
                popHeap(near_);
                continue;
            }
            // Nothing waiting can be chosen once its bound passes the best found (or -1,
            // as only a negative difference is chosen).
            const int64_t bound = found ? smallest : -1;
            if (e.key != kLookNow && e.key - drift_ > bound) break;
            popHeap(near_);
            look(e);
        }
        for (const Entry& e : looked_) pushHeap(near_, e);
        lastLooks_ = looked_.size();
        if (!found) return 0;
        chosenAt_ = chosenAt;
        return members_[chosenAt_];
    }

    // The first scan after a seed looks at every cell in cell order and fills near_ and far_.
    int chooseFromAll(const Cluster& grown, const Cluster& rest, double fillCap, int32_t limit) {
        fresh_ = false;
        near_.clear();
        due_.clear();
        const double grownLines = grown.lines;
        int64_t smallest = 0;
        int chosen = 0;
        for (std::size_t i = 0; i < members_.size(); ++i) {
            const uint32_t position = static_cast<uint32_t>(i);
            if (members_[i] == 0 || tooBig_[i]) continue;
            if (rejected_[static_cast<std::size_t>(members_[i])]) continue;
            const RasterCell& cell = cells_[members_[i]];
            if (!(grownLines + cell.lines <= fillCap)) {
                tooBig_[i] = 1;
                continue;
            }
            const uint32_t version = ++version_[i];
            const int32_t t = rectilinearDistance(cell, grown.x, grown.y);
            if (t > limit) {
                due_.push_back({static_cast<int64_t>(t) - limit + drift_, position, version});
                continue;
            }
            const int64_t diff = static_cast<int64_t>(t) - rectilinearDistance(cell, rest.x, rest.y);
            if (diff < smallest) {
                smallest = diff;
                chosen = static_cast<int>(i) + 1;
            }
            near_.push_back({diff + drift_, position, version});
        }
        std::make_heap(near_.begin(), near_.end(), Later{});
        far_.fill(drift_, due_);
        lastLooks_ = 0;
        if (chosen == 0) return 0;
        chosenAt_ = static_cast<uint32_t>(chosen - 1);
        return members_[chosenAt_];
    }

    // The chosen cell failed the centre test: its eligible mark becomes false.
    void reject(int g) {
        ++version_[chosenAt_];
        rejected_[static_cast<std::size_t>(g)] = 1;
        rejectedList_.push_back(chosenAt_);
    }

    // A cell joined the growing cluster: every eligible mark becomes true again.
    void acceptChosen(int g) {
        for (uint32_t i : rejectedList_) {
            if (members_[i] == 0) continue;
            rejected_[static_cast<std::size_t>(members_[i])] = 0;
            pushHeap(near_, {kLookNow, i, version_[i]});
        }
        rejectedList_.clear();
        members_[chosenAt_] = 0;
        ++version_[chosenAt_];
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
    // A cell waiting in a heap: near_ by its d plus the drift when it was looked at (so
    // key - drift_ bounds its present d from below), far_ by the drift at which it may
    // have come within the limit. Only the entry with the position's present version
    // counts.
    struct Entry {
        int64_t key;
        uint32_t position;
        uint32_t version;
    };
    // The key of a cell that became eligible again: it is looked at in the next scan.
    static constexpr int64_t kLookNow = std::numeric_limits<int64_t>::min();
    // A scan that looked at more than one remainder cell in this many makes the next scan
    // a plain one in cell order: past that share waiting costs more than they save.
    static constexpr std::size_t kFullScanShare = 16;
    struct Later {
        bool operator()(const Entry& a, const Entry& b) const { return a.key > b.key; }
    };
    static void pushHeap(std::vector<Entry>& heap, const Entry& e) {
        heap.push_back(e);
        std::push_heap(heap.begin(), heap.end(), Later{});
    }
    static void popHeap(std::vector<Entry>& heap) {
        std::pop_heap(heap.begin(), heap.end(), Later{});
        heap.pop_back();
    }
    bool valid(const Entry& e) const {
        return members_[e.position] != 0 && version_[e.position] == e.version;
    }

    const CellTable& cells_;
    std::vector<int> members_;  // cell numbers in cell order; 0 for a cell that has left
    std::vector<uint32_t> version_;
    std::vector<Entry> near_, looked_, due_;
    BucketQueue<Entry> far_;
    std::vector<char> rejected_;  // by cell number: the eligible mark is false
    std::vector<uint32_t> rejectedList_;
    uint32_t chosenAt_ = 0;
    bool fresh_ = false;
    std::vector<char> tooBig_;  // by position: no longer fits the growing cluster
    std::size_t lastLooks_ = 0;
    LineSums sums_;
    int count_ = 0;
    int64_t drift_ = 0;
};

int64_t moved(const Cluster& before, const Cluster& after) {
    return rectilinearDistance(before.x, before.y, after.x, after.y);
}

// The limits of the split loop.
struct SplitLimits {
    double fillCap = 0;
    int32_t distance = 0;  // the effective distance limit
};

// Steps 6 and 7: the seed moves to a new cluster U at the end of the table, and the
// remainder is recomputed without it. Returns U.
int32_t seedCluster(WirecenterRun& run, Remainder& remainder, int seed) {
    CellTable& cells = run.cells;
    ClusterTable& clusters = run.clusters;
    clusters.push_back(Cluster{});
    const int32_t u = clusters.size();
    Cluster& grown = clusters[u];
    cells[seed].cluster = u;
    grown.x = cells[seed].x;
    grown.y = cells[seed].y;
    grown.lines = cells[seed].lines;
    grown.cellCount = 1;
    remainder.remove(seed);
    remainder.store(clusters[1]);
    remainder.startCluster();
    run.view.showStatus({textLine("Clusters: ", u)});
    return u;
}

// Step 8: cluster U, holding only its seed, grows until no cell is chosen.
void growCluster(WirecenterRun& run, Remainder& remainder, int32_t u, int seed,
                 const SplitLimits& limits) {
    CellTable& cells = run.cells;
    ClusterTable& clusters = run.clusters;
    Cluster& grown = clusters[u];
    LineSums grownSums;
    grownSums.add(cells[seed]);
    RotatedBounds grownBounds;
    grownBounds.add(cells[seed]);

    while (true) {
        const int chosen = remainder.choose(grown, clusters[1], limits.fillCap, limits.distance);
        if (chosen == 0) break;

        LineSums trialSums = grownSums;
        trialSums.add(cells[chosen]);
        const Centre trial = lineWeightedCentre(trialSums);
        // The chosen cell itself is not part of the centre test.
        if (grownBounds.farthestFrom(trial.x, trial.y) > limits.distance) {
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

}  // namespace

void runDivisiveMethod(WirecenterRun& run, const RunSettings& settings) {
    run.view.logLine("Clustering, using Divisive method.");
    // The fraction is held in single precision and the cap formed in double, so "33"
    // gives a cap of 660.0000262... lines, not 660.
    const float fraction = static_cast<float>(numericScan(settings.line_limit_fill) / 100.0);
    run.lineFillFraction = fraction;
    const SplitLimits limits{static_cast<double>(run.lineLimit) * static_cast<double>(fraction),
                             run.effectiveDistanceLimit};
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
        if (farthest <= limits.distance && limits.fillCap >= clusters[1].lines) break;
        if (seed == 0) break;  // only cells on one spot left: nothing can be split off
        const int32_t u = seedCluster(run, remainder, seed);
        growCluster(run, remainder, u, seed, limits);
    }

    mergeSmallClusters(run);
    compactClusters(cells, clusters);
}

}  // namespace wc
