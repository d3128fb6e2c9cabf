// The agglomerative method. Every pass takes, among the allowed pairs of live nodes closer
// than the effective distance limit E, the one with the smallest distance, ties going to
// the pair whose later node comes first in the node list and then to the one whose earlier
// node does. Because the node list is kept in ascending node number, that order is simply
// the key (distance, later node, earlier node).
//
// A plain pass scans every pair (cubic in the number of cells overall, with two L x L
// matrices). Here each live node b keeps a short sorted list of its best candidates among
// the nodes before it, (distance, earlier node), and a tournament tree over the node
// numbers picks the node whose best candidate has the smallest key, ties to the lower node
// number: that is the same pair the full scan finds. The lists hold at most kKeep entries
// and a bound: every valid candidate whose key is below the bound is in the list, so the
// list's front is the node's true best while the list is not empty; an empty list that
// is not known complete is refilled by scanning the node's row. Entries of nodes that died
// or moved since they were entered are recognised by a version number and skipped.
//
// Distances are never stored: cells do not move, and a cluster's distances are recomputed
// whenever its centre changes, so a stored entry always equals the distance of the
// current positions. The refusals are one bit per pair. The distance test of a join needs
// the largest rectilinear distance from a centre to the cells of a cluster; since
// |dx| + |dy| is the largest of the four sums +-dx +-dy, it follows from the extremes of
// x + y and x - y over the cluster's cells, which only grow while the method runs.
#include "cluster/agglomerative.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "app/run_settings.h"
#include "app/wirecenter_run.h"
#include "cluster/cluster_table.h"
#include "common/numbers.h"
#include "common/text_line.h"
#include "plot/plot_moments.h"

namespace wc {

namespace {

constexpr int kKeep = 8;
constexpr int32_t kNone = std::numeric_limits<int32_t>::max();

struct Candidate {
    int32_t distance;
    int32_t node;
    uint32_t version;
};

// Keys order candidates of one later node: by distance, then by the earlier node.
inline bool keyLess(int32_t d1, int32_t n1, int32_t d2, int32_t n2) {
    return d1 < d2 || (d1 == d2 && n1 < n2);
}

struct CandidateList {
    Candidate items[kKeep];
    int32_t count = 0;
    // Every valid candidate with a key below (boundDistance, boundNode) is in the list;
    // complete when the bound is beyond every key.
    bool complete = true;
    int32_t boundDistance = 0, boundNode = 0;
};

// The extremes of x + y and x - y over a cluster's cells.
struct Extremes {
    int64_t maxSum = std::numeric_limits<int64_t>::min();
    int64_t minSum = std::numeric_limits<int64_t>::max();
    int64_t maxDiff = std::numeric_limits<int64_t>::min();
    int64_t minDiff = std::numeric_limits<int64_t>::max();
    void add(const RasterCell& cell) {
        int64_t s = static_cast<int64_t>(cell.x) + cell.y;
        int64_t d = static_cast<int64_t>(cell.x) - cell.y;
        maxSum = std::max(maxSum, s);
        minSum = std::min(minSum, s);
        maxDiff = std::max(maxDiff, d);
        minDiff = std::min(minDiff, d);
    }
    void add(const Extremes& o) {
        maxSum = std::max(maxSum, o.maxSum);
        minSum = std::min(minSum, o.minSum);
        maxDiff = std::max(maxDiff, o.maxDiff);
        minDiff = std::min(minDiff, o.minDiff);
    }
    // The largest rectilinear distance from (x, y) to the cells.
    int64_t farthestFrom(Centre c) const {
        int64_t s = static_cast<int64_t>(c.x) + c.y;
        int64_t d = static_cast<int64_t>(c.x) - c.y;
        return std::max(std::max(maxSum - s, s - minSum), std::max(maxDiff - d, d - minDiff));
    }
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
          lineLimit_(run.lineLimit) {}

    void run(const RunSettings& settings);

private:
    WirecenterRun& run_;
    CellTable& cells_;
    ClusterTable& clusters_;
    std::vector<AgglomerativeStep>* trace_;
    const int32_t N_, L_, E_;
    const int64_t lineLimit_;

    // Per node number 0..L (0 unused).
    std::vector<int32_t> x_, y_;
    std::vector<uint32_t> version_;
    std::vector<uint8_t> alive_;
    std::vector<CandidateList> lists_;
    // Live nodes in ascending node number: the node list.
    std::vector<int32_t> live_;
    // Refused pairs: row of the later node, bit of the earlier one.
    std::size_t rowWords_ = 0;
    std::vector<uint64_t> refused_;
    // Tournament tree over node numbers: the node whose front candidate is smallest.
    int32_t leaves_ = 1;
    std::vector<int32_t> tree_;
    // Per cluster 1..N/2: line sums, extremes and member cells.
    std::vector<LineSums> sums_;
    std::vector<Extremes> extremes_;
    std::vector<std::vector<int32_t>> members_;
    std::vector<Candidate> scratch_;

    int32_t freeCells_ = 0, liveClusters_ = 0, created_ = 0;

    int32_t distanceBetween(int32_t m, int32_t n) const {
        int32_t dx = x_[m] - x_[n];
        int32_t dy = y_[m] - y_[n];
        return (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
    }
    bool isRefused(int32_t later, int32_t earlier) const {
        return (refused_[static_cast<std::size_t>(later) * rowWords_ + (earlier >> 6)] >>
                (earlier & 63)) & 1u;
    }
    void setRefused(int32_t later, int32_t earlier) {
        refused_[static_cast<std::size_t>(later) * rowWords_ + (earlier >> 6)] |=
            uint64_t{1} << (earlier & 63);
    }
    bool valid(const Candidate& c) const {
        return alive_[c.node] && version_[c.node] == c.version;
    }
    int32_t frontDistance(int32_t b) const {
        const CandidateList& list = lists_[b];
        return list.count > 0 ? list.items[0].distance : kNone;
    }

    void updateTree(int32_t b);
    void refill(int32_t b);
    void normalise(int32_t b, int32_t distanceBefore);
    void insert(int32_t b, const Candidate& c);
    void popFront(int32_t b);
    void kill(int32_t node);
    void allowAgain(int32_t node);
    void moved(int32_t node, int32_t deadNode);

    bool joinCells(int32_t a, int32_t b);
    bool joinCellToCluster(int32_t a, int32_t b);
    bool joinClusters(int32_t a, int32_t b);
    void showPassStatus(int32_t pass, int32_t minDist, double passStart);
};

void Agglomeration::updateTree(int32_t b) {
    std::size_t pos = static_cast<std::size_t>(leaves_ + b);
    tree_[pos] = b;
    for (pos >>= 1; pos >= 1; pos >>= 1) {
        int32_t l = tree_[2 * pos], r = tree_[2 * pos + 1];
        int32_t dl = l ? frontDistance(l) : kNone;
        int32_t dr = r ? frontDistance(r) : kNone;
        // Ties go to the lower node number, which sits on the left.
        tree_[pos] = (dr < dl) ? r : l;
    }
}

// Rebuilds b's list from its row: the live nodes before b, not refused, closer than E.
void Agglomeration::refill(int32_t b) {
    scratch_.clear();
    for (int32_t a : live_) {
        if (a >= b) break;
        int32_t d = distanceBetween(a, b);
        if (d < E_ && !isRefused(b, a)) scratch_.push_back({d, a, version_[a]});
    }
    auto less = [](const Candidate& p, const Candidate& q) {
        return keyLess(p.distance, p.node, q.distance, q.node);
    };
    CandidateList& list = lists_[b];
    if (scratch_.size() > static_cast<std::size_t>(kKeep)) {
        std::nth_element(scratch_.begin(), scratch_.begin() + kKeep, scratch_.end(), less);
        list.complete = false;
        list.boundDistance = scratch_[kKeep].distance;
        list.boundNode = scratch_[kKeep].node;
        std::sort(scratch_.begin(), scratch_.begin() + kKeep, less);
        list.count = kKeep;
    } else {
        std::sort(scratch_.begin(), scratch_.end(), less);
        list.complete = true;
        list.count = static_cast<int32_t>(scratch_.size());
    }
    std::copy(scratch_.begin(), scratch_.begin() + list.count, list.items);
}

void Agglomeration::popFront(int32_t b) {
    CandidateList& list = lists_[b];
    std::copy(list.items + 1, list.items + list.count, list.items);
    --list.count;
}

// Drops stale entries from the front and refills an exhausted list. The tree compares
// front distances only, so b's place in it changes only when that distance does.
void Agglomeration::normalise(int32_t b, int32_t distanceBefore) {
    CandidateList& list = lists_[b];
    while (list.count > 0 && !valid(list.items[0])) popFront(b);
    if (list.count == 0 && !list.complete) refill(b);
    if (frontDistance(b) != distanceBefore) updateTree(b);
}

void Agglomeration::insert(int32_t b, const Candidate& c) {
    CandidateList& list = lists_[b];
    if (!list.complete && !keyLess(c.distance, c.node, list.boundDistance, list.boundNode)) return;
    if (list.count == kKeep) {
        // One entry too many: the largest of them leaves the list and becomes the bound.
        const Candidate& last = list.items[kKeep - 1];
        list.complete = false;
        if (!keyLess(c.distance, c.node, last.distance, last.node)) {
            list.boundDistance = c.distance;
            list.boundNode = c.node;
            return;
        }
        list.boundDistance = last.distance;
        list.boundNode = last.node;
        --list.count;
    }
    int32_t pos = list.count;
    while (pos > 0 && keyLess(c.distance, c.node, list.items[pos - 1].distance,
                              list.items[pos - 1].node)) {
        list.items[pos] = list.items[pos - 1];
        --pos;
    }
    list.items[pos] = c;
    ++list.count;
}

void Agglomeration::kill(int32_t node) {
    alive_[node] = 0;
    live_.erase(std::lower_bound(live_.begin(), live_.end(), node));
    lists_[node].count = 0;
    lists_[node].complete = true;
    updateTree(node);
}

// The pairs of a cluster that changed may be chosen again.
void Agglomeration::allowAgain(int32_t node) {
    std::fill_n(refused_.begin() + static_cast<std::ptrdiff_t>(node * rowWords_), rowWords_, 0);
    for (auto it = std::upper_bound(live_.begin(), live_.end(), node); it != live_.end(); ++it) {
        refused_[static_cast<std::size_t>(*it) * rowWords_ + (node >> 6)] &=
            ~(uint64_t{1} << (node & 63));
    }
}

// `node` has a new position (or is new); `deadNode` (0 for none) has just left the list.
// The lists of the later nodes take node's new distance; every list whose front may have
// named either node is brought up to date; node's own row is rebuilt.
void Agglomeration::moved(int32_t node, int32_t deadNode) {
    ++version_[node];
    int32_t first = deadNode != 0 ? std::min(node, deadNode) : node;
    for (auto it = std::upper_bound(live_.begin(), live_.end(), first); it != live_.end(); ++it) {
        int32_t x = *it;
        if (x == node) continue;
        int32_t before = frontDistance(x);
        if (x > node) {
            int32_t d = distanceBetween(node, x);
            if (d < E_) insert(x, {d, node, version_[node]});
        }
        normalise(x, before);
    }
    refill(node);
    updateTree(node);
}

bool Agglomeration::joinCells(int32_t a, int32_t b) {
    if (static_cast<int64_t>(cells_[a].lines) + cells_[b].lines > lineLimit_) return false;
    int32_t k = ++created_;
    int32_t node = N_ + k;
    LineSums& sums = sums_[static_cast<std::size_t>(k)];
    sums.add(cells_[a]);
    sums.add(cells_[b]);
    extremes_[static_cast<std::size_t>(k)].add(cells_[a]);
    extremes_[static_cast<std::size_t>(k)].add(cells_[b]);
    members_[static_cast<std::size_t>(k)] = {a, b};
    cells_[a].cluster = k;
    cells_[b].cluster = k;
    Centre c = lineWeightedCentre(sums);
    clusters_[k].lines = static_cast<int32_t>(sums.lines);
    clusters_[k].x = c.x;
    clusters_[k].y = c.y;
    kill(a);
    kill(b);
    freeCells_ -= 2;
    liveClusters_ += 1;
    x_[node] = c.x;
    y_[node] = c.y;
    alive_[node] = 1;
    live_.push_back(node);
    // The lists of b and of the nodes after a may have named a or b.
    for (auto it = std::upper_bound(live_.begin(), live_.end(), a); it != live_.end(); ++it) {
        if (*it != node) normalise(*it, frontDistance(*it));
    }
    refill(node);
    updateTree(node);
    return true;
}

bool Agglomeration::joinCellToCluster(int32_t a, int32_t b) {
    const int32_t j = b - N_;
    if (static_cast<int64_t>(cells_[a].lines) + clusters_[j].lines > lineLimit_) return false;
    LineSums sums = sums_[static_cast<std::size_t>(j)];
    sums.add(cells_[a]);
    Centre c = lineWeightedCentre(sums);
    // Cell a itself is not tested.
    if (extremes_[static_cast<std::size_t>(j)].farthestFrom(c) > E_) return false;
    sums_[static_cast<std::size_t>(j)] = sums;
    extremes_[static_cast<std::size_t>(j)].add(cells_[a]);
    members_[static_cast<std::size_t>(j)].push_back(a);
    cells_[a].cluster = j;
    clusters_[j].x = c.x;
    clusters_[j].y = c.y;
    clusters_[j].lines = static_cast<int32_t>(sums.lines);
    kill(a);
    freeCells_ -= 1;
    x_[b] = c.x;
    y_[b] = c.y;
    allowAgain(b);
    moved(b, a);
    return true;
}

bool Agglomeration::joinClusters(int32_t a, int32_t b) {
    const int32_t i = a - N_, j = b - N_;
    if (static_cast<int64_t>(clusters_[i].lines) + clusters_[j].lines > lineLimit_) return false;
    const std::size_t si = static_cast<std::size_t>(i), sj = static_cast<std::size_t>(j);
    LineSums sums = sums_[si];
    sums.lines += sums_[sj].lines;
    sums.xLines += sums_[sj].xLines;
    sums.yLines += sums_[sj].yLines;
    Centre c = lineWeightedCentre(sums);
    Extremes extremes = extremes_[si];
    extremes.add(extremes_[sj]);
    if (extremes.farthestFrom(c) > E_) return false;
    sums_[si] = sums;
    extremes_[si] = extremes;
    for (int32_t cell : members_[sj]) {
        cells_[cell].cluster = i;
        members_[si].push_back(cell);
    }
    members_[sj].clear();
    clusters_[j].lines = 0;
    clusters_[i].x = c.x;
    clusters_[i].y = c.y;
    clusters_[i].lines = static_cast<int32_t>(sums.lines);
    kill(b);
    liveClusters_ -= 1;
    x_[a] = c.x;
    y_[a] = c.y;
    allowAgain(a);
    moved(a, b);
    return true;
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

void Agglomeration::run(const RunSettings& settings) {
    run_.view.logLine("Clustering, using Aglomerative method.");

    const std::size_t nodes = static_cast<std::size_t>(L_) + 1;
    x_.assign(nodes, 0);
    y_.assign(nodes, 0);
    version_.assign(nodes, 0);
    alive_.assign(nodes, 0);
    lists_.assign(nodes, CandidateList{});
    rowWords_ = (nodes + 63) / 64;
    refused_.assign(nodes * rowWords_, 0);
    while (leaves_ < static_cast<int32_t>(nodes)) leaves_ *= 2;
    tree_.assign(2 * static_cast<std::size_t>(leaves_), 0);
    const std::size_t rows = static_cast<std::size_t>(N_ / 2) + 1;
    sums_.assign(rows, LineSums{});
    extremes_.assign(rows, Extremes{});
    members_.assign(rows, {});
    scratch_.reserve(static_cast<std::size_t>(N_));
    live_.reserve(static_cast<std::size_t>(N_));
    for (int32_t i = 1; i <= N_; ++i) {
        x_[i] = cells_[i].x;
        y_[i] = cells_[i].y;
        alive_[i] = 1;
        live_.push_back(i);
    }
    freeCells_ = N_;
    run_.clusters = ClusterTable(N_ / 2);
    for (int32_t i = 1; i <= N_; ++i) {
        refill(i);
        updateTree(i);
    }

    const double clusteringStart = run_.clock();
    int32_t pass = 0;
    while (true) {
        ++pass;
        const double passStart = run_.clock();
        const int32_t b = tree_[1];
        if (b == 0 || frontDistance(b) == kNone) break;
        const Candidate chosen = lists_[b].items[0];
        const int32_t a = chosen.node;
        bool joined;
        if (b <= N_) {
            joined = joinCells(a, b);
        } else if (a <= N_) {
            joined = joinCellToCluster(a, b);
        } else {
            joined = joinClusters(a, b);
        }
        if (!joined) {
            setRefused(b, a);
            popFront(b);
            normalise(b, chosen.distance);
        }
        if (trace_) trace_->push_back({a, b, chosen.distance, joined});
        showPassStatus(pass, chosen.distance, passStart);
        if (settings.make_plot) plotCellsAndLines(run_);
    }

    run_.view.showStatus({
        textLine("Final Pass: ", pass, "   "),
        textLine("Nodes: ", freeCells_ + liveClusters_),
        textLine("Cells: ", freeCells_),
        textLine("Clusters: ", liveClusters_),
        textLine("minDist: ", E_),
        textLine("Total minutes for clustering: ", fixed4((run_.clock() - clusteringStart) / 60)),
    });

    // The joined clusters move up over the emptied and unused rows; then every cell that
    // never joined becomes a cluster of its own, in cell order.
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

}  // namespace

void runAgglomerativeMethod(WirecenterRun& run, const RunSettings& settings) {
    runAgglomerativeMethod(run, settings, nullptr);
}

void runAgglomerativeMethod(WirecenterRun& run, const RunSettings& settings,
                            std::vector<AgglomerativeStep>* trace) {
    Agglomeration(run, trace).run(settings);
}

}  // namespace wc
