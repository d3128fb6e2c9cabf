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

    // The node list: live node numbers in ascending order, with their positions beside
    // them so that a row is scanned over consecutive memory.
    std::vector<int32_t> live_, liveX_, liveY_;
    // Per node number 0..L (0 unused).
    std::vector<uint32_t> version_;
    std::vector<uint8_t> alive_;
    std::vector<CandidateList> lists_;
    // Refused pairs: row of the later node, bit of the earlier one.
    std::size_t rowWords_ = 0;
    std::vector<uint64_t> refused_;
    // Minimum tree over node numbers of (front distance, node), so that the root is the
    // smallest distance with ties to the lowest node number.
    std::size_t leaves_ = 1;
    std::vector<uint64_t> tree_;
    // Per cluster 1..N/2: line sums, extremes and member cells.
    std::vector<LineSums> sums_;
    std::vector<Extremes> extremes_;
    std::vector<std::vector<int32_t>> members_;

    int32_t freeCells_ = 0, liveClusters_ = 0, created_ = 0;

    static constexpr uint64_t kEmpty = std::numeric_limits<uint64_t>::max();

    std::size_t placeOf(int32_t node) const {
        return static_cast<std::size_t>(std::lower_bound(live_.begin(), live_.end(), node) -
                                        live_.begin());
    }
    bool isRefused(int32_t later, int32_t earlier) const {
        return (refused_[static_cast<std::size_t>(later) * rowWords_ +
                         static_cast<std::size_t>(earlier >> 6)] >>
                (earlier & 63)) &
               1u;
    }
    void setRefused(int32_t later, int32_t earlier) {
        refused_[static_cast<std::size_t>(later) * rowWords_ +
                 static_cast<std::size_t>(earlier >> 6)] |= uint64_t{1} << (earlier & 63);
    }
    bool valid(const Candidate& c) const {
        return alive_[static_cast<std::size_t>(c.node)] &&
               version_[static_cast<std::size_t>(c.node)] == c.version;
    }
    int32_t frontDistance(int32_t b) const {
        const CandidateList& list = lists_[static_cast<std::size_t>(b)];
        return list.count > 0 ? list.items[0].distance : kNone;
    }

    void updateTree(int32_t b);
    void refill(int32_t b, std::size_t place);
    void normalise(int32_t b, int32_t distanceBefore);
    void offer(int32_t b, const Candidate& c);
    void popFront(int32_t b);
    void remove(int32_t node);
    void allowAgain(int32_t node, std::size_t place);
    void moved(int32_t node, int32_t deadNode);

    bool joinCells(int32_t a, int32_t b);
    bool joinCellToCluster(int32_t a, int32_t b);
    bool joinClusters(int32_t a, int32_t b);
};

void Agglomeration::updateTree(int32_t b) {
    const CandidateList& list = lists_[static_cast<std::size_t>(b)];
    std::size_t pos = leaves_ + static_cast<std::size_t>(b);
    tree_[pos] = list.count > 0
                     ? (static_cast<uint64_t>(list.items[0].distance) << 32) | static_cast<uint32_t>(b)
                     : kEmpty;
    for (pos >>= 1; pos >= 1; pos >>= 1) tree_[pos] = std::min(tree_[2 * pos], tree_[2 * pos + 1]);
}

// Rebuilds b's list from its row, the live nodes before it (b stands at `place` in the
// list): the kKeep smallest keys of the pairs not refused and closer than E, and the next
// key as the bound. The row is scanned from b's neighbours in the list backwards, since
// in raster order those are mostly the nearest, so that few entries displace others;
// going backwards, an entry goes before the entries of equal distance already taken.
void Agglomeration::refill(int32_t b, std::size_t place) {
    Candidate top[kKeep + 1];
    int count = 0;
    // Distances up to `limit` can still enter.
    int32_t limit = E_ > 0 ? E_ - 1 : -1;
    const int32_t bx = liveX_[place], by = liveY_[place];
    const int32_t* xs = liveX_.data();
    const int32_t* ys = liveY_.data();
    for (std::size_t p = place; p-- > 0;) {
        int32_t dx = xs[p] - bx;
        int32_t dy = ys[p] - by;
        int32_t d = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
        if (d > limit) continue;
        const int32_t a = live_[p];
        if (isRefused(b, a)) continue;
        int pos = count < kKeep + 1 ? count++ : kKeep;
        while (pos > 0 && top[pos - 1].distance >= d) {
            top[pos] = top[pos - 1];
            --pos;
        }
        top[pos] = {d, a, version_[static_cast<std::size_t>(a)]};
        if (count == kKeep + 1) limit = top[kKeep].distance;
    }
    CandidateList& list = lists_[static_cast<std::size_t>(b)];
    if (count == kKeep + 1) {
        list.complete = false;
        list.boundDistance = top[kKeep].distance;
        list.boundNode = top[kKeep].node;
        count = kKeep;
    } else {
        list.complete = true;
    }
    list.count = count;
    std::copy(top, top + count, list.items);
}

void Agglomeration::popFront(int32_t b) {
    CandidateList& list = lists_[static_cast<std::size_t>(b)];
    std::copy(list.items + 1, list.items + list.count, list.items);
    --list.count;
}

// Drops stale entries from the front and refills an exhausted list. The tree holds front
// distances only, so b's place in it changes only when that distance does.
void Agglomeration::normalise(int32_t b, int32_t distanceBefore) {
    CandidateList& list = lists_[static_cast<std::size_t>(b)];
    while (list.count > 0 && !valid(list.items[0])) popFront(b);
    if (list.count == 0 && !list.complete) refill(b, placeOf(b));
    if (frontDistance(b) != distanceBefore) updateTree(b);
}

// A candidate of b with a new key, closer than E: it enters the list if it is below the
// bound.
void Agglomeration::offer(int32_t b, const Candidate& c) {
    CandidateList& list = lists_[static_cast<std::size_t>(b)];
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
    while (pos > 0 &&
           keyLess(c.distance, c.node, list.items[pos - 1].distance, list.items[pos - 1].node)) {
        list.items[pos] = list.items[pos - 1];
        --pos;
    }
    list.items[pos] = c;
    ++list.count;
}

// Takes a node out of the node list. Entries naming it elsewhere become stale.
void Agglomeration::remove(int32_t node) {
    std::size_t place = placeOf(node);
    live_.erase(live_.begin() + static_cast<std::ptrdiff_t>(place));
    liveX_.erase(liveX_.begin() + static_cast<std::ptrdiff_t>(place));
    liveY_.erase(liveY_.begin() + static_cast<std::ptrdiff_t>(place));
    alive_[static_cast<std::size_t>(node)] = 0;
    lists_[static_cast<std::size_t>(node)].count = 0;
    lists_[static_cast<std::size_t>(node)].complete = true;
    updateTree(node);
}

// Every pair of a cluster that changed may be chosen again.
void Agglomeration::allowAgain(int32_t node, std::size_t place) {
    std::fill_n(refused_.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(node) * rowWords_),
                rowWords_, 0);
    const std::size_t word = static_cast<std::size_t>(node >> 6);
    const uint64_t keep = ~(uint64_t{1} << (node & 63));
    for (std::size_t p = place + 1; p < live_.size(); ++p) {
        refused_[static_cast<std::size_t>(live_[p]) * rowWords_ + word] &= keep;
    }
}

// `node`, a cluster, has a new centre; `deadNode` has just left the list. Before this,
// every list's front was valid, so only fronts naming one of the two can be stale now.
// The later nodes are offered node's new distance; node's own row is rebuilt.
void Agglomeration::moved(int32_t node, int32_t deadNode) {
    ++version_[static_cast<std::size_t>(node)];
    const std::size_t place = placeOf(node);
    const std::size_t size = live_.size();
    if (deadNode < node) {
        for (std::size_t p = placeOf(deadNode); p < place; ++p) {
            int32_t x = live_[p];
            const CandidateList& list = lists_[static_cast<std::size_t>(x)];
            if (list.count > 0 && list.items[0].node == deadNode) normalise(x, list.items[0].distance);
        }
    }
    const int32_t nx = liveX_[place], ny = liveY_[place];
    const Candidate fresh{0, node, version_[static_cast<std::size_t>(node)]};
    for (std::size_t p = place + 1; p < size; ++p) {
        int32_t x = live_[p];
        CandidateList& list = lists_[static_cast<std::size_t>(x)];
        const int32_t before = list.count > 0 ? list.items[0].distance : kNone;
        int32_t dx = liveX_[p] - nx;
        int32_t dy = liveY_[p] - ny;
        int32_t d = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
        if (d < E_ && (list.complete || keyLess(d, node, list.boundDistance, list.boundNode))) {
            Candidate c = fresh;
            c.distance = d;
            offer(x, c);
        }
        const int32_t frontNode = list.count > 0 ? list.items[0].node : 0;
        if (frontNode == deadNode || frontNode == node || list.count == 0) {
            normalise(x, before);
        } else if (list.items[0].distance != before) {
            updateTree(x);
        }
    }
    refill(node, place);
    updateTree(node);
}

bool Agglomeration::joinCells(int32_t a, int32_t b) {
    if (static_cast<int64_t>(cells_[a].lines) + cells_[b].lines > lineLimit_) return false;
    const int32_t k = ++created_;
    const int32_t node = N_ + k;
    const std::size_t sk = static_cast<std::size_t>(k);
    sums_[sk].add(cells_[a]);
    sums_[sk].add(cells_[b]);
    extremes_[sk].add(cells_[a]);
    extremes_[sk].add(cells_[b]);
    members_[sk] = {a, b};
    cells_[a].cluster = k;
    cells_[b].cluster = k;
    const Centre c = lineWeightedCentre(sums_[sk]);
    clusters_[k].lines = static_cast<int32_t>(sums_[sk].lines);
    clusters_[k].x = c.x;
    clusters_[k].y = c.y;
    // Nodes after a may have had a or b at the front of their lists.
    const std::size_t from = placeOf(a);
    remove(a);
    remove(b);
    freeCells_ -= 2;
    liveClusters_ += 1;
    for (std::size_t p = from; p < live_.size(); ++p) {
        int32_t x = live_[p];
        const CandidateList& list = lists_[static_cast<std::size_t>(x)];
        if (list.count > 0 && (list.items[0].node == a || list.items[0].node == b)) {
            normalise(x, list.items[0].distance);
        } else if (list.count == 0 && !list.complete) {
            normalise(x, kNone);
        }
    }
    // The new node has the highest number: it goes at the end, and it is no other
    // node's earlier node.
    alive_[static_cast<std::size_t>(node)] = 1;
    live_.push_back(node);
    liveX_.push_back(c.x);
    liveY_.push_back(c.y);
    refill(node, live_.size() - 1);
    updateTree(node);
    return true;
}

bool Agglomeration::joinCellToCluster(int32_t a, int32_t b) {
    const int32_t j = b - N_;
    const std::size_t sj = static_cast<std::size_t>(j);
    if (static_cast<int64_t>(cells_[a].lines) + clusters_[j].lines > lineLimit_) return false;
    LineSums sums = sums_[sj];
    sums.add(cells_[a]);
    const Centre c = lineWeightedCentre(sums);
    // Cell a itself is not tested.
    if (extremes_[sj].farthestFrom(c) > E_) return false;
    sums_[sj] = sums;
    extremes_[sj].add(cells_[a]);
    members_[sj].push_back(a);
    cells_[a].cluster = j;
    clusters_[j].x = c.x;
    clusters_[j].y = c.y;
    clusters_[j].lines = static_cast<int32_t>(sums.lines);
    remove(a);
    freeCells_ -= 1;
    const std::size_t place = placeOf(b);
    liveX_[place] = c.x;
    liveY_[place] = c.y;
    allowAgain(b, place);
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
    const Centre c = lineWeightedCentre(sums);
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
    remove(b);
    liveClusters_ -= 1;
    const std::size_t place = placeOf(a);
    liveX_[place] = c.x;
    liveY_[place] = c.y;
    allowAgain(a, place);
    moved(a, b);
    return true;
}

void Agglomeration::run(const RunSettings& settings) {
    run_.view.logLine("Clustering, using Aglomerative method.");

    const std::size_t nodes = static_cast<std::size_t>(L_) + 1;
    version_.assign(nodes, 0);
    alive_.assign(nodes, 0);
    lists_.assign(nodes, CandidateList{});
    rowWords_ = (nodes + 63) / 64;
    refused_.assign(nodes * rowWords_, 0);
    while (leaves_ < nodes) leaves_ *= 2;
    tree_.assign(2 * leaves_, kEmpty);
    const std::size_t rows = static_cast<std::size_t>(N_ / 2) + 1;
    sums_.assign(rows, LineSums{});
    extremes_.assign(rows, Extremes{});
    members_.assign(rows, {});
    live_.reserve(static_cast<std::size_t>(N_));
    liveX_.reserve(static_cast<std::size_t>(N_));
    liveY_.reserve(static_cast<std::size_t>(N_));
    for (int32_t i = 1; i <= N_; ++i) {
        alive_[static_cast<std::size_t>(i)] = 1;
        live_.push_back(i);
        liveX_.push_back(cells_[i].x);
        liveY_.push_back(cells_[i].y);
    }
    freeCells_ = N_;
    run_.clusters = ClusterTable(N_ / 2);
    for (int32_t i = 1; i <= N_; ++i) {
        refill(i, static_cast<std::size_t>(i - 1));
        updateTree(i);
    }

    const double clusteringStart = run_.clock();
    int32_t pass = 0;
    while (true) {
        ++pass;
        const double passStart = run_.clock();
        if (tree_[1] == kEmpty) break;
        const int32_t b = static_cast<int32_t>(tree_[1] & 0xffffffffu);
        const Candidate chosen = lists_[static_cast<std::size_t>(b)].items[0];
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
        run_.view.showStatus({
            textLine("Current Pass: ", pass),
            textLine("Nodes: ", freeCells_ + liveClusters_),
            textLine("Cells: ", freeCells_),
            textLine("Clusters: ", liveClusters_),
            textLine("minDist: ", chosen.distance),
            textLine("Time for pass: ", fixed4(run_.clock() - passStart)),
        });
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
