// The nearest-neighbour method. Each pass takes the closest pair of cells that may still
// be linked (strictly below the search radius; ties to the smallest j, then the smallest
// i) and tries to merge the two clusters that hold them; whether or not the merge is made,
// every pair of cells between the two clusters is ruled out.
//
// Done plainly, every pass searches all pairs of cells; tests/reference keeps that form and
// the tests compare the two on many generated cell tables.
//
// Techniques:
// - One sorted list of candidate pairs, walked once. The pair distances never change and
//   a ruled-out pair never comes back, so the pairs below the radius are sorted once by
//   (distance, j, i) and a cursor moves forward past the pairs that are ruled out.
// - The rotation of L1 into L-infinity. With u = x + y and v = x - y the rectilinear
//   distance is max(|du|, |dv|), so cells closer than the radius R lie in neighbouring
//   squares of side R / 2 of the turned plane (NeighborSquares), and only those distances
//   are computed. The same rotation gives every cluster's farthest cell from a point from
//   four extremes (RotatedBounds), so the distance cap is checked without visiting cells.
// - A counting sort over the whole-foot distances, stable in j, with the cells of one j
//   put in order of i through a bit set: the list comes out in (distance, j, i) order
//   without comparisons.
// - A bit matrix of refusals, one row per cell, and running line sums per cluster.
//
// Invariants during the passes:
// 1. `pairs` holds every pair i < j of cells closer than the radius exactly once, in
//    ascending (distance, j, i).
// 2. Every pair before the cursor `next` is ruled out.
// 3. A pair of cells is ruled out exactly when its two cells carry the same cluster number
//    or one of its two bits in RefusedPairs is set.
// 4. For a live cluster number k, members[k] holds the cells that carry k with their exact
//    line sums and rotated extremes, and k is the smallest of those cell numbers.
// 5. A row's `lines` equals the sum of the lines of the cells that carry its number.
//
// Why the result is the plain rule's. Invariant 3 holds from the start (every cell its own
// cluster, no bit set) and through every pass: a merge rules out exactly the pairs between
// A and B, which then share a cluster, and clusters never split; a refusal sets the bits of
// exactly those pairs. Ruled-out pairs stay ruled out, so the cursor never has to go back
// (invariant 2), and the first pair at or after it that is not ruled out is the allowed pair
// with the smallest (distance, j, i) below the radius (invariant 1): the plain search's
// choice. The merge test uses exact sums and exact extremes (invariant 4), so the merged
// centre and the cap test are the plain rule's, and the lower number keeps the merge.
#include "cluster/nearest_neighbor.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "cluster/rotated_bounds.h"
#include "common/bit_words.h"
#include "common/numbers.h"
#include "common/text_line.h"
#include "run/cluster_table.h"
#include "run/plot_moments.h"
#include "run/run_settings.h"
#include "run/wirecenter_run.h"

namespace wc {

namespace {

// What a cluster number knows about its cells while the passes run.
struct Members {
    std::vector<int32_t> cells;
    LineSums sums;
    RotatedBounds bounds;

    void start(int32_t number, const RasterCell& cell) {
        cells.assign(1, number);
        sums = LineSums{};
        sums.add(cell);
        bounds = RotatedBounds{};
        bounds.add(cell);
    }
};

// The largest rectilinear distance from a cell of a or b to the point (x, y).
int64_t farthestFrom(const Members& a, const Members& b, int64_t x, int64_t y) {
    RotatedBounds both = a.bounds;
    both.add(b.bounds);
    return both.farthestFrom(x, y);
}

// The refused pairs: one row of bits per cell. A refusal marks (p, q) for p in the first
// cluster and q in the second, walking one row at a time; a pair is refused when either
// of its two bits is set.
class RefusedPairs {
  public:
    explicit RefusedPairs(int n)
        : rowWords_(wordsForBitsUpTo(static_cast<std::size_t>(n))),
          words_(rowWords_ * (static_cast<std::size_t>(n) + 1), 0) {}
    void refuse(const std::vector<int32_t>& first, const std::vector<int32_t>& second) {
        for (int32_t p : first) {
            uint64_t* row = &words_[static_cast<std::size_t>(p) * rowWords_];
            for (int32_t q : second)
                row[static_cast<std::size_t>(q) / 64] |= uint64_t{1} << (q % 64);
        }
    }
    bool refused(int32_t i, int32_t j) const { return bit(i, j) || bit(j, i); }

  private:
    bool bit(int32_t p, int32_t q) const {
        return (words_[static_cast<std::size_t>(p) * rowWords_ +
                       static_cast<std::size_t>(q) / 64] >>
                (q % 64)) &
               1;
    }
    std::size_t rowWords_;
    std::vector<uint64_t> words_;
};

template <typename Index>
struct CellPair {
    Index i, j;
};

// Squares in the plane turned by 45 degrees, u = x + y and v = x - y, where the rectilinear
// distance of two cells is max(|du|, |dv|): two cells closer than the radius R lie within
// kSplit squares of each other in both directions when a square's side is R / kSplit, so
// only the cells of those squares need their distance computed. Cells are added in
// ascending number, so the squares around cell j hold exactly the cells i < j.
class NeighborSquares {
  public:
    static constexpr int64_t kSplit = 2;
    static constexpr int64_t kSide = kNeighborSearchRadius / kSplit;
    static_assert(kSide * kSplit == kNeighborSearchRadius);

    explicit NeighborSquares(const CellTable& cells) {
        const int n = cells.size();
        std::vector<Place> places;
        places.reserve(static_cast<std::size_t>(n));
        for (int k = 1; k <= n; ++k) {
            const int64_t x = cells[k].x, y = cells[k].y;
            places.push_back({floorDiv(x + y), floorDiv(x - y), k});
        }
        std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
            return a.u != b.u ? a.u < b.u : a.v != b.v ? a.v < b.v : a.number < b.number;
        });
        squareOf_.assign(static_cast<std::size_t>(n) + 1, 0);
        members_.resize(static_cast<std::size_t>(n));
        for (std::size_t k = 0; k < places.size(); ++k) {
            if (k == 0 || places[k].u != places[k - 1].u || places[k].v != places[k - 1].v) {
                squares_.push_back({places[k].u, places[k].v, k, k});
            }
            squareOf_[static_cast<std::size_t>(places[k].number)] = squares_.size() - 1;
        }
        cells_ = &cells;
    }

    // Empties every square again.
    void clear() {
        for (Square& s : squares_) s.end = s.begin;
    }

    // Puts cell `number` into its square; cells must come in ascending number.
    void add(int32_t number) {
        Square& s = squares_[squareOf_[static_cast<std::size_t>(number)]];
        members_[s.end++] = {number, (*cells_)[number]};
    }

    // Calls visit(i, d) for every cell i added so far that lies in a square around cell j,
    // d being its distance to cell j (which may be the radius or more).
    template <typename Visit>
    void forEachNear(int32_t j, Visit&& visit) const {
        const Square& own = squares_[squareOf_[static_cast<std::size_t>(j)]];
        const RasterCell& cj = (*cells_)[j];
        for (int64_t u = own.u - kSplit; u <= own.u + kSplit; ++u) {
            auto s = std::lower_bound(
                squares_.begin(), squares_.end(), std::pair{u, own.v - kSplit},
                [](const Square& sq, const std::pair<int64_t, int64_t>& key) {
                    return sq.u != key.first ? sq.u < key.first : sq.v < key.second;
                });
            for (; s != squares_.end() && s->u == u && s->v <= own.v + kSplit; ++s) {
                for (std::size_t m = s->begin; m < s->end; ++m) {
                    visit(members_[m].number, rectilinearDistance(members_[m].cell, cj.x, cj.y));
                }
            }
        }
    }

  private:
    struct Place {
        int64_t u = 0, v = 0;
        int32_t number = 0;
    };
    struct Square {
        int64_t u = 0, v = 0;
        std::size_t begin = 0, end = 0;  // its cells added so far in members_
    };
    struct Member {
        int32_t number = 0;
        RasterCell cell;
    };
    static int64_t floorDiv(int64_t value) {
        int64_t q = value / kSide;
        if (value % kSide < 0) --q;
        return q;
    }
    const CellTable* cells_ = nullptr;
    std::vector<Square> squares_;        // by (u, v)
    std::vector<std::size_t> squareOf_;  // by cell number
    std::vector<Member> members_;        // square by square
};

// Every pair i < j of cells closer than the search radius, in the order in which the full
// scan prefers them: by distance, then j, then i. A counting sort over the distances keeps
// the order of j; within one j the close cells are put in order of i through a bit set.
template <typename Index>
std::vector<CellPair<Index>> pairsBelowRadius(const CellTable& cells) {
    const int n = cells.size();
    NeighborSquares squares(cells);
    constexpr std::size_t radius = kNeighborSearchRadius;
    // start[d + 1] counts the pairs at distance d; the last slot takes the cells that are
    // not close, so the count needs no branch.
    std::vector<std::size_t> start(radius + 2, 0);
    for (int j = 1; j <= n; ++j) {
        squares.forEachNear(j, [&](int32_t, int32_t d) {
            ++start[static_cast<uint32_t>(d) < radius ? static_cast<std::size_t>(d) + 1
                                                      : radius + 1];
        });
        squares.add(j);
    }
    start.pop_back();
    for (std::size_t d = 1; d < start.size(); ++d) start[d] += start[d - 1];

    std::vector<CellPair<Index>> pairs(start.back());
    std::vector<uint64_t> close(wordsForBitsUpTo(static_cast<std::size_t>(n)), 0);
    std::vector<int32_t> distanceTo(static_cast<std::size_t>(n) + 1, 0);
    squares.clear();
    for (int j = 1; j <= n; ++j) {
        squares.forEachNear(j, [&](int32_t i, int32_t d) {
            const bool near = static_cast<uint32_t>(d) < radius;
            close[static_cast<std::size_t>(i) / 64] |= uint64_t{near} << (i % 64);
            distanceTo[static_cast<std::size_t>(i)] = d;
        });
        squares.add(j);
        for (std::size_t w = 0; w <= static_cast<std::size_t>(j - 1) / 64; ++w) {
            while (close[w] != 0) {
                const int32_t i = static_cast<int32_t>(w * 64) + std::countr_zero(close[w]);
                close[w] &= close[w] - 1;
                const auto d = static_cast<std::size_t>(distanceTo[static_cast<std::size_t>(i)]);
                pairs[start[d]++] = {static_cast<Index>(i), static_cast<Index>(j)};
            }
        }
    }
    return pairs;
}

// The merge of clusters a and b, when the line cap and the distance cap allow it.
struct MergeTest {
    bool merge = false;
    int64_t lines = 0;
    LineSums sums;
    Centre centre;  // the tentative centre
};

MergeTest testMerge(const ClusterTable& clusters, const Members& ma, const Members& mb,
                    int32_t a, int32_t b) {
    MergeTest t;
    t.lines = int64_t{clusters[a].lines} + clusters[b].lines;
    if (t.lines > kNeighborLineCap) return t;
    t.sums = ma.sums;
    t.sums.add(mb.sums);
    t.centre = lineWeightedCentre(t.sums);
    t.merge = farthestFrom(ma, mb, t.centre.x, t.centre.y) <= kNeighborDistanceCap;
    return t;
}

// Merges clusters a and b into the lower number. The pairs between them are ruled out by
// sharing a cluster now.
void merge(CellTable& cells, ClusterTable& clusters, std::vector<Members>& members, int32_t a,
           int32_t b, const MergeTest& t) {
    const int32_t low = std::min(a, b);
    const int32_t high = std::max(a, b);
    Members& keep = members[static_cast<std::size_t>(low)];
    Members& gone = members[static_cast<std::size_t>(high)];
    for (int32_t c : gone.cells) cells[c].cluster = low;
    keep.cells.insert(keep.cells.end(), gone.cells.begin(), gone.cells.end());
    keep.sums = t.sums;
    keep.bounds.add(gone.bounds);
    gone.cells.clear();
    gone.cells.shrink_to_fit();
    clusters[low].x = t.centre.x;
    clusters[low].y = t.centre.y;
    clusters[low].lines = static_cast<int32_t>(t.lines);
    clusters[high].lines = 0;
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
    RefusedPairs refused(n);
    std::size_t next = 0;  // no pair before this one can be chosen again

    int32_t pass = 0;
    const double clusteringStart = run.clock();

    for (;;) {
        ++pass;
        const double passStart = run.clock();

        while (next < pairs.size()) {
            const CellPair<Index>& p = pairs[next];
            if (cells[p.i].cluster != cells[p.j].cluster && !refused.refused(p.i, p.j)) break;
            ++next;
        }
        if (next == pairs.size()) break;
        const CellPair<Index> chosen = pairs[next];

        const int32_t a = cells[chosen.i].cluster;
        const int32_t b = cells[chosen.j].cluster;
        Members& ma = members[static_cast<std::size_t>(a)];
        Members& mb = members[static_cast<std::size_t>(b)];
        const MergeTest test = testMerge(clusters, ma, mb, a, b);
        if (test.merge) {
            --liveClusters;
            merge(cells, clusters, members, a, b, test);
        } else {
            refused.refuse(ma.cells, mb.cells);
        }

        run.view.showStatus({textLine("Current Pass: ", pass), textLine("Clusters: ", liveClusters),
                             textLine("Time for pass: ", fixed4(run.clock() - passStart))});
        if (test.merge && settings.make_plot) plotCellsAndLines(run);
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
