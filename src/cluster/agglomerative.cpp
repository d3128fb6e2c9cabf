// The agglomerative method. Every pass takes, among the allowed pairs of live nodes closer
// than the effective distance limit E, the one with the smallest distance, ties going to
// the pair whose later node comes first in the node list and then to the one whose earlier
// node does. Because the node list is kept in ascending node number, that order is simply
// the key (distance, later node, earlier node).
//
// A plain pass scans every pair (cubic in the number of cells overall, with two L x L
// matrices). Here each live node b keeps a short sorted list of its best candidates among
// the nodes before it, (distance, earlier node), and a minimum tree over the node numbers
// picks the node whose best candidate has the smallest key, ties to the lower node number:
// that is the same pair the full scan finds.
//
// A list holds at most kKeep entries and a bound: every valid candidate whose key is below
// the bound is in the list. An empty list that is not known complete is refilled from the
// node's row, which is searched outwards from the node (free cells in buckets, clusters
// sorted by y) until nothing nearer can remain. Entries of nodes that have since left the
// list or moved are recognised by a version number. They are not hunted down: a stale
// entry's key is never above the list's true best, so the tree's root is the chosen pair
// as soon as its own front is valid, and stale fronts are dropped only when they reach the
// root.
//
// Distances are never stored: cells do not move, and a cluster's distances are recomputed
// whenever its centre changes, so a stored entry always equals the distance of the
// current positions. The refusals are one bit per pair. The distance test of a join needs
// the largest rectilinear distance from a centre to the cells of a cluster; since
// |dx| + |dy| is the largest of the four sums +-dx +-dy, it follows from the extremes of
// x + y and x - y over the cluster's cells, which only grow while the method runs.
#include "cluster/agglomerative.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "cluster/rotated_bounds.h"
#include "common/numbers.h"
#include "common/text_line.h"
#include "run/cluster_table.h"
#include "run/plot_moments.h"
#include "run/run_settings.h"
#include "run/wirecenter_run.h"

namespace wc {

namespace {

constexpr int kKeep = 4;
// Free cells per bucket of the search grid, on average over the cells' bounds.
constexpr double kCellsPerBucket = 2;
constexpr int32_t kNone = std::numeric_limits<int32_t>::max();

struct Candidate {
    int32_t distance;
    int32_t node;
    uint32_t version;
};

// The one rectilinear distance, between two node positions; nodes are cells and cluster
// centres of the raster, so it fits 32 bits.
inline int32_t pointDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return static_cast<int32_t>(rectilinearDistance(x1, y1, x2, y2));
}

// A node and its position, as the search structures hold it; the clusters' sweep is
// ordered by y, then by node number.
struct SweepEntry {
    int32_t y, x, node;
    bool operator<(const SweepEntry& o) const { return y < o.y || (y == o.y && node < o.node); }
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

    // Per node number 0..L (0 unused): position, version, whether live, candidate list.
    std::vector<int32_t> x_, y_;
    std::vector<uint32_t> version_;
    std::vector<uint8_t> alive_;
    std::vector<CandidateList> lists_;
    // The live clusters' node numbers in ascending order: the end of the node list (the
    // free cells, all numbered lower, come before them).
    std::vector<int32_t> liveClusterNodes_;
    // Refused pairs, one bit in the row of each of the two nodes, so that the pairs of a
    // node that changed are found from its own row.
    std::size_t rowWords_ = 0;
    std::vector<uint64_t> refused_;
    // Minimum tree over node numbers of (front distance, node): the root is the smallest
    // distance, ties to the lowest node number.
    std::size_t leaves_ = 1;
    std::vector<uint64_t> tree_;
    // The free cells in square buckets over the cells' bounds, stored bucket after bucket
    // and within a bucket in ascending cell number, so that a row is searched from the
    // node's bucket outwards and a bucket's earlier cells come first. Cells never move: a
    // joined cell is marked 0 in place, and the buckets are rebuilt when half their
    // entries are marked.
    int32_t minX_ = 0, minY_ = 0, side_ = 1, columns_ = 1, rows_ = 1;
    double width_ = 1, height_ = 1;
    std::vector<int32_t> bucketStart_;
    std::vector<SweepEntry> gridCells_;
    std::vector<int32_t> gridPlace_;  // per cell, its place in gridCells_
    int32_t markedCells_ = 0;
    // The live clusters sorted by y: they move, and are searched outwards from the node's
    // y, each side ending where the y difference alone is too large.
    std::vector<SweepEntry> clusterSweep_;
    // Per cluster 1..N/2: line sums, extremes and member cells.
    std::vector<LineSums> sums_;
    std::vector<RotatedBounds> extremes_;
    std::vector<std::vector<int32_t>> members_;

    int32_t freeCells_ = 0, liveClusters_ = 0, created_ = 0;

    static constexpr uint64_t kEmpty = std::numeric_limits<uint64_t>::max();

    // Place of a cluster node in liveClusterNodes_, or where it would go.
    std::size_t clusterPlaceOf(int32_t node) const {
        return static_cast<std::size_t>(
            std::lower_bound(liveClusterNodes_.begin(), liveClusterNodes_.end(), node) -
            liveClusterNodes_.begin());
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
        refused_[static_cast<std::size_t>(earlier) * rowWords_ +
                 static_cast<std::size_t>(later >> 6)] |= uint64_t{1} << (later & 63);
    }
    bool valid(const Candidate& c) const {
        return alive_[static_cast<std::size_t>(c.node)] &&
               version_[static_cast<std::size_t>(c.node)] == c.version;
    }
    int32_t frontDistance(int32_t b) const {
        const CandidateList& list = lists_[static_cast<std::size_t>(b)];
        return list.count > 0 ? list.items[0].distance : kNone;
    }
    int32_t distanceBetween(int32_t m, int32_t n) const {
        return pointDistance(x_[static_cast<std::size_t>(m)], y_[static_cast<std::size_t>(m)],
                             x_[static_cast<std::size_t>(n)], y_[static_cast<std::size_t>(n)]);
    }

    void setUpGrid();
    void fillGrid(int32_t freeCells);
    void searchCells(int32_t b, Candidate* top, int& count);
    // Enters earlier node a at distance d among the kKeep + 1 smallest keys of b's search
    // (unless refused), and narrows `reach` once the list is full.
    inline void keepSmallest(int32_t b, int32_t a, int32_t d, Candidate* top, int& count,
                             int32_t& reach) const;
    void enterCluster(int32_t node, int32_t x, int32_t y);
    void leaveCluster(int32_t node);
    void updateTree(int32_t b);
    void refill(int32_t b);
    void sweep(const std::vector<SweepEntry>& entries, int32_t b, Candidate* top, int& count);
    void normalise(int32_t b, int32_t distanceBefore);
    void offer(int32_t b, const Candidate& c);
    void popFront(int32_t b);
    void remove(int32_t node);
    void allowAgain(int32_t node);
    void moved(int32_t node, int32_t x, int32_t y);

    bool joinCells(int32_t a, int32_t b);
    bool joinCellToCluster(int32_t a, int32_t b);
    bool joinClusters(int32_t a, int32_t b);
};

void Agglomeration::setUpGrid() {
    int32_t maxX = cells_[1].x, maxY = cells_[1].y;
    minX_ = maxX;
    minY_ = maxY;
    for (const RasterCell& cell : cells_) {
        minX_ = std::min(minX_, cell.x);
        minY_ = std::min(minY_, cell.y);
        maxX = std::max(maxX, cell.x);
        maxY = std::max(maxY, cell.y);
    }
    width_ = static_cast<double>(maxX) - minX_ + 1;
    height_ = static_cast<double>(maxY) - minY_ + 1;
    fillGrid(N_);
}

// Lays the free cells into their buckets, in ascending cell number. The bucket side is
// chosen for the cells still free, so that the buckets thin out as the cells join.
void Agglomeration::fillGrid(int32_t freeCells) {
    const double area = width_ * height_;
    double side = std::max(1.0, std::floor(std::sqrt(area * kCellsPerBucket / std::max(freeCells, 1))));
    // Never many more buckets than cells, however thin the bounds.
    while ((std::floor(width_ / side) + 1) * (std::floor(height_ / side) + 1) > 4.0 * freeCells + 16) {
        side *= 2;
    }
    side_ = static_cast<int32_t>(std::min(side, 1073741824.0));
    columns_ = static_cast<int32_t>(std::floor(width_ / side_)) + 1;
    rows_ = static_cast<int32_t>(std::floor(height_ / side_)) + 1;
    const std::size_t buckets = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
    bucketStart_.assign(buckets + 1, 0);
    auto bucketOf = [&](const RasterCell& cell) {
        return static_cast<std::size_t>((cell.y - minY_) / side_) * static_cast<std::size_t>(columns_) +
               static_cast<std::size_t>((cell.x - minX_) / side_);
    };
    for (int32_t i = 1; i <= N_; ++i) {
        if (alive_[static_cast<std::size_t>(i)]) ++bucketStart_[bucketOf(cells_[i]) + 1];
    }
    for (std::size_t q = 0; q < buckets; ++q) bucketStart_[q + 1] += bucketStart_[q];
    std::vector<int32_t> next(bucketStart_.begin(), bucketStart_.end() - 1);
    gridCells_.assign(static_cast<std::size_t>(bucketStart_[buckets]), SweepEntry{});
    for (int32_t i = 1; i <= N_; ++i) {
        if (!alive_[static_cast<std::size_t>(i)]) continue;
        int32_t& place = next[bucketOf(cells_[i])];
        gridCells_[static_cast<std::size_t>(place)] = {cells_[i].y, cells_[i].x, i};
        gridPlace_[static_cast<std::size_t>(i)] = place++;
    }
    markedCells_ = 0;
}

void Agglomeration::enterCluster(int32_t node, int32_t x, int32_t y) {
    x_[static_cast<std::size_t>(node)] = x;
    y_[static_cast<std::size_t>(node)] = y;
    SweepEntry e{y, x, node};
    clusterSweep_.insert(std::lower_bound(clusterSweep_.begin(), clusterSweep_.end(), e), e);
}

void Agglomeration::leaveCluster(int32_t node) {
    SweepEntry e{y_[static_cast<std::size_t>(node)], x_[static_cast<std::size_t>(node)], node};
    clusterSweep_.erase(std::lower_bound(clusterSweep_.begin(), clusterSweep_.end(), e));
}

void Agglomeration::updateTree(int32_t b) {
    const CandidateList& list = lists_[static_cast<std::size_t>(b)];
    std::size_t pos = leaves_ + static_cast<std::size_t>(b);
    tree_[pos] = list.count > 0 ? (static_cast<uint64_t>(list.items[0].distance) << 32) |
                                      static_cast<uint32_t>(b)
                                : kEmpty;
    for (pos >>= 1; pos >= 1; pos >>= 1) tree_[pos] = std::min(tree_[2 * pos], tree_[2 * pos + 1]);
}

inline void Agglomeration::keepSmallest(int32_t b, int32_t a, int32_t d, Candidate* top,
                                        int& count, int32_t& reach) const {
    if (count == kKeep + 1 && !keyLess(d, a, top[kKeep].distance, top[kKeep].node)) return;
    if (isRefused(b, a)) return;
    int pos = count < kKeep + 1 ? count++ : kKeep;
    while (pos > 0 && keyLess(d, a, top[pos - 1].distance, top[pos - 1].node)) {
        top[pos] = top[pos - 1];
        --pos;
    }
    top[pos] = {d, a, version_[static_cast<std::size_t>(a)]};
    if (count == kKeep + 1) reach = top[kKeep].distance;
}

// Adds the entries of one sweep that can enter b's list to the kKeep + 1 smallest keys
// kept in top: earlier live nodes, closer than E, not refused. The entries are taken
// outwards from b's y, a short run on one side and then on the other, so that the nearest
// are seen early and the largest distance that can still enter falls soon; a side ends
// where its y difference alone exceeds that distance.
void Agglomeration::sweep(const std::vector<SweepEntry>& entries, int32_t b, Candidate* top,
                          int& count) {
    const int32_t bx = x_[static_cast<std::size_t>(b)], by = y_[static_cast<std::size_t>(b)];
    const SweepEntry* begin = entries.data();
    const SweepEntry* end = begin + entries.size();
    const SweepEntry* up = std::lower_bound(begin, end, SweepEntry{by, bx, 0});
    const SweepEntry* down = up;  // the next entry below is down - 1
    // Distances above `reach` cannot enter.
    int32_t reach = count == kKeep + 1 ? top[kKeep].distance : E_ - 1;
    auto visit = [&](const SweepEntry& e) {
        const int32_t a = e.node;
        const int32_t d = pointDistance(e.x, e.y, bx, by);
        // Earlier and live (1 <= a < b) and near enough, tested together: the earlier and
        // later nodes alternate unpredictably along a sweep, the near ones are rare.
        const bool earlier = static_cast<uint32_t>(a) - 1u < static_cast<uint32_t>(b) - 1u;
        if (!(earlier & (d <= reach))) return;
        keepSmallest(b, a, d, top, count, reach);
    };
    constexpr int kRun = 32;
    bool upOpen = true, downOpen = true;
    while (upOpen || downOpen) {
        for (int k = 0; upOpen && k < kRun; ++k) {
            if (up == end || up->y - by > reach) {
                upOpen = false;
            } else {
                visit(*up++);
            }
        }
        for (int k = 0; downOpen && k < kRun; ++k) {
            if (down == begin || by - (down - 1)->y > reach) {
                downOpen = false;
            } else {
                visit(*--down);
            }
        }
    }
}

// Adds the free cells that can enter b's list to the kKeep + 1 smallest keys kept in top.
// The buckets are searched in square rings around b's; a cell in ring r lies more than
// (r - 1) bucket sides away, so the search ends once that exceeds E or the largest
// distance that can still enter.
void Agglomeration::searchCells(int32_t b, Candidate* top, int& count) {
    const int32_t bx = x_[static_cast<std::size_t>(b)], by = y_[static_cast<std::size_t>(b)];
    int32_t reach = count == kKeep + 1 ? top[kKeep].distance : E_ - 1;
    auto searchBucket = [&](int32_t column, int32_t row) {
        const std::size_t q =
            static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column);
        const SweepEntry* e = gridCells_.data() + bucketStart_[q];
        const SweepEntry* end = gridCells_.data() + bucketStart_[q + 1];
        for (; e != end; ++e) {
            const int32_t a = e->node;
            if (a >= b) break;  // the rest of the bucket comes after b
            const int32_t d = pointDistance(e->x, e->y, bx, by);
            if (a == 0 || d > reach) continue;
            keepSmallest(b, a, d, top, count, reach);
        }
    };
    const int32_t column = (bx - minX_) / side_, row = (by - minY_) / side_;
    for (int32_t r = 0;; ++r) {
        const int64_t nearest = r == 0 ? 0 : static_cast<int64_t>(r - 1) * side_ + 1;
        if (nearest > reach) break;
        const int32_t left = column - r, right = column + r, bottom = row - r, top_ = row + r;
        if (left < 0 && right >= columns_ && bottom < 0 && top_ >= rows_) break;
        if (r == 0) {
            searchBucket(column, row);
            continue;
        }
        const int32_t c0 = std::max(left, 0), c1 = std::min(right, columns_ - 1);
        if (bottom >= 0) {
            for (int32_t c = c0; c <= c1; ++c) searchBucket(c, bottom);
        }
        if (top_ < rows_) {
            for (int32_t c = c0; c <= c1; ++c) searchBucket(c, top_);
        }
        const int32_t r0 = std::max(bottom + 1, 0), r1 = std::min(top_ - 1, rows_ - 1);
        if (left >= 0) {
            for (int32_t q = r0; q <= r1; ++q) searchBucket(left, q);
        }
        if (right < columns_) {
            for (int32_t q = r0; q <= r1; ++q) searchBucket(right, q);
        }
    }
}

// Rebuilds b's list: the kKeep smallest keys of the pairs with earlier live nodes that are
// not refused and closer than E, and the next key as the bound.
void Agglomeration::refill(int32_t b) {
    Candidate top[kKeep + 1];
    int count = 0;
    if (E_ > 0) {
        searchCells(b, top, count);
        if (b > N_) sweep(clusterSweep_, b, top, count);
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
    for (int i = 0; i < count; ++i) list.items[i] = top[i];
}

void Agglomeration::popFront(int32_t b) {
    CandidateList& list = lists_[static_cast<std::size_t>(b)];
    // A handful of entries: a plain loop, not a library call.
    for (int32_t i = 1; i < list.count; ++i) list.items[i - 1] = list.items[i];
    --list.count;
}

// Drops stale entries from the front and refills an exhausted list. The tree holds front
// distances only, so b's place in it changes only when that distance does.
void Agglomeration::normalise(int32_t b, int32_t distanceBefore) {
    CandidateList& list = lists_[static_cast<std::size_t>(b)];
    while (list.count > 0 && !valid(list.items[0])) popFront(b);
    if (list.count == 0 && !list.complete) refill(b);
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

// Takes a node out of the node list. Entries naming it in other lists become stale; they
// are dropped when they come to the front.
void Agglomeration::remove(int32_t node) {
    if (node <= N_) {
        alive_[static_cast<std::size_t>(node)] = 0;
        gridCells_[static_cast<std::size_t>(gridPlace_[static_cast<std::size_t>(node)])].node = 0;
        if (++markedCells_ * 2 > static_cast<int32_t>(gridCells_.size())) {
            fillGrid(static_cast<int32_t>(gridCells_.size()) - markedCells_);
        }
    } else {
        liveClusterNodes_.erase(liveClusterNodes_.begin() +
                                static_cast<std::ptrdiff_t>(clusterPlaceOf(node)));
        leaveCluster(node);
    }
    alive_[static_cast<std::size_t>(node)] = 0;
    lists_[static_cast<std::size_t>(node)].count = 0;
    lists_[static_cast<std::size_t>(node)].complete = true;
    updateTree(node);
}

// Every pair of a cluster that changed may be chosen again.
void Agglomeration::allowAgain(int32_t node) {
    uint64_t* row = refused_.data() + static_cast<std::size_t>(node) * rowWords_;
    const std::size_t word = static_cast<std::size_t>(node >> 6);
    const uint64_t keep = ~(uint64_t{1} << (node & 63));
    for (std::size_t w = 0; w < rowWords_; ++w) {
        for (uint64_t bits = row[w]; bits != 0; bits &= bits - 1) {
            const std::size_t other = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
            refused_[other * rowWords_ + word] &= keep;
        }
        row[w] = 0;
    }
}

// A cluster's node has a new centre: its old entries in other lists become stale, the
// later nodes (clusters only, since cells come first) are offered its new distance, and
// its own row is rebuilt.
void Agglomeration::moved(int32_t node, int32_t x, int32_t y) {
    ++version_[static_cast<std::size_t>(node)];
    leaveCluster(node);
    enterCluster(node, x, y);
    allowAgain(node);
    const Candidate fresh{0, node, version_[static_cast<std::size_t>(node)]};
    for (std::size_t p = clusterPlaceOf(node) + 1; p < liveClusterNodes_.size(); ++p) {
        const int32_t later = liveClusterNodes_[p];
        const int32_t d = distanceBetween(node, later);
        if (d >= E_) continue;
        const int32_t before = frontDistance(later);
        Candidate c = fresh;
        c.distance = d;
        offer(later, c);
        if (frontDistance(later) != before) updateTree(later);
    }
    refill(node);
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
    remove(a);
    remove(b);
    freeCells_ -= 2;
    liveClusters_ += 1;
    // The new node has the highest number: it goes at the end of the list, and it is no
    // other node's earlier node.
    alive_[static_cast<std::size_t>(node)] = 1;
    liveClusterNodes_.push_back(node);
    enterCluster(node, c.x, c.y);
    refill(node);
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
    if (extremes_[sj].farthestFrom(c.x, c.y) > E_) return false;
    sums_[sj] = sums;
    extremes_[sj].add(cells_[a]);
    members_[sj].push_back(a);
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
    const std::size_t si = static_cast<std::size_t>(i), sj = static_cast<std::size_t>(j);
    LineSums sums = sums_[si];
    sums.add(sums_[sj]);
    const Centre c = lineWeightedCentre(sums);
    RotatedBounds extremes = extremes_[si];
    extremes.add(extremes_[sj]);
    if (extremes.farthestFrom(c.x, c.y) > E_) return false;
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
    moved(a, c.x, c.y);
    return true;
}

void Agglomeration::run(const RunSettings& settings) {
    run_.view.logLine("Clustering, using Aglomerative method.");

    const std::size_t nodes = static_cast<std::size_t>(L_) + 1;
    x_.assign(nodes, 0);
    y_.assign(nodes, 0);
    version_.assign(nodes, 0);
    alive_.assign(nodes, 0);
    lists_.assign(nodes, CandidateList{});
    gridPlace_.assign(static_cast<std::size_t>(N_) + 1, 0);
    rowWords_ = (nodes + 63) / 64;
    refused_.assign(nodes * rowWords_, 0);
    while (leaves_ < nodes) leaves_ *= 2;
    tree_.assign(2 * leaves_, kEmpty);
    const std::size_t rows = static_cast<std::size_t>(N_ / 2) + 1;
    sums_.assign(rows, LineSums{});
    extremes_.assign(rows, RotatedBounds{});
    members_.assign(rows, {});
    run_.clusters = ClusterTable(N_ / 2);
    freeCells_ = N_;
    for (int32_t i = 1; i <= N_; ++i) {
        alive_[static_cast<std::size_t>(i)] = 1;
        x_[static_cast<std::size_t>(i)] = cells_[i].x;
        y_[static_cast<std::size_t>(i)] = cells_[i].y;
    }
    if (N_ > 0) setUpGrid();
    for (int32_t i = 1; i <= N_; ++i) {
        refill(i);
        updateTree(i);
    }

    const double clusteringStart = run_.clock();
    int32_t pass = 0;
    while (true) {
        ++pass;
        const double passStart = run_.clock();
        // Stale fronts are only ever smaller than the list's true best, so the root is
        // the chosen pair once its own front is valid.
        while (tree_[1] != kEmpty) {
            const int32_t b = static_cast<int32_t>(tree_[1] & 0xffffffffu);
            const Candidate& front = lists_[static_cast<std::size_t>(b)].items[0];
            if (valid(front)) break;
            normalise(b, front.distance);
        }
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
