// The agglomerative method. Every pass takes, among the allowed pairs of live nodes closer
// than the effective distance limit E, the one with the smallest distance, ties going to
// the pair whose later node comes first in the node list and then to the one whose earlier
// node does. Because the node list is kept in ascending node number, that order is simply
// the key (distance, later node, earlier node).
//
// A plain pass scans every pair, which makes the method cubic in the number of cells and
// needs two L x L matrices; tests/reference keeps that form and the tests compare the two
// pass by pass on many generated cell tables.
//
// Techniques (the structures are in agglomerative_index.h):
// - A short candidate list per later node b: its best few pairs with earlier nodes, by
//   (distance, earlier node), and a bound below which the list is known to be complete.
// - A tournament tree (a minimum tree) over the node numbers of each list's front
//   distance, whose root names the later node of the chosen pair.
// - Lazy deletion with versions. An entry records the version of its earlier node; a node
//   that leaves the node list or moves makes its entries out of date (stale) without
//   their being hunted down, and a stale entry is dropped when it reaches a list's front.
// - Spatial indexes to refill a list: the free cells in square buckets searched ring by
//   ring, the live clusters sorted by y and swept outwards.
// - The rotation of L1 into L-infinity for the distance test of a join: |dx| + |dy| is
//   the largest of the four sums +-dx +-dy, so the farthest cell of a cluster from a
//   centre follows from the extremes of x + y and x - y over its cells (RotatedBounds),
//   which only grow while the method runs.
// - Running line sums per cluster and a symmetric bit matrix of refused pairs.
// Distances are never stored: cells do not move, and a cluster's pairs are recomputed
// whenever its centre changes, so an entry that is not stale holds the distance of the
// present positions.
//
// Invariants, between two passes (a pair is valid when both nodes are live, it is not
// refused and its present distance is below E):
// 1. Every entry of b's list names an earlier node a < b, has a distance below E and does
//    not lie above the list's bound; an entry whose recorded version is a's present one, with a
//    live, holds the present distance and a pair that is not refused.
// 2. Every valid pair of b whose key is below the bound is in b's list, with its present
//    version. A list whose bound is not beyond every key (not complete) is never empty.
// 3. b's leaf of the tree holds the distance of the front of b's list (none when empty).
// 4. A pair is refused exactly when both bits of it are set; a node's pairs are allowed
//    again when the node moves.
// 5. The grid holds every free cell and no other (joined cells are marked 0); the sweep
//    holds every live cluster at its present centre; liveClusterNodes_ is ascending.
// 6. For a live cluster k, cluster k's parts hold the exact line sums, the rotated
//    extremes and the member cells of the cells that carry k.
//
// Why the chosen pair is the plain scan's. By invariants 1 and 2 the front of every list
// is at most the list's best valid pair: a valid pair below the bound is in the list, and
// no entry, stale or not, lies above the bound. So the root of the tree (invariant 3)
// is at most the best valid pair of any later node, ties to the lower node. When the
// root's front is not stale it is a valid pair (invariant 1), so it is b's best, and no
// other node b' can do better: its best is at least its front, which is above the root's
// key or ties it with b' > b, and ties go to the lower later node, as in the plain scan.
// When the root's front is stale it is dropped, which keeps invariants 1 to 3 (an empty
// list that is not complete is refilled at once), and the root is looked at again. The
// invariants are kept by every step: a node that moves or leaves raises its version or
// clears its live mark, so its old entries become stale; a cluster that moves refills its
// own list and offers its new distance to every later node (all of them clusters, since
// cells are numbered first); a new cluster has the highest number, so it is no node's
// earlier node; a free cell's earlier nodes are cells, which never move, so its list only
// ever loses entries. A join's centre and distance test use exact sums and exact extremes
// (invariant 6), so they are the plain rule's numbers.
#include "cluster/agglomerative.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "cluster/agglomerative_index.h"
#include "cluster/rotated_bounds.h"
#include "common/numbers.h"
#include "common/text_line.h"
#include "run/cluster_table.h"
#include "run/plot_moments.h"
#include "run/run_settings.h"
#include "run/wirecenter_run.h"

namespace wc {

namespace {

using agglomerative::Candidate;
using agglomerative::CandidateList;
using agglomerative::ClusterSweep;
using agglomerative::FreeCellGrid;
using agglomerative::kKeep;
using agglomerative::pointDistance;
using agglomerative::RefusedPairs;
using agglomerative::SmallestKeys;
using agglomerative::SweepEntry;
using agglomerative::TournamentTree;

constexpr int32_t kNone = std::numeric_limits<int32_t>::max();

// What a cluster knows about the cells that carry its number.
struct ClusterParts {
    LineSums sums;
    RotatedBounds extremes;
    std::vector<int32_t> members;
};

class Agglomeration {
public:
    Agglomeration(WirecenterRun& run, std::vector<AgglomerativeStep>* trace)
        : run_(run),
          cells_(run.cells),
          clusters_(run.clusters),
          trace_(trace),
          N_(run.cells.size()),
          L_(N_ + N_ / 2),
          E_(run.effectiveDistanceLimit),
          lineLimit_(run.lineLimit),
          grid_(run.cells, alive_) {}

    void run(const RunSettings& settings);

private:
    WirecenterRun& run_;
    CellTable& cells_;
    ClusterTable& clusters_;
    std::vector<AgglomerativeStep>* trace_;
    const int32_t N_, L_, E_;
    const int64_t lineLimit_;

    // Per node number 0..L (0 unused): position, version, whether live, candidate list.
    std::vector<int32_t> x_, y_;
    std::vector<uint32_t> version_;
    std::vector<uint8_t> alive_;
    std::vector<CandidateList> lists_;
    // The live clusters' node numbers in ascending order: the end of the node list (the
    // free cells, all numbered lower, come before them).
    std::vector<int32_t> liveClusterNodes_;
    RefusedPairs refused_;
    TournamentTree tree_;
    FreeCellGrid grid_;
    ClusterSweep sweep_;
    // Per cluster 1..N/2.
    std::vector<ClusterParts> parts_;

    int32_t freeCells_ = 0, liveClusters_ = 0, created_ = 0;

    // Place of a cluster node in liveClusterNodes_, or where it would go.
    std::size_t clusterPlaceOf(int32_t node) const {
        return static_cast<std::size_t>(
            std::lower_bound(liveClusterNodes_.begin(), liveClusterNodes_.end(), node) -
            liveClusterNodes_.begin());
    }
    bool valid(const Candidate& c) const {
        return alive_[static_cast<std::size_t>(c.node)] &&
               version_[static_cast<std::size_t>(c.node)] == c.version;
    }
    CandidateList& list(int32_t b) { return lists_[static_cast<std::size_t>(b)]; }
    int32_t frontDistance(int32_t b) const {
        const CandidateList& l = lists_[static_cast<std::size_t>(b)];
        return l.count > 0 ? l.items[0].distance : kNone;
    }
    int32_t distanceBetween(int32_t m, int32_t n) const {
        return pointDistance(x_[static_cast<std::size_t>(m)], y_[static_cast<std::size_t>(m)],
                             x_[static_cast<std::size_t>(n)], y_[static_cast<std::size_t>(n)]);
    }
    void updateTree(int32_t b) { tree_.update(b, list(b)); }

    void setUp();
    bool choosePair();
    bool actOn(int32_t a, int32_t b);
    void showPassStatus(int32_t pass, int32_t minDist, double passStart);
    void showFinalStatus(int32_t pass, double clusteringStart);
    void finish();

    // Enters earlier node a at distance d among the kKeep + 1 smallest keys of b's refill
    // (unless refused), and narrows `reach` once they are all taken.
    inline void keepSmallest(int32_t b, int32_t a, int32_t d, SmallestKeys& keys, int32_t& reach) const;
    void refill(int32_t b);
    void normalise(int32_t b, int32_t distanceBefore);
    void remove(int32_t node);
    void moved(int32_t node, int32_t x, int32_t y);

    bool joinCells(int32_t a, int32_t b);
    bool joinCellToCluster(int32_t a, int32_t b);
    bool joinClusters(int32_t a, int32_t b);
};

inline void Agglomeration::keepSmallest(int32_t b, int32_t a, int32_t d, SmallestKeys& keys,
                                        int32_t& reach) const {
    if (!keys.wouldTake(d, a)) return;
    if (refused_.refused(b, a)) return;
    keys.take({d, a, version_[static_cast<std::size_t>(a)]}, reach);
}

// Rebuilds b's list: the kKeep smallest keys of the pairs with earlier live nodes that are
// not refused and closer than E, and the next key as the bound.
void Agglomeration::refill(int32_t b) {
    SmallestKeys keys;
    if (E_ > 0) {
        const int32_t bx = x_[static_cast<std::size_t>(b)], by = y_[static_cast<std::size_t>(b)];
        // Distances above `reach` cannot enter.
        int32_t reach = keys.full() ? keys.top[kKeep].distance : E_ - 1;
        grid_.forEachNear(b, bx, by, reach,
                          [&](int32_t a, int32_t d) { keepSmallest(b, a, d, keys, reach); });
        if (b > N_) {
            reach = keys.full() ? keys.top[kKeep].distance : E_ - 1;
            sweep_.forEachNear(bx, by, reach, [&](const SweepEntry& e) {
                const int32_t a = e.node;
                const int32_t d = pointDistance(e.x, e.y, bx, by);
                // Earlier and live (1 <= a < b) and near enough, tested together: the
                // earlier and later nodes alternate unpredictably along a sweep, the near
                // ones are rare.
                const bool earlier = static_cast<uint32_t>(a) - 1u < static_cast<uint32_t>(b) - 1u;
                if (!(earlier & (d <= reach))) return;
                keepSmallest(b, a, d, keys, reach);
            });
        }
    }
    keys.storeIn(list(b));
}

// Drops stale entries from the front and refills an exhausted list. The tree holds front
// distances only, so b's place in it changes only when that distance does.
void Agglomeration::normalise(int32_t b, int32_t distanceBefore) {
    CandidateList& l = list(b);
    while (l.count > 0 && !valid(l.items[0])) l.popFront();
    if (l.count == 0 && !l.complete) refill(b);
    if (frontDistance(b) != distanceBefore) updateTree(b);
}

// Takes a node out of the node list. Entries naming it in other lists become stale; they
// are dropped when they come to the front.
void Agglomeration::remove(int32_t node) {
    alive_[static_cast<std::size_t>(node)] = 0;  // before the grid may rebuild without it
    if (node <= N_) {
        grid_.remove(node);
    } else {
        liveClusterNodes_.erase(liveClusterNodes_.begin() +
                                static_cast<std::ptrdiff_t>(clusterPlaceOf(node)));
        sweep_.leave(node, x_[static_cast<std::size_t>(node)], y_[static_cast<std::size_t>(node)]);
    }
    list(node).clear();
    updateTree(node);
}

// A cluster's node has a new centre: its old entries in other lists become stale, the
// later nodes (clusters only, since cells come first) are offered its new distance, and
// its own row is rebuilt.
void Agglomeration::moved(int32_t node, int32_t x, int32_t y) {
    ++version_[static_cast<std::size_t>(node)];
    sweep_.leave(node, x_[static_cast<std::size_t>(node)], y_[static_cast<std::size_t>(node)]);
    x_[static_cast<std::size_t>(node)] = x;
    y_[static_cast<std::size_t>(node)] = y;
    sweep_.enter(node, x, y);
    refused_.allowAgain(node);
    const Candidate fresh{0, node, version_[static_cast<std::size_t>(node)]};
    for (std::size_t p = clusterPlaceOf(node) + 1; p < liveClusterNodes_.size(); ++p) {
        const int32_t later = liveClusterNodes_[p];
        const int32_t d = distanceBetween(node, later);
        if (d >= E_) continue;
        const int32_t before = frontDistance(later);
        Candidate c = fresh;
        c.distance = d;
        list(later).offer(c);
        if (frontDistance(later) != before) updateTree(later);
    }
    refill(node);
    updateTree(node);
}

bool Agglomeration::joinCells(int32_t a, int32_t b) {
    if (static_cast<int64_t>(cells_[a].lines) + cells_[b].lines > lineLimit_) return false;
    const int32_t k = ++created_;
    const int32_t node = N_ + k;
    ClusterParts& parts = parts_[static_cast<std::size_t>(k)];
    parts.sums.add(cells_[a]);
    parts.sums.add(cells_[b]);
    parts.extremes.add(cells_[a]);
    parts.extremes.add(cells_[b]);
    parts.members = {a, b};
    cells_[a].cluster = k;
    cells_[b].cluster = k;
    const Centre c = lineWeightedCentre(parts.sums);
    clusters_[k].lines = static_cast<int32_t>(parts.sums.lines);
    clusters_[k].x = c.x;
    clusters_[k].y = c.y;
    remove(a);
    remove(b);
    freeCells_ -= 2;
    liveClusters_ += 1;
    // The new node has the highest number: it goes at the end of the list, and it is no
    // other node's earlier node.
    alive_[static_cast<std::size_t>(node)] = 1;
    liveClusterNodes_.push_back(node);
    x_[static_cast<std::size_t>(node)] = c.x;
    y_[static_cast<std::size_t>(node)] = c.y;
    sweep_.enter(node, c.x, c.y);
    refill(node);
    updateTree(node);
    return true;
}

bool Agglomeration::joinCellToCluster(int32_t a, int32_t b) {
    const int32_t j = b - N_;
    ClusterParts& parts = parts_[static_cast<std::size_t>(j)];
    if (static_cast<int64_t>(cells_[a].lines) + clusters_[j].lines > lineLimit_) return false;
    LineSums sums = parts.sums;
    sums.add(cells_[a]);
    const Centre c = lineWeightedCentre(sums);
    // Cell a itself is not tested.
    if (parts.extremes.farthestFrom(c.x, c.y) > E_) return false;
    parts.sums = sums;
    parts.extremes.add(cells_[a]);
    parts.members.push_back(a);
    cells_[a].cluster = j;
    clusters_[j].x = c.x;
    clusters_[j].y = c.y;
    clusters_[j].lines = static_cast<int32_t>(sums.lines);
    remove(a);
    freeCells_ -= 1;
    moved(b, c.x, c.y);
    return true;
}

bool Agglomeration::joinClusters(int32_t a, int32_t b) {
    const int32_t i = a - N_, j = b - N_;
    if (static_cast<int64_t>(clusters_[i].lines) + clusters_[j].lines > lineLimit_) return false;
    ClusterParts& kept = parts_[static_cast<std::size_t>(i)];
    ClusterParts& gone = parts_[static_cast<std::size_t>(j)];
    LineSums sums = kept.sums;
    sums.add(gone.sums);
    const Centre c = lineWeightedCentre(sums);
    RotatedBounds extremes = kept.extremes;
    extremes.add(gone.extremes);
    if (extremes.farthestFrom(c.x, c.y) > E_) return false;
    kept.sums = sums;
    kept.extremes = extremes;
    for (int32_t cell : gone.members) {
        cells_[cell].cluster = i;
        kept.members.push_back(cell);
    }
    gone.members.clear();
    clusters_[j].lines = 0;
    clusters_[i].x = c.x;
    clusters_[i].y = c.y;
    clusters_[i].lines = static_cast<int32_t>(sums.lines);
    remove(b);
    liveClusters_ -= 1;
    moved(a, c.x, c.y);
    return true;
}

// The node table, the index structures and every free cell's list.
void Agglomeration::setUp() {
    const std::size_t nodes = static_cast<std::size_t>(L_) + 1;
    x_.assign(nodes, 0);
    y_.assign(nodes, 0);
    version_.assign(nodes, 0);
    alive_.assign(nodes, 0);
    lists_.assign(nodes, CandidateList{});
    refused_.reset(L_);
    tree_.reset(nodes);
    sweep_.clear();
    parts_.assign(static_cast<std::size_t>(N_ / 2) + 1, ClusterParts{});
    run_.clusters = ClusterTable(N_ / 2);
    freeCells_ = N_;
    for (int32_t i = 1; i <= N_; ++i) {
        alive_[static_cast<std::size_t>(i)] = 1;
        x_[static_cast<std::size_t>(i)] = cells_[i].x;
        y_[static_cast<std::size_t>(i)] = cells_[i].y;
    }
    if (N_ > 0) grid_.build();
    for (int32_t i = 1; i <= N_; ++i) {
        refill(i);
        updateTree(i);
    }
}

// Drops stale fronts at the root until the root names the chosen pair's later node; false
// when no pair is left. A front, stale or not, is never above its list's best valid pair,
// so the root is the chosen pair once its own front is valid.
bool Agglomeration::choosePair() {
    while (!tree_.empty()) {
        const int32_t b = tree_.rootNode();
        const Candidate& front = list(b).items[0];
        if (valid(front)) return true;
        normalise(b, front.distance);
    }
    return false;
}

// Joins the pair or refuses it; the node list is ascending, so a < b and a pair is two
// free cells, a free cell and a cluster, or two clusters.
bool Agglomeration::actOn(int32_t a, int32_t b) {
    if (b <= N_) return joinCells(a, b);
    if (a <= N_) return joinCellToCluster(a, b);
    return joinClusters(a, b);
}

void Agglomeration::showPassStatus(int32_t pass, int32_t minDist, double passStart) {
    run_.view.showStatus({
        textLine("Current Pass: ", pass),
        textLine("Nodes: ", freeCells_ + liveClusters_),
        textLine("Cells: ", freeCells_),
        textLine("Clusters: ", liveClusters_),
        textLine("minDist: ", minDist),
        textLine("Time for pass: ", fixed4(run_.clock() - passStart)),
    });
}

void Agglomeration::showFinalStatus(int32_t pass, double clusteringStart) {
    run_.view.showStatus({
        textLine("Final Pass: ", pass, "   "),
        textLine("Nodes: ", freeCells_ + liveClusters_),
        textLine("Cells: ", freeCells_),
        textLine("Clusters: ", liveClusters_),
        textLine("minDist: ", E_),
        textLine("Total minutes for clustering: ", fixed4((run_.clock() - clusteringStart) / 60)),
    });
}

// The joined clusters move up over the emptied and unused rows; then every cell that
// never joined becomes a cluster of its own, in cell order.
void Agglomeration::finish() {
    compactClusters(cells_, clusters_);
    for (int32_t i = 1; i <= N_; ++i) {
        if (cells_[i].cluster == 0) {
            Cluster row;
            row.x = cells_[i].x;
            row.y = cells_[i].y;
            row.lines = cells_[i].lines;
            clusters_.push_back(row);
            cells_[i].cluster = clusters_.size();
        }
    }
    for (Cluster& c : clusters_) c.cellCount = 0;
    for (const RasterCell& cell : cells_) ++clusters_[cell.cluster].cellCount;
}

void Agglomeration::run(const RunSettings& settings) {
    run_.view.logLine("Clustering, using Aglomerative method.");
    setUp();

    const double clusteringStart = run_.clock();
    int32_t pass = 0;
    while (true) {
        ++pass;
        const double passStart = run_.clock();
        if (!choosePair()) break;
        const int32_t b = tree_.rootNode();
        const Candidate chosen = list(b).items[0];
        const int32_t a = chosen.node;
        const bool joined = actOn(a, b);
        if (!joined) {
            refused_.refuse(b, a);
            list(b).popFront();
            normalise(b, chosen.distance);
        }
        if (trace_) trace_->push_back({a, b, chosen.distance, joined});
        showPassStatus(pass, chosen.distance, passStart);
        if (settings.make_plot) plotCellsAndLines(run_);
    }

    showFinalStatus(pass, clusteringStart);
    finish();
}

}  // namespace

void runAgglomerativeMethod(WirecenterRun& run, const RunSettings& settings) {
    runAgglomerativeMethod(run, settings, nullptr);
}

void runAgglomerativeMethod(WirecenterRun& run, const RunSettings& settings,
                            std::vector<AgglomerativeStep>* trace) {
    Agglomeration(run, trace).run(settings);
}

}  // namespace wc
