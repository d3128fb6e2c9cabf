// The reassignment passes. A pass sends every cell to its nearest centre, relieves the
// clusters above the line limit by moving single cells to nearby clusters with room,
// drops emptied clusters and recentres the rest where every cell stays within the
// distance limit. All distances of the first two steps are those to the centres of the
// start of the pass, as if a matrix of them were taken when the pass starts.
//
// Done plainly, a pass builds that cell-by-cluster matrix and scans it whole for every
// question; tests/reference keeps that form and the tests compare the two on many
// generated wirecenters with both recentring rules.
//
// Techniques:
// - No matrix: an entry is the distance from a cell to a start-of-pass centre, recomputed
//   where it is needed from a copy of those centres, which gives the same number.
// - Nearest centres kept from pass to pass and repaired from the centres that moved
//   (NearestCentres). The cells lie in boxes (squares of a grid, the crowded ones cut
//   smaller) that know the largest nearest distance of their cells; a moved centre looks
//   only into the boxes it comes close enough to, a pruning bound from the boxes'
//   rectilinear gap, and that it came nearer to; it finds them in the grid the boxes were
//   cut from, looking in each row only at the squares within the largest best of the
//   row's boxes; within a box, it offers itself only when one sweep over the cells'
//   positions, bests and nearest numbers, four cells at a time, finds a cell it would
//   win, which few boxes hold. A moved centre reaches the cells it is
//   nearest to through its list of them; those it moved away from find their nearest
//   among the centres near it, gathered once (a few are looked at whole, by one key of
//   distance and number, without a branch; many are ranked by their distance from it).
//   The run keeps them from the first reassignment to the second, which so starts from them
//   instead of from nothing.
// - A bucket grid of the centres (CentreGrid) for the cells that must look at every centre
//   (on a first update, when their nearest cluster was dropped, or far from the origin):
//   from a known centre, only the buckets within its distance; from nothing, ring by ring;
//   either way skipping a bucket whose gap exceeds the best so far. The grid is kept from
//   pass to pass while the centres that moved stay in their buckets. On a first update
//   every box of cells gathers once the centres within a distance that holds a centre for
//   each of its cells, and each cell looks at them whole, or, when they are many, ranked
//   by their gap from the box, up to its best. Later, cells that start from the same
//   centre and lie close together gather once the centres that can be as near to any of
//   them, and each scans only those.
// - Cached best moves in the relief (Relief): every cell of the cluster being relieved
//   keeps its best destination, and only the cells whose destination took a cell look
//   again, among the centres within the two distance bounds only. The centres any of the
//   cluster's cells can choose are gathered once, by their distance from its centre, and
//   each cell looks only at those near enough to that centre; the gathering is kept for
//   the passes after and patched with the centres that moved since, as long as the
//   cluster's centre stays and its reach suffices.
// - A pass costs what changed since the last one: the sums of the nearest-centre step
//   are kept by the nearest centres as each cell's nearest or best changes; every
//   cluster's cells with their exact line sums, and the clusters whose cells changed, are
//   kept current as cells move (ClusterLedger); only the cells whose nearest changed and
//   those the last relief moved are visited, only changed clusters are recentred, and a
//   box's largest best is worked out again only when one of its cells changed. The first
//   pass of a run builds the ledger in its nearest-centre step and recentres every
//   cluster from it; the second reassignment goes on with the first one's ledger when
//   nothing changed the cells' clusters, their lines or the centres in between.
//
// Invariants:
// 1. Between passes, for every cell not marked to look again, its nearest is the first
//    cluster, by number, at the smallest distance among the centres of the last update
//    (0 when none is nearer than 2147483647), and its best is that distance; the cell is
//    in the list of its nearest (when not 0); and it is listed as touched when the last
//    update changed either. Both are kept only in the cell's lane of the boxes' sweep
//    table, which so always holds its offer key.
// 2. While an update runs, a box's largestBest is at least the present best of each of its
//    cells that is not marked to look again and has not looked around its moved nearest
//    centre in this update (a best only falls during an update but for those, and a box
//    whose cell changed is worked out again before the next one). A cell that looked
//    around already holds the first nearest of all the centres of the update.
// 3. In the relief of cluster l, every cell still in l keeps the first cluster at the
//    smallest distance among those that pass the relief's three tests with the present
//    lines, or none.
// 4. A cluster to be relieved still holds exactly the cells the nearest-centre step gave
//    it: a cluster that takes a cell in the relief ends below the line limit, so it is
//    never relieved afterwards, and only a cluster's own relief takes cells out of it.
// 5. Compaction keeps the order of the clusters, so the renumbered nearest clusters still
//    break their ties to the lower number.
// 6. Every cluster's nearest-step sums are those of the cells whose nearest it is, at
//    their best, at the end of every update (made afresh when they cannot be followed).
//    Between passes of a run, once the ledger is ready: every cell's `cluster` names the
//    list it is in and the line sums it is counted in; a cell whose `cluster` is not its
//    nearest is among those whose nearest the last update changed (the touched cells) or
//    those the last relief moved; and a cluster not marked changed holds the cells it held
//    at its last recentring.
//
// Why the result is the plain rule's. Nearest centre: for a cell whose nearest did not
// move, the nearest among the unmoved centres is unchanged, and each offer of a moved
// centre keeps the smaller distance, on a tie the lower number, so the offers in any order
// leave the plain scan's first minimum. When its nearest moved closer or stayed, no
// unmoved centre can be as near with a lower number, as it would have been chosen before;
// when it moved away to v from the cell, the cell looks at the centres within 2v of it
// (when many, nearest to it first, up to v plus the best found so far): any centre beyond
// is farther than that best from the cell (the triangle inequality, exact with coordinates
// within 2^29 feet), and beyond 2v farther than v. Far from the origin it looks at every
// centre. A moved centre skips only boxes it is farther from than every cell's best
// (invariant 2) or came no nearer to (a centre not a cell's nearest was at least its best
// away, and at that distance only with a higher number, and the best has only fallen
// since), or where its offer beats no cell's key (it would change none: a cell it is
// nearest to heard that distance from it already), and the grid skips only buckets and
// rings farther than the best; none can hold a strictly nearer centre or a tie.
// Nearest-centre step: by invariant 6, after the touched cells and the relieved cells
// are sent to their nearest, every cell names it and the kept sums are the plain step's.
// Relief: a move only raises the lines of its destination, every distance is fixed for the
// pass and l is never a destination, so only the cells whose best destination was the one
// that took the cell can have a different best (invariant 3); the pick is then the first
// cell, in cell order, with the smallest best distance, which is the plain scan's first
// pair. Recentring sums exactly; a cluster whose cells did not change since its last
// recentring would end it as before (see ClusterLedger), and the totals follow.

#include "optimize/reassignment.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/numbers.h"
#include "common/text_line.h"
#include "optimize/pass_rounds.h"
#include "run/cluster_table.h"
#include "run/plot_moments.h"
#include "run/run_settings.h"
#include "run/wirecenter_run.h"

namespace wc {

namespace {

constexpr int32_t kNoDistance = std::numeric_limits<int32_t>::max();

// An allocator whose elements are default-initialised: a vector of numbers built or grown
// with it leaves them unset, for the tables every entry of which is written before it is
// read, so that no time goes into zeros that are overwritten.
template <class T>
struct UnsetAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnsetAllocator<U>;
    };
    UnsetAllocator() = default;
    template <class U>
    UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
template <class T>
using UnsetVector = std::vector<T, UnsetAllocator<T>>;

inline int32_t distanceTo(const RasterCell& cell, const Centre& c) {
    return rectilinearDistance(cell, c.x, c.y);
}

// Calls changed(k) for every k from 1 where a[k] and b[k] differ, in ascending order; both
// tables of the same size. Runs of equal centres are passed over a block at a time, as
// most centres stay from one pass to the next once the passes settle.
template <class Changed>
void forEachChangedCentre(const std::vector<Centre>& a, const std::vector<Centre>& b, Changed&& changed) {
    constexpr std::size_t kBlock = 16;
    const std::size_t n = a.size();
    for (std::size_t from = 1; from < n; from += kBlock) {
        const std::size_t to = std::min(n, from + kBlock);
        if (std::memcmp(&a[from], &b[from], (to - from) * sizeof(Centre)) == 0) continue;
        for (std::size_t k = from; k < to; ++k) {
            if (!(a[k] == b[k])) changed(static_cast<int32_t>(k));
        }
    }
}

// The centres of the start of a pass in square buckets of about two centres each, for
// the cells that must look at every centre: a cell looks at the buckets around it ring
// by ring and skips a bucket whose rectilinear gap from the cell exceeds the best distance
// found so far; a centre in a bucket r rings away lies at least (r - 1) bucket sides
// away, even from a cell outside the grid, so the rings can stop there.
class CentreGrid {
public:
    explicit CentreGrid(const std::vector<Centre>& centres) {
        const int u = static_cast<int>(centres.size()) - 1;
        int64_t maxX = INT64_MIN, maxY = INT64_MIN;
        for (int k = 1; k <= u; ++k) {
            const Centre& c = centres[static_cast<std::size_t>(k)];
            minX_ = std::min<int64_t>(minX_, c.x);
            minY_ = std::min<int64_t>(minY_, c.y);
            maxX = std::max<int64_t>(maxX, c.x);
            maxY = std::max<int64_t>(maxY, c.y);
        }
        if (u == 0) minX_ = minY_ = maxX = maxY = 0;
        const double width = static_cast<double>(maxX - minX_ + 1);
        const double height = static_cast<double>(maxY - minY_ + 1);
        double side = std::sqrt(width * height * kCentresPerBucket / std::max(u, 1));
        // However thin the centres' bounds, at most this many buckets along a side.
        side = std::max(side, std::max(width, height) / kMostBucketsPerSide);
        side_ = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(side)));
        columns_ = static_cast<int>((maxX - minX_) / side_ + 1);
        rows_ = static_cast<int>((maxY - minY_) / side_ + 1);
        // Buckets as ranges of one array; centres in ascending number within a bucket.
        start_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_) + 1, 0);
        for (int k = 1; k <= u; ++k) ++start_[bucketOf(centres[static_cast<std::size_t>(k)]) + 1];
        for (std::size_t b = 1; b < start_.size(); ++b) start_[b] += start_[b - 1];
        members_.resize(static_cast<std::size_t>(u));
        slotOf_.resize(static_cast<std::size_t>(u) + 1);
        held_ = centres;
        constexpr int64_t kSmall = int64_t{1} << 29;
        small_ = minX_ > -kSmall && minY_ > -kSmall && minX_ + columns_ * side_ < kSmall && minY_ + rows_ * side_ < kSmall;
        std::vector<int> fill(start_.begin(), start_.end() - 1);
        for (int k = 1; k <= u; ++k) {
            const Centre& c = centres[static_cast<std::size_t>(k)];
            const int slot = fill[bucketOf(c)]++;
            members_[static_cast<std::size_t>(slot)] = {c.x, c.y, k};
            slotOf_[static_cast<std::size_t>(k)] = slot;
        }
    }

    // Takes the centres of a later pass when every one that moved stays in its bucket,
    // as most do once the passes settle: a search through the grid gives the same answer
    // on any grid that holds the centres, so it need not be cut afresh. False, with the
    // grid no longer of any centres, when one cannot be followed so.
    bool follow(const std::vector<Centre>& centres) {
        if (centres.size() != held_.size()) return false;
        // A grid cut afresh now and then keeps the record of moves short.
        if (moves_.size() > 8 * held_.size() + 64) return false;
        bool followed = true;
        forEachChangedCentre(centres, held_, [&](int32_t k) {
            const Centre& c = centres[static_cast<std::size_t>(k)];
            if (!followed || !inside(c) || bucketOf(c) != bucketOf(held_[static_cast<std::size_t>(k)])) {
                followed = false;
                return;
            }
            moves_.push_back({k, c});
            held_[static_cast<std::size_t>(k)] = c;
            Member& e = members_[static_cast<std::size_t>(slotOf_[static_cast<std::size_t>(k)])];
            e.x = c.x;
            e.y = c.y;
        });
        return followed;
    }

    // Whether every point of the grid's extent, and so every centre it holds, lies within
    // 2^29 feet of the origin on both axes.
    bool small() const { return small_; }

    // Every centre follow() moved, in order, each with where it went.
    struct Moved {
        int32_t k;
        Centre to;
    };
    const std::vector<Moved>& moves() const { return moves_; }

    // Calls visit(k, d) for every centre k at a distance d of at most `reach` from the
    // cell, in no order.
    template <class Point, class Visit>
    void visitWithin(const Point& cell, int64_t reach, Visit&& visit) const {
        forEachInReach(cell, reach, [&](const Member& e) {
            const int64_t d = rectilinearDistance(cell.x, cell.y, e.x, e.y);
            if (d <= reach) visit(e.k, static_cast<int32_t>(d));
        });
    }

    // A centre with its distance from a point, both in 32 bits.
    struct Near {
        int32_t x, y, k, d;
    };

    // Every centre but `except` within `reach` of the point, in no order, into `out`,
    // which has room for every centre; returns how many. For a grid that is small(), from
    // a point within 2^29 feet of the origin, where every distance fits in 32 bits. The
    // test of a centre's distance is no branch, as it goes either way about as often.
    template <class Point>
    std::size_t nearWithin(const Point& p, int64_t reach, int32_t except, Near* out) const {
        std::size_t count = 0;
        forEachInReach(p, reach, [&](const Member& e) {
            const int64_t d = rectilinearDistance(p.x, p.y, e.x, e.y);
            out[count] = {e.x, e.y, e.k, static_cast<int32_t>(d)};
            count += static_cast<std::size_t>((d <= reach) & (e.k != except));
        });
        return count;
    }

    // Every centre within `reach` of the rectangle [minX, maxX] x [minY, maxY] by
    // rectilinear gap, with that gap, in no order, into `out`, which has room for every
    // centre; returns how many. For a small() grid and a rectangle within 2^29 feet of
    // the origin; the test of a centre's gap is no branch.
    std::size_t gapWithin(int64_t minX, int64_t maxX, int64_t minY, int64_t maxY, int64_t reach, Near* out) const {
        std::size_t count = 0;
        forEachMember(minX, maxX, minY, maxY, reach, [&](const Member& e) {
            const int64_t gap = gapOf(e, minX, maxX, minY, maxY);
            out[count] = {e.x, e.y, e.k, static_cast<int32_t>(gap)};
            count += static_cast<std::size_t>(gap <= reach);
        });
        return count;
    }

    // The number of buckets within() looks into.
    int64_t bucketsWithin(int64_t minX, int64_t maxX, int64_t minY, int64_t maxY, int64_t reach) const {
        const int64_t columns = clampedIndex(maxX + reach, minX_, columns_) - clampedIndex(minX - reach, minX_, columns_) + 1;
        const int64_t rows = clampedIndex(maxY + reach, minY_, rows_) - clampedIndex(minY - reach, minY_, rows_) + 1;
        return columns * rows;
    }

    // A centre with its number.
    struct Member {
        int32_t x, y, k;
    };

    // A centre's rectilinear gap from the rectangle [minX, maxX] x [minY, maxY].
    static int64_t gapOf(const Member& e, int64_t minX, int64_t maxX, int64_t minY, int64_t maxY) {
        return std::max<int64_t>({0, minX - e.x, e.x - maxX}) + std::max<int64_t>({0, minY - e.y, e.y - maxY});
    }

    // Calls visit(member, gap) for every centre within `reach` of the rectangle
    // [minX, maxX] x [minY, maxY] by rectilinear gap, bucket by bucket.
    template <typename Visit>
    [[gnu::always_inline]] void forEachWithin(int64_t minX, int64_t maxX, int64_t minY, int64_t maxY,
                                              int64_t reach, Visit visit) const {
        forEachMember(minX, maxX, minY, maxY, reach, [&](const Member& e) {
            const int64_t gap = gapOf(e, minX, maxX, minY, maxY);
            if (gap <= reach) visit(e, gap);
        });
    }

    // Calls look(member) for every centre of the buckets within `reach` of the rectangle,
    // a few of them farther.
    template <typename Look>
    [[gnu::always_inline]] void forEachMember(int64_t minX, int64_t maxX, int64_t minY, int64_t maxY,
                                              int64_t reach, Look look) const {
        const int j0 = clampedIndex(minY - reach, minY_, rows_), j1 = clampedIndex(maxY + reach, minY_, rows_);
        for (int j = j0; j <= j1; ++j) {
            // A row's buckets are one range of members; only the columns within the reach
            // left after the row's own gap from the rectangle can hold one.
            const int64_t bottom = minY_ + j * side_;
            const int64_t rowReach = reach - std::max<int64_t>({0, bottom - maxY, minY - (bottom + side_ - 1)});
            if (rowReach < 0) continue;
            const int i0 = clampedIndex(minX - rowReach, minX_, columns_), i1 = clampedIndex(maxX + rowReach, minX_, columns_);
            const std::size_t row = static_cast<std::size_t>(j) * static_cast<std::size_t>(columns_);
            const int end = start_[row + static_cast<std::size_t>(i1) + 1];
            for (int m = start_[row + static_cast<std::size_t>(i0)]; m < end; ++m) look(members_[static_cast<std::size_t>(m)]);
        }
    }

    // Every centre within `reach` of the rectangle by rectilinear gap, in ascending number
    // (in no order when not `byNumber`).
    void within(int64_t minX, int64_t maxX, int64_t minY, int64_t maxY, int64_t reach,
                std::vector<Member>& out, bool byNumber = true) const {
        out.clear();
        forEachWithin(minX, maxX, minY, maxY, reach, [&out](const Member& e, int64_t) { out.push_back(e); });
        if (byNumber) std::sort(out.begin(), out.end(), [](const Member& a, const Member& b) { return a.k < b.k; });
    }

    // The first cluster at the smallest distance below 2147483647, 0 for none, as a scan
    // of every centre finds it; `found` and `best` may come in with a known centre and
    // its distance, which only shortens the search.
    void nearest(const RasterCell& cell, int32_t& found, int32_t& best) const {
        // The gap from the cell to a column and to a row of buckets; a bucket's gap is
        // their sum. A whole row or column of a ring farther than the best is passed over
        // at once, and the rest bucket by bucket.
        auto gapX = [&](int i) {
            const int64_t left = minX_ + i * side_;
            return std::max<int64_t>({0, left - cell.x, cell.x - (left + side_ - 1)});
        };
        auto gapY = [&](int j) {
            const int64_t bottom = minY_ + j * side_;
            return std::max<int64_t>({0, bottom - cell.y, cell.y - (bottom + side_ - 1)});
        };
        auto scan = [&](int i, int j) {
            const std::size_t b = static_cast<std::size_t>(j) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(i);
            for (int m = start_[b]; m < start_[b + 1]; ++m) {
                const Member& e = members_[static_cast<std::size_t>(m)];
                const int32_t k = e.k;
                const int32_t d = static_cast<int32_t>(rectilinearDistance(cell.x, cell.y, e.x, e.y));
                if (d < best || (d == best && found != 0 && k < found)) {
                    best = d;
                    found = k;
                }
            }
        };
        auto scanRow = [&](int j, int i0, int i1) {
            const int64_t gy = gapY(j);
            if (gy > best) return;
            for (int i = i0; i <= i1; ++i) {
                if (gy + gapX(i) <= best) scan(i, j);
            }
        };
        auto scanColumn = [&](int i, int j0, int j1) {
            const int64_t gx = gapX(i);
            if (gx > best) return;
            for (int j = j0; j <= j1; ++j) {
                if (gx + gapY(j) <= best) scan(i, j);
            }
        };
        if (found != 0) {
            // With a known centre, only the buckets within its distance of the cell can
            // hold one as near: a rectangle of columns and rows, each bucket tested by its
            // gap against the best so far.
            const int64_t reach = best;
            const int i0 = clampedIndex(cell.x - reach, minX_, columns_), i1 = clampedIndex(cell.x + reach, minX_, columns_);
            const int j0 = clampedIndex(cell.y - reach, minY_, rows_), j1 = clampedIndex(cell.y + reach, minY_, rows_);
            for (int j = j0; j <= j1; ++j) scanRow(j, i0, i1);
            return;
        }
        const int column = clampedIndex(cell.x, minX_, columns_);
        const int row = clampedIndex(cell.y, minY_, rows_);
        const int rings = std::max(std::max(column, columns_ - 1 - column), std::max(row, rows_ - 1 - row));
        if (gapX(column) + gapY(row) <= best) scan(column, row);
        for (int r = 1; r <= rings; ++r) {
            if (static_cast<int64_t>(r - 1) * side_ > best) break;
            const int i0 = std::max(column - r, 0), i1 = std::min(column + r, columns_ - 1);
            if (row - r >= 0) scanRow(row - r, i0, i1);
            if (row + r < rows_) scanRow(row + r, i0, i1);
            const int j0 = std::max(row - r + 1, 0), j1 = std::min(row + r - 1, rows_ - 1);
            if (column - r >= 0) scanColumn(column - r, j0, j1);
            if (column + r < columns_) scanColumn(column + r, j0, j1);
        }
    }

private:
    static constexpr double kCentresPerBucket = 2.0;  // on average over the bounds
    static constexpr double kMostBucketsPerSide = 256.0;

    // Calls f(member) for every centre in the buckets that can hold one within `reach` of
    // the point: in each row, the buckets within the reach its own gap leaves, as one range
    // (as in within()). The caller tests the distance itself.
    template <class Point, class F>
    void forEachInReach(const Point& p, int64_t reach, F&& f) const {
        const int j0 = clampedIndex(p.y - reach, minY_, rows_), j1 = clampedIndex(p.y + reach, minY_, rows_);
        for (int j = j0; j <= j1; ++j) {
            const int64_t bottom = minY_ + j * side_;
            const int64_t rowReach = reach - std::max<int64_t>({0, bottom - p.y, p.y - (bottom + side_ - 1)});
            if (rowReach < 0) continue;
            const int i0 = clampedIndex(p.x - rowReach, minX_, columns_), i1 = clampedIndex(p.x + rowReach, minX_, columns_);
            const std::size_t row = static_cast<std::size_t>(j) * static_cast<std::size_t>(columns_);
            const int end = start_[row + static_cast<std::size_t>(i1) + 1];
            for (int m = start_[row + static_cast<std::size_t>(i0)]; m < end; ++m) {
                f(members_[static_cast<std::size_t>(m)]);
            }
        }
    }

    int clampedIndex(int64_t value, int64_t origin, int count) const {
        const int64_t offset = value - origin;
        if (offset < 0) return 0;
        return static_cast<int>(std::min<int64_t>(offset / side_, count - 1));
    }
    bool inside(const Centre& c) const {
        const int64_t i = static_cast<int64_t>(c.x) - minX_, j = static_cast<int64_t>(c.y) - minY_;
        return i >= 0 && j >= 0 && i / side_ < columns_ && j / side_ < rows_;
    }
    std::size_t bucketOf(const Centre& c) const {
        const int64_t i = (static_cast<int64_t>(c.x) - minX_) / side_;
        const int64_t j = (static_cast<int64_t>(c.y) - minY_) / side_;
        return static_cast<std::size_t>(j * columns_ + i);
    }

    // The centres, each bucket's in one range.
    int64_t minX_ = INT64_MAX, minY_ = INT64_MAX;
    int64_t side_ = 1;
    int columns_ = 1, rows_ = 1;
    std::vector<int> start_;
    std::vector<Member> members_;
    std::vector<int> slotOf_;  // by centre number, its place in members_
    std::vector<Centre> held_;  // by centre number, the centres it holds
    bool small_ = false;
    std::vector<Moved> moves_;
};

// A relieved cluster's gathering of the centres near it (see Relief), kept for the passes
// after: while its centre stays, the same reach serves and no centre came into the grid
// since but through follow(), the moves since patch it.
struct NearGathering {
    // A centre with its distance from the cluster's centre.
    struct Near {
        int64_t fromCentre;
        int32_t x, y, k;
    };
    uint64_t grid = 0;         // the grid it was taken from, 0 for none
    std::size_t seen = 0;      // the grid's moves it has taken in
    Centre at{};               // the cluster's centre
    int64_t reach = -1;        // every centre within this of it, nearest first
    std::vector<Near> near;
};

// What a run of the passes keeps from pass to pass besides the nearest centres and the
// ledger: the centres' grid (each grid cut afresh gets a new number) and the relief's
// gatherings, by cluster number.
struct PassMemory {
    std::optional<CentreGrid> grid;
    uint64_t gridNumber = 0;
    std::vector<NearGathering> gatherings;
    int cellsSmall = -1;  // whether every cell lies within 2^29 feet of the origin, -1 unknown
    std::vector<int32_t> above;  // the clusters a pass relieves
};

// The centres of the start of a pass, with their bucket grid made ready at its first use
// and shared by the steps of the pass; the grid is kept from pass to pass and follows the
// centres where it can.
class PassCentres {
public:
    PassCentres(std::vector<Centre> centres, PassMemory& memory)
        : centres_(std::move(centres)), memory_(memory) {}
    const std::vector<Centre>& centres() const { return centres_; }
    // Inline once made, as the steps ask for it often.
    const CentreGrid& grid() {
        if (!ready_) prepare();
        return *memory_.grid;
    }
    // The number of the grid grid() gives.
    uint64_t gridNumber() {
        grid();
        return memory_.gridNumber;
    }
    PassMemory& memory() { return memory_; }

private:
    [[gnu::noinline]] void prepare() {
        if (!memory_.grid || !memory_.grid->follow(centres_)) {
            memory_.grid.emplace(centres_);
            ++memory_.gridNumber;
        }
        ready_ = true;
    }

    std::vector<Centre> centres_;
    PassMemory& memory_;
    bool ready_ = false;
};

// A list of numbers, each pushed at most once between two clears, so that it never grows
// past the capacity it is given and a push is a plain store.
class OnceList {
public:
    void reset(std::size_t capacity) {
        items_ = UnsetVector<int>(capacity);
        count_ = 0;
    }
    void push(int v) { items_[count_++] = v; }
    // A push when `when`, without a branch: the capacity must allow one more.
    void pushIf(int v, bool when) {
        items_[count_] = v;
        count_ += when;
    }
    void clear() { count_ = 0; }
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    int operator[](std::size_t m) const { return items_[m]; }
    const int* begin() const { return items_.data(); }
    const int* end() const { return items_.data() + count_; }

private:
    UnsetVector<int> items_;
    std::size_t count_ = 0;
};

// Cells in lists by cluster number, linked through the cells, so that a cell moves from
// one list to another in constant time and no list allocates. A list is in no order.
class CellLists {
public:
    void reset(int cells, int32_t clusters) {
        // Built zeroed rather than filled: a table of zeros is set at once. When no cell is
        // in a list, as after a reset, only the heads are new.
        head_ = std::vector<int>(static_cast<std::size_t>(clusters) + 1);
        if (listed_ == 0 && in_.size() == static_cast<std::size_t>(cells) + 1) return;
        // A cell's links are set when it enters a list, before they are read.
        next_ = UnsetVector<int>(static_cast<std::size_t>(cells) + 1);
        prev_ = UnsetVector<int>(static_cast<std::size_t>(cells) + 1);
        in_ = std::vector<int32_t>(static_cast<std::size_t>(cells) + 1);
        listed_ = 0;
    }
    int first(int32_t k) const { return head_[static_cast<std::size_t>(k)]; }
    int next(int g) const { return next_[static_cast<std::size_t>(g)]; }
    bool empty(int32_t k) const { return head_[static_cast<std::size_t>(k)] == 0; }
    // The list cell g is in, 0 for none.
    int32_t listOf(int g) const { return in_[static_cast<std::size_t>(g)]; }

    void insert(int g, int32_t k) {
        const std::size_t i = static_cast<std::size_t>(g);
        const int h = head_[static_cast<std::size_t>(k)];
        next_[i] = h;
        prev_[i] = 0;
        if (h != 0) prev_[static_cast<std::size_t>(h)] = g;
        head_[static_cast<std::size_t>(k)] = g;
        in_[i] = k;
        ++listed_;
    }
    void erase(int g) {
        const std::size_t i = static_cast<std::size_t>(g);
        if (in_[i] == 0) return;
        if (prev_[i] != 0) {
            next_[static_cast<std::size_t>(prev_[i])] = next_[i];
        } else {
            head_[static_cast<std::size_t>(in_[i])] = next_[i];
        }
        if (next_[i] != 0) prev_[static_cast<std::size_t>(next_[i])] = prev_[i];
        in_[i] = 0;
        --listed_;
    }
    // The lists follow their clusters' new numbers (`to`, 0 for a dropped cluster, whose
    // cells are left in no list).
    void renumber(const std::vector<int32_t>& to, int32_t newCount) {
        std::vector<int> head(static_cast<std::size_t>(newCount) + 1, 0);
        for (std::size_t k = 1; k < to.size() && k < head_.size(); ++k) {
            if (to[k] == static_cast<int32_t>(k)) {
                head[k] = head_[k];
                continue;
            }
            for (int g = head_[k]; g != 0; g = next_[static_cast<std::size_t>(g)]) {
                in_[static_cast<std::size_t>(g)] = to[k];
                if (to[k] == 0) --listed_;
            }
            if (to[k] != 0) head[static_cast<std::size_t>(to[k])] = head_[k];
        }
        head_ = std::move(head);
    }

private:
    std::vector<int> head_;  // by list
    UnsetVector<int> next_, prev_;  // by cell, 0 at an end
    std::vector<int32_t> in_;  // by cell
    int listed_ = 0;  // the cells in a list
};

// The lines, noise and cell count of the cells whose nearest a cluster is, at their best
// distances, as the nearest-centre step sums them.
struct NearSums {
    int64_t lines = 0;
    int64_t noise = 0;
    int32_t count = 0;
    void add(int32_t cellLines, int32_t distance) {
        lines += cellLines;
        noise += static_cast<int64_t>(cellLines) * distance;
        ++count;
    }
    void remove(int32_t cellLines, int32_t distance) {
        lines -= cellLines;
        noise -= static_cast<int64_t>(cellLines) * distance;
        --count;
    }
};

// Every cell's nearest centre, kept from pass to pass of one run of the passes: the
// first cluster at the smallest distance, with that distance.
//
// When a centre moves, a cell's nearest can change in two ways only. A cell whose nearest
// it is gets its new distance; if that grew, the cell looks again, as the plain scan does,
// at the centres near the moved one (no centre farther from it than twice the cell's new
// distance can be as near to the cell). Any other cell takes the moved centre only if it
// is now at most as far as its present best. The cells lie in small boxes, each knowing
// the largest best distance of its cells, so a moved centre looks only into the boxes
// that it comes close enough to. An offer keeps the smaller distance and, on a tie, the
// lower number, so the order of the offers is free.
//
// An update costs what moved, not the number of cells: every cluster lists the cells it
// is nearest to, so a moved centre reaches its own cells directly; the cells that must
// look at every centre wait in a list; a box's largest best is worked out again only
// when one of its cells changed; every cluster's nearest-centre sums follow each change
// of a cell's nearest or best; and the cells whose nearest changed are listed for the
// caller.
class NearestCentres {
public:
    explicit NearestCentres(const CellTable& cells) : cells_(cells), n_(cells.size()) {
        const std::size_t size = static_cast<std::size_t>(n_) + 1;
        rescan_ = std::vector<char>(size);
        touched_ = std::vector<uint32_t>(size);
        // Set for every cell as the boxes are cut.
        slotOf_ = UnsetVector<int>(size);
        small_ = true;
        buildBoxes();
        members_.reset(static_cast<int>(sweepBest_.size()), 0);
        touchedList_.reset(size);
        rescanList_.reset(size);
        // One more than the boxes: a conditional push stores before it counts.
        dirtyBoxes_.reset(boxes_.size() + 1);
        away_ = UnsetVector<Away>(size);
    }

    // Whether this knowledge is of `cells`: the same table with the same positions, as
    // its lanes hold them. The clusters and centres may have changed in any way since;
    // update() finds out how.
    bool describes(const CellTable& cells) const {
        if (!isOf(cells)) return false;
        for (int g = 1; g <= n_; ++g) {
            const std::size_t slot = static_cast<std::size_t>(slotOf_[static_cast<std::size_t>(g)]);
            if (cells[g].x != sweepX_[slot] || cells[g].y != sweepY_[slot]) return false;
        }
        return true;
    }

    // Whether every cell lies within 2^29 feet of the origin on both axes.
    bool cellsSmall() const { return small_; }

    // Whether it was made for this very table, of the same size; describes() holds as well
    // when the positions are known to be the same.
    bool isOf(const CellTable& cells) const { return &cells == &cells_ && cells.size() == n_; }

    // Brings every cell's nearest cluster up to the centres of the start of a pass.
    void update(PassCentres& pass) {
        const std::vector<Centre>& centres = pass.centres();
        const int32_t u = static_cast<int32_t>(centres.size()) - 1;
        // A new mark for this update clears every cell's mark of the last one.
        if (++touchMark_ == 0) {
            std::fill(touched_.begin(), touched_.end(), 0);
            touchMark_ = 1;
        }
        touchedList_.clear();
        allPlaced_ = true;
        const bool first = last_.size() != centres.size();
        if (first) {
            // Without the centres of the last update (the first pass) every cell looks at
            // every centre; its nearest of before is only where its search starts. The
            // sums are made afresh at the end.
            summing_ = false;
            members_.reset(static_cast<int>(sweepBest_.size()), u);
            rescanList_.clear();
            if (small_ && pass.grid().small()) {
                placeByBoxes(centres, pass.grid());
            } else {
                for (int g = 1; g <= n_; ++g) listToLookAgain(g);
            }
        } else {
            refreshBoxes();
            // A cell's offers stand alone and their order is free: each keeps the least
            // distance with the lower number on ties, and a nearest centre that moved
            // away sends the cell to the full search. So every cell first hears from its
            // own nearest centre if that moved, then the moved centres visit the boxes.
            moved_.clear();
            forEachChangedCentre(centres, last_, [&](int32_t k) { moved_.push_back(k); });
            for (const int32_t k : moved_) {
                // While k's list is walked no cell leaves it: the cells k moved away
                // from, which may take another centre, are only noted, and settled after.
                // The walk has no branch on a cell's distance, which goes either way about
                // as often: a cell k came nearer to takes the distance, one it went away
                // from is noted, and the box of either is marked (an away cell's would be
                // when it is settled).
                const Centre& c = centres[static_cast<std::size_t>(k)];
                std::size_t awayCount = 0;
                int32_t farthest = 0;
                int64_t nearer = 0;  // the change of k's noise by the cells it came nearer to
                Away* const away = away_.data();
                // No cell in a list is marked to look again here: an update's marks come
                // after its walks or on cells out of every list (a first update's, a
                // dropped cluster's), and its look at every centre clears them.
                for (int id = members_.first(k); id != 0; id = members_.next(id)) {
                    const std::size_t slot = static_cast<std::size_t>(id - 1);
                    assert(!rescan_[static_cast<std::size_t>(cellOfLane_[slot])]);
                    const int32_t best = sweepBest_[slot];
                    const int32_t v = static_cast<int32_t>(rectilinearDistance(sweepX_[slot], sweepY_[slot], c.x, c.y));
                    const bool farther = v > best;
                    const int32_t kept = std::min(v, best);
                    markBoxIf(slot, v != best);
                    nearer += static_cast<int64_t>(sweepLines_[slot]) * (static_cast<int64_t>(kept) - best);
                    sweepBest_[slot] = kept;
                    away[awayCount] = {static_cast<int32_t>(slot), v};
                    awayCount += farther;
                    farthest = farther && v > farthest ? v : farthest;
                }
                if (summing_) sums_[static_cast<std::size_t>(k)].noise += nearer;
                if (awayCount == 0) continue;
                if (!small_ || !pass.grid().small()) {
                    // Distances beyond 2^29 feet from the origin may not be exact in 32
                    // bits, where the triangle inequality is not to be relied on: the
                    // cells look at every centre.
                    // Each keeps its nearest as the starting point of its search.
                    for (std::size_t m = 0; m < awayCount; ++m) markRescan(cellOfLane_[static_cast<std::size_t>(away[m].lane)]);
                    continue;
                }
                // The cells it moved away from find their nearest among the centres near
                // it: a centre more than v + b from k's centre is more than b from a cell
                // v from that centre (the triangle inequality), so, nearest to k's centre
                // first, a cell stops at the first centre beyond its distance v plus the
                // best b so far, and takes the first of the smallest distance by number.
                // Every centre within twice the farthest of them is gathered, as far as
                // any of them looks.
                // A few centres are looked at whole, without a branch, for the first of the
                // smallest distance by number: those beyond the stop are farther than the
                // best and change nothing. Many are ranked, and each cell stops.
                CentreGrid::Near* const around = nearRoom(u);
                const std::size_t near = pass.grid().nearWithin(c, 2 * static_cast<int64_t>(farthest), k, around);
                const bool ranked = rankIfMany(around, near);
                // The change of k's noise by the cells that keep it, summed here: their
                // boxes were marked in the walk.
                int64_t kept = 0;
                for (std::size_t m = 0; m < awayCount; ++m) {
                    const Away& a = away[m];
                    const std::size_t slot = static_cast<std::size_t>(a.lane);
                    const int32_t x = sweepX_[slot], y = sweepY_[slot];
                    const KeyedNearest nearest = nearestAmong(x, y, around, near, ranked, a.distance, a.distance, k);
                    const int32_t found = nearest.found;
                    const int32_t best = nearest.best;
                    if (found == k) {
                        kept += static_cast<int64_t>(sweepLines_[slot]) * (static_cast<int64_t>(best) - sweepBest_[slot]);
                        sweepBest_[slot] = best;
                    } else {
                        setKey(cellOfLane_[slot], slot, found, best);
                    }
                }
                if (summing_) sums_[static_cast<std::size_t>(k)].noise += kept;
            }
            for (const int32_t k : moved_) {
                offerToBoxesNear(k, last_[static_cast<std::size_t>(k)], centres[static_cast<std::size_t>(k)]);
            }
        }
        if (!rescanList_.empty()) lookAtEveryCentre(centres, pass.grid());
        last_ = centres;
        if (first) {
            // Every cell is new to its nearest.
            for (int g = 1; g <= n_; ++g) noteNearestChanged(g);
        }
        if (!summing_) sumAfresh(u);
    }

    // The nearest-centre step's sums of cluster k.
    const NearSums& sums(int32_t k) const { return sums_[static_cast<std::size_t>(k)]; }

    // The cells' lines may have changed since the sums were made: the next update makes
    // them afresh.
    void forgetSums() { summing_ = false; }

    int32_t nearest(int g) const { return sweepNearest_[static_cast<std::size_t>(slotOf_[static_cast<std::size_t>(g)])]; }
    int32_t best(int g) const { return sweepBest_[static_cast<std::size_t>(slotOf_[static_cast<std::size_t>(g)])]; }

private:
    // Up to this many gathered centres are looked at whole by each cell, without a
    // branch; beyond it they are ranked, and each cell stops at the first too far.
    static constexpr std::size_t kMostUnranked = 16;

    // Room for a gathering of every centre, 1 to u.
    CentreGrid::Near* nearRoom(int32_t u) {
        if (near_.size() < static_cast<std::size_t>(u) + 1) near_ = UnsetVector<CentreGrid::Near>(static_cast<std::size_t>(u) + 1);
        return near_.data();
    }

    // The first of the smallest distance by number among `count` centres and the one
    // `found` at `best`, as a scan in number order finds it: by (distance, number) in one
    // key, each centre looked at without a branch. Distances below 2^31.
    struct KeyedNearest {
        int32_t best, found;
    };
    static KeyedNearest keyedNearest(int32_t x, int32_t y, const CentreGrid::Near* near, std::size_t count, int32_t best,
                                     int32_t found) {
        uint64_t key = static_cast<uint64_t>(best) << 32 | static_cast<uint32_t>(found);
        for (std::size_t q = 0; q < count; ++q) {
            const CentreGrid::Near& e = near[q];
            const uint64_t d = static_cast<uint64_t>(rectilinearDistance(x, y, e.x, e.y));
            const uint64_t other = d << 32 | static_cast<uint32_t>(e.k);
            key = other < key ? other : key;
        }
        return {static_cast<int32_t>(key >> 32), static_cast<int32_t>(static_cast<uint32_t>(key))};
    }
    // A gathering too large to be looked at whole is ranked by its gaps; whether it was.
    static bool rankIfMany(CentreGrid::Near* near, std::size_t count) {
        if (count <= kMostUnranked) return false;
        std::sort(near, near + count, [](const CentreGrid::Near& a, const CentreGrid::Near& b) { return a.d < b.d; });
        return true;
    }
    // The same first nearest among a gathering: whole, as keyedNearest, when it was not
    // ranked; else in order of gap, up to the first whose gap exceeds `slack` plus the best
    // so far, as every centre after it is farther.
    static KeyedNearest nearestAmong(int32_t x, int32_t y, const CentreGrid::Near* near, std::size_t count, bool ranked,
                                     int64_t slack, int32_t best, int32_t found) {
        if (!ranked) return keyedNearest(x, y, near, count, best, found);
        for (std::size_t q = 0; q < count; ++q) {
            const CentreGrid::Near& e = near[q];
            if (e.d > slack + best) break;
            const int32_t d = static_cast<int32_t>(rectilinearDistance(x, y, e.x, e.y));
            if (d < best || (d == best && e.k < found)) {
                best = d;
                found = e.k;
            }
        }
        return {best, found};
    }
    // The cells a moved centre went away from, by lane, with their new distance to it.
    struct Away {
        int32_t lane;
        int32_t distance;
    };
    UnsetVector<Away> away_;

    // Every cell looks at every centre, box by box of cells: the centres within the box's
    // bound of its rectangle, gathered once, hold every cell's nearest and its ties; when
    // they are many they are ranked by their gap from it, and a cell stops at the first
    // whose gap exceeds its best so far, as every centre after is farther. The bound is a
    // distance within which each cell has a centre: the largest distance of the box's cells
    // to the centres they start from (their nearest of before, or their own cluster's), or
    // the distance from the first of those centres to the farthest corner of the rectangle,
    // whichever is less. Only within 2^29 feet of the origin, where the gap is exact
    // against the distances as taken; a box none of whose cells starts from a centre goes
    // to the search of the grid.
    void placeByBoxes(const std::vector<Centre>& centres, const CentreGrid& grid) {
        const int32_t u = static_cast<int32_t>(centres.size()) - 1;
        CentreGrid::Near* const byGap = nearRoom(u);
        for (const Box& box : boxes_) {
            int64_t farthest = 0;
            int32_t first = 0;
            for (int m = box.first; m < box.end; ++m) {
                const std::size_t slot = box.lanes + static_cast<std::size_t>(m - box.first);
                const int32_t h = startOfLane(slot, boxCells_[static_cast<std::size_t>(m)], u);
                if (h == 0) {
                    farthest = kNoDistance;
                    continue;
                }
                if (first == 0) first = h;
                const Centre& c = centres[static_cast<std::size_t>(h)];
                farthest = std::max(farthest, rectilinearDistance(sweepX_[slot], sweepY_[slot], c.x, c.y));
            }
            if (first == 0) {
                for (int m = box.first; m < box.end; ++m) listToLookAgain(boxCells_[static_cast<std::size_t>(m)]);
                continue;
            }
            const Centre& c = centres[static_cast<std::size_t>(first)];
            const int64_t corner = std::max(std::abs(box.minX - c.x), std::abs(box.maxX - c.x)) +
                                   std::max(std::abs(box.minY - c.y), std::abs(box.maxY - c.y));
            // As for the cells a moved centre went away from: a few centres are looked at
            // whole by one key, many are ranked by their gap and each cell stops.
            const std::size_t near = grid.gapWithin(box.minX, box.maxX, box.minY, box.maxY, std::min(farthest, corner), byGap);
            const bool ranked = rankIfMany(byGap, near);
            for (int m = box.first; m < box.end; ++m) {
                const int g = boxCells_[static_cast<std::size_t>(m)];
                const std::size_t slot = box.lanes + static_cast<std::size_t>(m - box.first);
                const int32_t x = sweepX_[slot], y = sweepY_[slot];
                const KeyedNearest nearest = nearestAmong(x, y, byGap, near, ranked, 0, kNoDistance, 0);
                const int32_t found = nearest.found;
                const int32_t best = nearest.best;
                setKey(g, slot, found, best);
                rescan_[static_cast<std::size_t>(g)] = 0;
            }
        }
    }

    // The centre a cell's look at every centre starts from: its nearest of before, else
    // its own cluster's; 0 for none.
    int32_t startOf(int g, int32_t u) const { return startOfLane(static_cast<std::size_t>(slotOf_[static_cast<std::size_t>(g)]), g, u); }
    // The same for cell g in lane `slot`.
    int32_t startOfLane(std::size_t slot, int g, int32_t u) const {
        const int32_t k = sweepNearest_[slot];
        const int32_t h = k >= 1 && k <= u ? k : cells_[g].cluster;
        return h >= 1 && h <= u ? h : 0;
    }

    // The cells marked to look again find their nearest among all the centres. A cell
    // whose nearest centre moved away starts from that centre (on a first update, from
    // its own cluster's): the cells starting from one centre k are taken together, and
    // only the centres within twice the largest of their distances to k of k's centre
    // can be as near to any of them as k is, so each scans just those, nearest to k's
    // centre first (far from the origin, those within that largest distance of the
    // rectangle around them, in number order). The rest search the grid from nothing.
    // Out of line, so that update() keeps its offers inline.
    [[gnu::noinline]] void lookAtEveryCentre(const std::vector<Centre>& centres, const CentreGrid& grid) {
        const int32_t u = static_cast<int32_t>(centres.size()) - 1;
        // The cells by the centre they start from: counted into place when they are many,
        // sorted when they are few against the centres. The order of the groups and of
        // the cells within one is free, as each cell's search stands alone.
        const std::size_t count = rescanList_.size();
        grouped_.resize(count);
        fromHint_.resize(count);
        groups_.clear();
        if (count * 8 < static_cast<std::size_t>(u)) {
            pairs_.resize(count);
            for (std::size_t m = 0; m < count; ++m) pairs_[m] = {startOf(rescanList_[m], u), rescanList_[m]};
            std::sort(pairs_.begin(), pairs_.end(), [](const HintedCell& a, const HintedCell& b) { return a.hint < b.hint; });
            for (std::size_t m = 0; m < count; ++m) {
                grouped_[m] = pairs_[m].cell;
                if (m == 0 || pairs_[m].hint != pairs_[m - 1].hint) groups_.push_back({pairs_[m].hint, static_cast<int>(m), 0});
                groups_.back().end = static_cast<int>(m) + 1;
            }
        } else {
            groupStart_.assign(static_cast<std::size_t>(u) + 2, 0);
            hints_.resize(count);
            for (std::size_t m = 0; m < count; ++m) {
                const int32_t h = startOf(rescanList_[m], u);
                hints_[m] = h;
                ++groupStart_[static_cast<std::size_t>(h) + 1];
            }
            for (std::size_t k = 1; k < groupStart_.size(); ++k) groupStart_[k] += groupStart_[k - 1];
            fill_.assign(groupStart_.begin(), groupStart_.end() - 1);
            for (std::size_t m = 0; m < count; ++m) {
                grouped_[static_cast<std::size_t>(fill_[static_cast<std::size_t>(hints_[m])]++)] = rescanList_[m];
            }
            for (int32_t h = 0; h <= u; ++h) {
                const int first = groupStart_[static_cast<std::size_t>(h)], end = groupStart_[static_cast<std::size_t>(h) + 1];
                if (first != end) groups_.push_back({h, first, end});
            }
        }
        auto settle = [&](int g, int32_t found, int32_t best) __attribute__((always_inline)) {
            const std::size_t i = static_cast<std::size_t>(g);
            allPlaced_ = allPlaced_ && found != 0;
            setKey(g, static_cast<std::size_t>(slotOf_[i]), found, found != 0 ? best : kNoDistance);
            rescan_[i] = 0;
        };
        for (const Group& group : groups_) {
            const int32_t h = group.hint;
            const int first = group.first, end = group.end;
            int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN, reach = 0;
            if (h != 0) {
                for (int m = first; m < end; ++m) {
                    const RasterCell& c = cells_[grouped_[static_cast<std::size_t>(m)]];
                    minX = std::min<int64_t>(minX, c.x);
                    maxX = std::max<int64_t>(maxX, c.x);
                    minY = std::min<int64_t>(minY, c.y);
                    maxY = std::max<int64_t>(maxY, c.y);
                    const int32_t r = distanceTo(c, centres[static_cast<std::size_t>(h)]);
                    fromHint_[static_cast<std::size_t>(m)] = r;
                    reach = std::max<int64_t>(reach, r);
                }
            }
            // A single cell, or cells spread over many buckets, search the grid each on
            // its own, for less than the gathering of the centres near them all would cost.
            if (h == 0 || reach >= kNoDistance || end - first < 2 ||
                grid.bucketsWithin(minX, maxX, minY, maxY, reach) > kMostGroupBuckets) {
                for (int m = first; m < end; ++m) {
                    const int g = grouped_[static_cast<std::size_t>(m)];
                    int32_t found = 0, best = kNoDistance;
                    if (h != 0) {
                        best = distanceTo(cells_[g], centres[static_cast<std::size_t>(h)]);
                        found = best < kNoDistance ? h : 0;
                    }
                    grid.nearest(cells_[g], found, best);
                    settle(g, found, best);
                }
                continue;
            }
            if (small_ && grid.small()) {
                // Nearest to h's centre first: a cell at r from that centre can find one
                // as near as its best only within r + best of it, so each cell stops at
                // the first candidate beyond, and takes the first of the smallest
                // distance by number, as the scan in number order would. As r + best is
                // at most twice the largest r, only the centres within that of h's
                // centre are gathered.
                const Centre& at = centres[static_cast<std::size_t>(h)];
                ranked_.clear();
                grid.visitWithin(at, 2 * reach, [&](int32_t k, int32_t d) {
                    const Centre& c = centres[static_cast<std::size_t>(k)];
                    ranked_.push_back({d, c.x, c.y, k});
                });
                std::sort(ranked_.begin(), ranked_.end(), [](const Ranked& a, const Ranked& b) { return a.fromCentre < b.fromCentre; });
                for (int m = first; m < end; ++m) {
                    const int g = grouped_[static_cast<std::size_t>(m)];
                    const RasterCell& cell = cells_[g];
                    const int64_t r = fromHint_[static_cast<std::size_t>(m)];
                    int32_t found = 0, best = kNoDistance;
                    for (const Ranked& e : ranked_) {
                        if (e.fromCentre > r + best) break;
                        const int32_t d = static_cast<int32_t>(rectilinearDistance(cell.x, cell.y, e.x, e.y));
                        if (d < best || (d == best && e.k < found)) {
                            best = d;
                            found = e.k;
                        }
                    }
                    settle(g, found, best);
                }
                continue;
            }
            grid.within(minX, maxX, minY, maxY, reach, candidates_);
            for (int m = first; m < end; ++m) {
                const int g = grouped_[static_cast<std::size_t>(m)];
                const RasterCell& cell = cells_[g];
                int32_t found = 0, best = kNoDistance;
                for (const CentreGrid::Member& e : candidates_) {
                    const int32_t d = static_cast<int32_t>(rectilinearDistance(cell.x, cell.y, e.x, e.y));
                    if (d < best) {
                        best = d;
                        found = e.k;
                    }
                }
                settle(g, found, best);
            }
        }
        rescanList_.clear();
    }

public:
    // The cells whose nearest cluster the last update changed, each once (every cell on a
    // first update).
    const OnceList& touched() const { return touchedList_; }
    // Whether every one of them has a nearest cluster: only a look at every centre can
    // leave a cell without one, and it is the last step of an update.
    bool allPlaced() const { return allPlaced_; }

    // Compaction has renumbered the clusters; `to` gives every old number its new one,
    // 0 for a dropped cluster.
    void renumber(const std::vector<int32_t>& to, int32_t newCount) {
        std::vector<Centre> last(static_cast<std::size_t>(newCount) + 1);
        for (std::size_t k = 1; k < to.size(); ++k) {
            const std::size_t into = static_cast<std::size_t>(to[k]);
            if (k < last_.size() && into != 0) last[into] = last_[k];
            if (to[k] == static_cast<int32_t>(k)) continue;
            for (int id = members_.first(static_cast<int32_t>(k)); id != 0; id = members_.next(id)) {
                const std::size_t slot = static_cast<std::size_t>(id - 1);
                sweepNearest_[slot] = to[k];
                if (into == 0) markRescan(cellOfLane_[slot]);  // its nearest cluster was dropped
            }
        }
        last_ = std::move(last);
        // The sums follow; a dropped cluster's go with it, as its cells now have none.
        std::vector<NearSums> sums(static_cast<std::size_t>(newCount) + 1);
        for (std::size_t k = 1; k < to.size() && k < sums_.size(); ++k) {
            if (to[k] != 0) sums[static_cast<std::size_t>(to[k])] = sums_[k];
        }
        sums_ = std::move(sums);
        // Cells of a dropped cluster leave every list.
        for (std::size_t k = 1; k < to.size(); ++k) {
            if (to[k] != 0) continue;
            while (!members_.empty(static_cast<int32_t>(k))) members_.erase(members_.first(static_cast<int32_t>(k)));
        }
        members_.renumber(to, newCount);
    }

private:
    struct Box {
        int64_t minX, maxX, minY, maxY;
        int first, end;  // its cells in boxCells_
        int32_t largestBest;
        int row;  // in the box grid
        std::size_t lanes = 0;  // its cells' first lane in the sweep table
    };

    // Cell g's nearest or best is about to change: its box is marked.
    // Forced inline, as are the offers: the hot loops call them, and the compiler's
    // choice to keep them out of line shifts with small edits elsewhere.
    [[gnu::always_inline]] void markBox(std::size_t slot) {
        const int b = boxOfLane_[slot];
        if (!boxDirty_[static_cast<std::size_t>(b)]) {
            boxDirty_[static_cast<std::size_t>(b)] = 1;
            dirtyBoxes_.push(b);
        }
    }
    // The same when `mark`, without a branch.
    [[gnu::always_inline]] void markBoxIf(std::size_t slot, bool mark) {
        const int b = boxOfLane_[slot];
        char& dirty = boxDirty_[static_cast<std::size_t>(b)];
        dirtyBoxes_.pushIf(b, mark & !dirty);
        dirty = static_cast<char>(dirty | mark);
    }

    // Cell g's nearest has changed in this update: it is listed, once.
    [[gnu::always_inline]] void noteNearestChanged(int g) {
        const std::size_t i = static_cast<std::size_t>(g);
        if (touched_[i] == touchMark_) return;
        touched_[i] = touchMark_;
        touchedList_.push(g);
    }

    // Cell g, in lane `slot`, takes nearest k (0 for none) at distance v: its box is
    // marked, the sums follow while they are kept, it changes lists, and it is listed
    // when its nearest changed.
    [[gnu::always_inline]] void setKey(int g, std::size_t slot, int32_t k, int32_t v) {
        markBox(slot);
        const int32_t was = sweepNearest_[slot];
        if (summing_) {
            const int32_t lines = sweepLines_[slot];
            if (was == k) {
                if (k != 0) sums_[static_cast<std::size_t>(k)].noise += static_cast<int64_t>(lines) * (static_cast<int64_t>(v) - sweepBest_[slot]);
            } else {
                if (was != 0) sums_[static_cast<std::size_t>(was)].remove(lines, sweepBest_[slot]);
                if (k != 0) sums_[static_cast<std::size_t>(k)].add(lines, v);
            }
        }
        sweepBest_[slot] = v;
        // A look at every centre mostly ends where it started, in the same list.
        const int id = static_cast<int>(slot) + 1;
        if (was != k || members_.listOf(id) != k) {
            members_.erase(id);
            sweepNearest_[slot] = k;
            if (k != 0) members_.insert(id, k);
        }
        if (was != k) noteNearestChanged(g);
    }

    // The same for a cell in k's list that keeps k as its nearest.
    [[gnu::always_inline]] void setBestOfOwn(std::size_t slot, int32_t k, int32_t v) {
        markBox(slot);
        if (summing_) {
            sums_[static_cast<std::size_t>(k)].noise += static_cast<int64_t>(sweepLines_[slot]) * (static_cast<int64_t>(v) - sweepBest_[slot]);
        }
        sweepBest_[slot] = v;
    }

    // The sums made from every cell's nearest and best, for clusters 1 to u. The cells'
    // lines are taken into their lanes here, as they are read only while the sums are kept.
    void sumAfresh(int32_t u) {
        sums_.assign(static_cast<std::size_t>(u) + 1, NearSums{});
        for (int g = 1; g <= n_; ++g) {
            const std::size_t slot = static_cast<std::size_t>(slotOf_[static_cast<std::size_t>(g)]);
            const int32_t lines = cells_[g].lines;
            sweepLines_[slot] = lines;
            const int32_t k = sweepNearest_[slot];
            if (k != 0) sums_[static_cast<std::size_t>(k)].add(lines, sweepBest_[slot]);
        }
        summing_ = true;
    }

    // Cell g is marked to look at every centre and listed for it, once.
    void markRescan(int g) {
        const std::size_t i = static_cast<std::size_t>(g);
        if (rescan_[i]) return;
        rescan_[i] = 1;
        rescanList_.push(g);
    }

    // The same into a list cleared for a new start, where a cell may still bear the mark.
    void listToLookAgain(int g) {
        rescan_[static_cast<std::size_t>(g)] = 1;
        rescanList_.push(g);
    }

    // The largest best (at least 0) of a box's cells, four lanes at a time: the lanes past
    // its cells hold the least best, which changes nothing. A cell marked to look again
    // (its nearest was dropped) counts with its last best: the box's bound can only grow
    // by it, and a larger bound only lets more offers through.
    int32_t largestBestOf(const Box& box) const {
        using Lanes = int32_t __attribute__((vector_size(16)));
        Lanes largest = {0, 0, 0, 0};
        const std::size_t end = box.lanes + static_cast<std::size_t>(box.end - box.first);
        for (std::size_t at = box.lanes; at < end; at += kLanes) {
            Lanes best;
            std::memcpy(&best, &sweepBest_[at], sizeof best);
            largest = best > largest ? best : largest;
        }
        return std::max(std::max(largest[0], largest[1]), std::max(largest[2], largest[3]));
    }

    // The largest best of every box one of whose cells changed since, and the reach of
    // their rows.
    void refreshBoxes() {
        for (int b : dirtyBoxes_) {
            Box& box = boxes_[static_cast<std::size_t>(b)];
            box.largestBest = largestBestOf(box);
            boxDirty_[static_cast<std::size_t>(b)] = 0;
            if (!rowDirty_[static_cast<std::size_t>(box.row)]) {
                rowDirty_[static_cast<std::size_t>(box.row)] = 1;
                dirtyRows_.push_back(box.row);
            }
        }
        dirtyBoxes_.clear();
        for (int r : dirtyRows_) {
            int64_t reach = 0;
            for (int b = rowFirstBox_[static_cast<std::size_t>(r)]; b < rowFirstBox_[static_cast<std::size_t>(r) + 1]; ++b) {
                reach = std::max<int64_t>(reach, boxes_[static_cast<std::size_t>(b)].largestBest);
            }
            rowReach_[static_cast<std::size_t>(r)] = reach;
            rowDirty_[static_cast<std::size_t>(r)] = 0;
        }
        dirtyRows_.clear();
        largestReach_ = 0;
        for (const int64_t reach : rowReach_) largestReach_ = std::max(largestReach_, reach);
    }

    // Cluster k, whose centre has moved to c, offered to cell g in lane `slot`.
    [[gnu::always_inline]] void offer(int g, std::size_t slot, int32_t k, const Centre& c) {
        const std::size_t i = static_cast<std::size_t>(g);
        if (rescan_[i]) return;
        const int32_t v = static_cast<int32_t>(rectilinearDistance(sweepX_[slot], sweepY_[slot], c.x, c.y));
        const int32_t best = sweepBest_[slot];
        const int32_t nearest = sweepNearest_[slot];
        if (nearest == k) {
            if (v > best) {
                markRescan(g);  // keeps its nearest as the starting point of its search
            } else if (v < best) {
                setBestOfOwn(slot, k, v);
            }
        } else if (v < best || (v == best && k < nearest)) {
            setKey(g, slot, k, v);
        }
    }

    // Whether centre k at c would win any cell of the box: the sweep over its lanes, four
    // cells at a time, with the distance as the offer takes it (the 64-bit distance cut to
    // 32 bits, which is the same as |dx| + |dy| taken modulo 2^32 with each sign from a
    // comparison). The lanes past the box's cells hold a best no offer beats.
    bool anyWins(const Box& box, int32_t k, const Centre& c) const {
        using Lanes = int32_t __attribute__((vector_size(16)));
        using Unsigned = uint32_t __attribute__((vector_size(16)));
        const Lanes cx = {c.x, c.x, c.x, c.x}, cy = {c.y, c.y, c.y, c.y}, kk = {k, k, k, k};
        Lanes won = {0, 0, 0, 0};
        const std::size_t end = box.lanes + static_cast<std::size_t>(box.end - box.first);
        for (std::size_t at = box.lanes; at < end; at += kLanes) {
            Lanes x, y, best, nearest;
            std::memcpy(&x, &sweepX_[at], sizeof x);
            std::memcpy(&y, &sweepY_[at], sizeof y);
            std::memcpy(&best, &sweepBest_[at], sizeof best);
            std::memcpy(&nearest, &sweepNearest_[at], sizeof nearest);
            const Lanes belowX = x < cx, belowY = y < cy;
            const Unsigned dx = (((Unsigned)x - (Unsigned)cx) ^ (Unsigned)belowX) - (Unsigned)belowX;
            const Unsigned dy = (((Unsigned)y - (Unsigned)cy) ^ (Unsigned)belowY) - (Unsigned)belowY;
            const Lanes v = (Lanes)(dx + dy);
            // A tie wins for a lower number: against best + 1 there. A cell whose nearest is
            // above k has one, so its best is below 2147483647 and best + 1 is exact.
            won |= v < best - (kk < nearest);
        }
        return (won[0] | won[1] | won[2] | won[3]) != 0;
    }

    // Offers a centre that moved from `was` to `c` to the cells of every box that it comes
    // close enough to. Row by row of the box grid, only the boxes within the row's largest
    // best (less the gap to the row) of the centre are looked at: a box outside lies
    // farther than its own largest best, so the test would pass it over anyway. Nor does
    // a box where the centre came no nearer to any point: a cell it is not nearest to was
    // at least its best from it before (and only at a tie with a higher number), its
    // best has only fallen since, so an offer no nearer than before is refused. Each
    // cell's offer stands alone, so the order of the boxes is free.
    void offerToBoxesNear(int32_t k, const Centre& was, const Centre& c) {
        // How much nearer the centre came along one axis, at its most over [low, high]:
        // |t - new| - |t - old| is monotone in t, so an end of the range gives it.
        auto nearer = [](int64_t low, int64_t high, int64_t now, int64_t before) {
            auto change = [&](int64_t t) { return std::abs(t - now) - std::abs(t - before); };
            return std::min(change(low), change(high));
        };
        const int64_t x = c.x, y = c.y;
        // Rows farther than the largest reach of any row are passed over at once.
        if (y + largestReach_ < gridMinY_) return;
        const int64_t j0 = std::max<int64_t>(0, (y - largestReach_ - gridMinY_) / gridSide_);
        const int64_t j1 = std::min<int64_t>(gridRows_ - 1, (y + largestReach_ - gridMinY_) / gridSide_);
        for (int64_t j = j0; j <= j1; ++j) {
            const int64_t bottom = gridMinY_ + j * gridSide_;
            const int64_t gapY = std::max<int64_t>({0, bottom - y, y - (bottom + gridSide_ - 1)});
            const int64_t reach = rowReach_[static_cast<std::size_t>(j)] - gapY;
            if (reach < 0 || x + reach < gridMinX_) continue;
            const int64_t i0 = std::max<int64_t>(0, (x - reach - gridMinX_) / gridSide_);
            const int64_t i1 = std::min<int64_t>(gridColumns_ - 1, (x + reach - gridMinX_) / gridSide_);
            const std::size_t lastSquare = static_cast<std::size_t>(j * gridColumns_ + i1) + 1;
            const int boxesEnd = squareFirstBox_[lastSquare];
            for (int b = squareFirstBox_[static_cast<std::size_t>(j * gridColumns_ + i0)]; b < boxesEnd; ++b) {
                const Box& box = boxes_[static_cast<std::size_t>(b)];
                const int64_t boxGapX = std::max<int64_t>({0, box.minX - x, x - box.maxX});
                const int64_t boxGapY = std::max<int64_t>({0, box.minY - y, y - box.maxY});
                if (boxGapX + boxGapY > box.largestBest) continue;
                if (nearer(box.minX, box.maxX, x, was.x) + nearer(box.minY, box.maxY, y, was.y) >= 0) continue;
                // Only a cell whose best (or, at a tie, nearest number) the centre now
                // beats can take it (its own cells heard from it already and hold it at
                // its distance). Nearly every box has none, which one sweep finds.
                if (!anyWins(box, k, c)) continue;
                for (int m = box.first; m < box.end; ++m) {
                    offer(boxCells_[static_cast<std::size_t>(m)], box.lanes + static_cast<std::size_t>(m - box.first), k, c);
                }
            }
        }
    }

    // Cells per square of the grid, on average over the cells' extent: few enough, with
    // the crowded squares cut, that a moved centre that reaches a box seldom sweeps many
    // cells in vain, and enough that it looks at few empty squares.
    static constexpr double kCellsPerBox = 12.0;

    // The cells of boxCells_[first, end), of one square of row `row`, as boxes of at
    // most kMostCellsPerBox cells: a crowded square (a town in open country) is halved
    // across its cells' longer extent until the halves are small enough, so that a centre
    // that comes near it sweeps only the part of the town it comes close to.
    void cutBoxes(int first, int end, int row) {
        int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
        for (int m = first; m < end; ++m) {
            const RasterCell& c = cells_[boxCells_[static_cast<std::size_t>(m)]];
            minX = std::min<int64_t>(minX, c.x);
            maxX = std::max<int64_t>(maxX, c.x);
            minY = std::min<int64_t>(minY, c.y);
            maxY = std::max<int64_t>(maxY, c.y);
        }
        if (end - first > kMostCellsPerBox && (maxX > minX || maxY > minY)) {
            const bool alongX = maxX - minX >= maxY - minY;
            const int middle = first + (end - first) / 2;
            std::nth_element(boxCells_.begin() + first, boxCells_.begin() + middle, boxCells_.begin() + end, [&](int a, int b) {
                return alongX ? cells_[a].x < cells_[b].x : cells_[a].y < cells_[b].y;
            });
            cutBoxes(first, middle, row);
            cutBoxes(middle, end, row);
            return;
        }
        boxes_.push_back(Box{minX, maxX, minY, maxY, first, end, 0, row});
        ++rowFirstBox_[static_cast<std::size_t>(row) + 1];
    }

    // The most cells a box holds, unless they share one position. Boxes much smaller cost
    // more in the boxes looked at than they save in the cells swept.
    static constexpr int kMostCellsPerBox = 48;

    // Square boxes of about kCellsPerBox cells over the cells' extent, crowded ones cut
    // smaller, each with the bounds of its own cells.
    void buildBoxes() {
        if (n_ == 0) return;
        int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
        for (const RasterCell& c : cells_) {
            minX = std::min<int64_t>(minX, c.x);
            maxX = std::max<int64_t>(maxX, c.x);
            minY = std::min<int64_t>(minY, c.y);
            maxY = std::max<int64_t>(maxY, c.y);
        }
        constexpr int64_t kSmall = int64_t{1} << 29;
        small_ = minX > -kSmall && maxX < kSmall && minY > -kSmall && maxY < kSmall;
        const double area = static_cast<double>(maxX - minX + 1) * static_cast<double>(maxY - minY + 1);
        const int64_t side = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(std::sqrt(area * kCellsPerBox / n_))));
        const int64_t columns = (maxX - minX) / side + 1, rows = (maxY - minY) / side + 1;
        UnsetVector<int> boxOf(static_cast<std::size_t>(n_) + 1);
        std::vector<int> count(static_cast<std::size_t>(columns * rows) + 1, 0);
        // A cell's offset from the lower bounds fits in 32 bits unsigned, and the side does
        // but for a few cells spread very wide: the 32-bit division is then the quicker.
        const bool narrow = side <= INT32_MAX;
        for (int g = 1; g <= n_; ++g) {
            const int64_t dx = cells_[g].x - minX, dy = cells_[g].y - minY;
            const int64_t column = narrow ? static_cast<uint32_t>(dx) / static_cast<uint32_t>(side) : dx / side;
            const int64_t row = narrow ? static_cast<uint32_t>(dy) / static_cast<uint32_t>(side) : dy / side;
            const int64_t b = row * columns + column;
            boxOf[static_cast<std::size_t>(g)] = static_cast<int>(b);
            ++count[static_cast<std::size_t>(b) + 1];
        }
        for (std::size_t b = 1; b < count.size(); ++b) count[b] += count[b - 1];
        boxCells_.resize(static_cast<std::size_t>(n_));
        std::vector<int> fill(count.begin(), count.end() - 1);
        for (int g = 1; g <= n_; ++g) {
            boxCells_[static_cast<std::size_t>(fill[static_cast<std::size_t>(boxOf[static_cast<std::size_t>(g)])]++)] = g;
        }
        gridMinX_ = minX;
        gridMinY_ = minY;
        gridSide_ = side;
        gridColumns_ = columns;
        gridRows_ = rows;
        squareFirstBox_.assign(static_cast<std::size_t>(columns * rows) + 1, 0);
        rowReach_.assign(static_cast<std::size_t>(rows), 0);
        rowDirty_.assign(static_cast<std::size_t>(rows), 0);
        // The boxes come in grid order, so each square's and each row's boxes are one range.
        rowFirstBox_.assign(static_cast<std::size_t>(rows) + 1, 0);
        for (std::size_t b = 0; b + 1 < count.size(); ++b) {
            squareFirstBox_[b] = static_cast<int>(boxes_.size());
            if (count[b] != count[b + 1]) cutBoxes(count[b], count[b + 1], static_cast<int>(static_cast<int64_t>(b) / columns));
        }
        squareFirstBox_.back() = static_cast<int>(boxes_.size());
        for (std::size_t r = 1; r < rowFirstBox_.size(); ++r) rowFirstBox_[r] += rowFirstBox_[r - 1];
        boxDirty_.assign(boxes_.size(), 0);
        // The sweep table: each box's cells from a multiple of four, the lanes after them
        // up to the next one never won (no offer is below the least best).
        std::size_t lanes = 0;
        for (Box& box : boxes_) {
            box.lanes = lanes;
            lanes += (static_cast<std::size_t>(box.end - box.first) + kLanes - 1) / kLanes * kLanes;
        }
        // The positions of the lanes past a box's cells are set to 0 below.
        sweepX_.resize(lanes);
        sweepY_.resize(lanes);
        sweepBest_.assign(lanes, std::numeric_limits<int32_t>::min());
        sweepNearest_.assign(lanes, 0);
        // The lines are set with the sums; the cells only of lanes that hold one.
        sweepLines_.resize(lanes);
        cellOfLane_.resize(lanes);
        boxOfLane_.resize(lanes);
        for (std::size_t b = 0; b < boxes_.size(); ++b) {
            const Box& box = boxes_[b];
            for (int m = box.first; m < box.end; ++m) {
                const std::size_t at = box.lanes + static_cast<std::size_t>(m - box.first);
                const int g = boxCells_[static_cast<std::size_t>(m)];
                sweepX_[at] = cells_[g].x;
                sweepY_[at] = cells_[g].y;
                slotOf_[static_cast<std::size_t>(g)] = static_cast<int>(at);
                cellOfLane_[at] = g;
                boxOfLane_[at] = static_cast<int>(b);
                sweepBest_[at] = kNoDistance;
                sweepNearest_[at] = 0;
            }
            const std::size_t end = box.lanes + static_cast<std::size_t>(box.end - box.first);
            for (std::size_t at = end; at % kLanes != 0; ++at) sweepX_[at] = sweepY_[at] = 0;
        }
    }

    const CellTable& cells_;
    int n_;
    std::vector<Box> boxes_;
    UnsetVector<int> boxCells_;
    // The sweep table, by lane: every cell's position, best and nearest.
    static constexpr std::size_t kLanes = 4;
    UnsetVector<int32_t> sweepX_, sweepY_;
    std::vector<int32_t> sweepBest_, sweepNearest_;
    UnsetVector<int> slotOf_;           // by cell, its lane
    // By lane of a cell: its lines (while the sums are kept), its number and its box.
    UnsetVector<int32_t> sweepLines_;
    UnsetVector<int> cellOfLane_, boxOfLane_;
    // The grid the boxes were cut from: its origin, side and size, and the boxes of each
    // of its squares (none where no cell lies).
    int64_t gridMinX_ = 0, gridMinY_ = 0, gridSide_ = 1, gridColumns_ = 0, gridRows_ = 0;
    std::vector<int> squareFirstBox_;  // square s's boxes are squareFirstBox_[s] to squareFirstBox_[s + 1] - 1
    std::vector<int64_t> rowReach_;  // the largest best of the boxes of each row
    int64_t largestReach_ = 0;       // the largest of them
    std::vector<int> rowFirstBox_;   // row r's boxes are rowFirstBox_[r] to rowFirstBox_[r + 1] - 1
    // Boxes whose largest best and rows whose reach are to be worked out again.
    std::vector<char> boxDirty_, rowDirty_;
    OnceList dirtyBoxes_;
    std::vector<int> dirtyRows_;
    std::vector<int32_t> moved_;  // the centres that moved, in the update under way
    std::vector<Centre> last_;  // the centres of the last update, by cluster number
    // The cells each cluster is nearest to, by lane plus one.
    CellLists members_;
    std::vector<char> rescan_;
    OnceList rescanList_;
    // About where gathering a group's centres stops paying: a cell then scans some two
    // centres a bucket, where its own search of the grid costs about as much as thirty.
    static constexpr int64_t kMostGroupBuckets = 20;
    // The cells to look again grouped by the centre they start from, and the centres
    // near one group.
    std::vector<int> groupStart_, grouped_, fill_;
    std::vector<int32_t> hints_;
    struct HintedCell {
        int32_t hint;
        int cell;
    };
    std::vector<HintedCell> pairs_;
    struct Group {
        int32_t hint;
        int first, end;  // its cells in grouped_
    };
    std::vector<Group> groups_;
    std::vector<CentreGrid::Member> candidates_;
    // The same with their distances from the group's centre.
    struct Ranked {
        int64_t fromCentre;
        int32_t x, y, k;
    };
    std::vector<Ranked> ranked_;
    UnsetVector<CentreGrid::Near> near_;  // a gathering of centres near a box or a moved one
    std::vector<int32_t> fromHint_;  // by place in grouped_, the cell's distance to its group's centre
    // Whether every cell lies within 2^29 feet of the origin on both axes.
    bool small_ = false;
    std::vector<uint32_t> touched_;  // by cell, the mark of the last update that listed it
    uint32_t touchMark_ = 0;
    OnceList touchedList_;
    // By cluster, the sums of the cells it is nearest to; kept current while summing_.
    std::vector<NearSums> sums_;
    bool summing_ = false;
    bool allPlaced_ = true;
};

// The relief of one cluster above the line limit. Every cell of the cluster keeps its
// best destination: the first cluster, by number, at the smallest distance among those
// that pass the three tests. A move only raises the lines of its destination, so only the
// cells whose best destination that was need to look again; the others keep theirs.
class Relief {
public:
    Relief(WirecenterRun& run, PassCentres& pass)
        : cells_(run.cells), clusters_(run.clusters), pass_(pass), centres_(pass.centres()),
          limit_(run.effectiveDistanceLimit), lineLimit_(run.lineLimit) {
    }

    struct Move {
        int cell;
        int32_t to;
    };

    // `members`: the cells of cluster l in cell order. The clusters' lines, noise and
    // cell counts follow the moves; the cells' cluster numbers are the caller's to set,
    // from `moves`, in their order.
    void relieve(int32_t l, const std::vector<int>& members, std::vector<Move>& moves) {
        moves.clear();
        Cluster& from = clusters_[l];
        const std::size_t count = members.size();
        best_.assign(count, Choice{});
        present_.assign(count, 1);
        here_.resize(count);
        for (std::size_t m = 0; m < count; ++m) here_[m] = distanceTo(cells_[members[m]], centres_[static_cast<std::size_t>(l)]);
        gatherNear(l);
        for (std::size_t m = 0; m < count; ++m) best_[m] = bestFor(members[m], here_[m], l);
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
            moves.push_back({g, h});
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
                if (present_[m] && best_[m].to == h) best_[m] = bestFor(members[m], here_[m], l);
            }
        }
    }

private:
    struct Choice {
        int32_t distance = 0;
        int32_t to = 0;
    };

    // `here`: the cell's distance to l's centre.
    [[gnu::always_inline]] Choice bestFor(int g, int32_t here, int32_t l) {
        const RasterCell& cell = cells_[g];
        // d <= 1.5 here, in whole numbers.
        const int64_t reach = 3 * static_cast<int64_t>(here);
        Choice choice;
        if (here >= 0 && limit_ >= 0 && gathered_) {
            // A centre within `bound` of the cell lies within here + bound of l's centre;
            // the gathered centres come in that distance's order, so the scan stops at
            // the first one beyond.
            const int64_t bound = std::min<int64_t>(limit_, reach / 2);
            const int64_t far = here + bound;
            for (const Near& e : *near_) {
                if (e.fromCentre > far) break;
                if (e.k == l) continue;
                const int64_t distance = rectilinearDistance(cell.x, cell.y, e.x, e.y);
                if (distance > bound) continue;
                const int32_t d = static_cast<int32_t>(distance);
                if (choice.to != 0 && (d > choice.distance || (d == choice.distance && e.k > choice.to))) continue;
                if (!(static_cast<int64_t>(clusters_[e.k].lines) + cell.lines < lineLimit_)) continue;
                choice = {d, e.k};
            }
            return choice;
        }
        if (here >= 0 && limit_ >= 0) {
            // Only the centres within both bounds of the cell can be chosen: the grid
            // yields just those, and each is weighed as the scan in number order would,
            // the smaller distance first and on a tie the lower number.
            pass_.grid().visitWithin(cell, std::min<int64_t>(limit_, reach / 2), [&](int32_t h, int32_t d) {
                if (h == l) return;
                if (choice.to != 0 && (d > choice.distance || (d == choice.distance && h > choice.to))) return;
                if (!(static_cast<int64_t>(clusters_[h].lines) + cell.lines < lineLimit_)) return;
                choice = {d, h};
            });
            return choice;
        }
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

    // Coordinates within 2^29 feet of the origin keep every distance between two points
    // below 2^31, exact in 32 bits, so that the triangle inequality holds for the
    // distances as taken. The cells are looked at once a run.
    bool cellsSmall() {
        PassMemory& memory = pass_.memory();
        if (memory.cellsSmall < 0) {
            constexpr int64_t kSmall = int64_t{1} << 29;
            memory.cellsSmall = 1;
            for (const RasterCell& c : cells_) {
                if (c.x <= -kSmall || c.x >= kSmall || c.y <= -kSmall || c.y >= kSmall) memory.cellsSmall = 0;
            }
        }
        return memory.cellsSmall == 1;
    }

    // The centres that can be chosen for any cell of l, nearest to l's centre first: a
    // centre at most a cell's bound from the cell is at most the cell's distance to l's
    // centre plus that bound from that centre. One gathering serves every cell of l, and
    // the cells near the centre, whose bound is small, look at few of them. Left out
    // (gathered_ false) when a distance could reach 2^31.
    void gatherNear(int32_t l) {
        gathered_ = false;
        const Centre& at = centres_[static_cast<std::size_t>(l)];
        if (limit_ < 0 || !cellsSmall() || !pass_.grid().small()) return;
        int64_t far = 0;
        for (const int32_t here : here_) far = std::max<int64_t>(far, here + std::min<int64_t>(limit_, 3 * static_cast<int64_t>(here) / 2));
        const CentreGrid& grid = pass_.grid();
        const uint64_t number = pass_.gridNumber();
        std::vector<NearGathering>& kept = pass_.memory().gatherings;
        if (kept.size() < centres_.size()) kept.resize(centres_.size());
        NearGathering& g = kept[static_cast<std::size_t>(l)];
        const auto& moves = grid.moves();
        if (g.grid == number && g.at == at && far <= g.reach && moves.size() - g.seen <= kMostPatches) {
            // The centres that moved since: out of the gathering, and back in where they
            // went if that is within its reach, in order.
            for (std::size_t m = g.seen; m < moves.size(); ++m) {
                const CentreGrid::Moved& move = moves[m];
                for (std::size_t q = 0; q < g.near.size(); ++q) {
                    if (g.near[q].k != move.k) continue;
                    g.near.erase(g.near.begin() + static_cast<std::ptrdiff_t>(q));
                    break;
                }
                const int64_t d = rectilinearDistance(at.x, at.y, move.to.x, move.to.y);
                if (d > g.reach) continue;
                auto place = std::upper_bound(g.near.begin(), g.near.end(), d,
                                              [](int64_t v, const NearGathering::Near& e) { return v < e.fromCentre; });
                g.near.insert(place, {d, move.to.x, move.to.y, move.k});
            }
        } else {
            grid.within(at.x, at.x, at.y, at.y, far, gridNear_);
            g.near.clear();
            for (const CentreGrid::Member& e : gridNear_) {
                g.near.push_back({rectilinearDistance(at.x, at.y, e.x, e.y), e.x, e.y, e.k});
            }
            std::sort(g.near.begin(), g.near.end(),
                      [](const NearGathering::Near& a, const NearGathering::Near& b) { return a.fromCentre < b.fromCentre; });
            g.grid = number;
            g.at = at;
            g.reach = far;
        }
        g.seen = moves.size();
        near_ = &g.near;
        gathered_ = true;
    }

    // Beyond this many moves since a gathering, gathering again costs less than patching.
    static constexpr std::size_t kMostPatches = 8;
    using Near = NearGathering::Near;

    const CellTable& cells_;
    ClusterTable& clusters_;
    PassCentres& pass_;
    const std::vector<Centre>& centres_;
    int32_t limit_;
    int32_t lineLimit_;
    std::vector<int32_t> here_;  // by member, its distance to the relieved cluster's centre
    bool gathered_ = false;
    const std::vector<Near>* near_ = nullptr;
    std::vector<CentreGrid::Member> gridNear_;
    std::vector<Choice> best_;
    std::vector<char> present_;
};

// What a run of the passes knows of its clusters between passes, kept current as cells
// move so that a pass costs what changed (the sums of the nearest-centre step are the
// nearest centres'):
// - every cluster's cells (the cells naming it) with their exact line sums;
// - the cells the relief moved in the last pass, which the next pass sends back to their
//   nearest cluster before anything else;
// - the clusters whose cells changed since the last recentring.
// A cluster whose cells did not change since its last recentring ends this one as it
// ends the last: same cells give the same candidate, noise and largest distance, and its
// centre is either the old one it kept (the accumulated noise is then the same too, so
// the decision is the same under both rules) or that candidate itself (the accumulated
// noise then equals the candidate noise, so it is taken again and nothing changes). So
// only the changed clusters are recentred.
//
// It is built by the nearest-centre step of the first pass of a run (unless the run
// follows another on unchanged clusters and takes over its ledger), or from the tables
// after a pass done whole, and knows nothing when a cell has no nearest cluster, or
// names no cluster: such a cell keeps a cluster number it is not counted in, which only
// the whole pass follows.
class ClusterLedger {
public:
    bool ready() const { return ready_; }
    // A pass done whole asks for the ledger to be built before the next pass, if one
    // follows (a run often ends after one pass).
    void buildBeforeNextPass() { due_ = true; }
    bool due() const { return due_; }

    // The nearest-centre step of the first pass of a run that starts without a ledger,
    // building it as it goes: every cell to its nearest cluster, every cluster marked
    // changed, as the clusters come from elsewhere and all are recentred. False, with
    // nothing done to the tables, when a cell has no nearest cluster (the pass is then
    // done whole). A cell left without one in an earlier update keeps that, so every
    // cell is looked at.
    bool start(WirecenterRun& run, const NearestCentres& nearest) {
        ready_ = false;
        if (!nearest.allPlaced()) return false;
        CellTable& cells = run.cells;
        ClusterTable& clusters = run.clusters;
        const int32_t u = clusters.size();
        due_ = false;
        sums_.assign(static_cast<std::size_t>(u) + 1, LineSums{});
        members_.reset(cells.size(), u);
        changed_.assign(static_cast<std::size_t>(u) + 1, 0);
        changedList_.clear();
        relieved_.clear();
        for (int g = 1; g <= cells.size(); ++g) {
            const int32_t k = nearest.nearest(g);
            if (k == 0) return false;
            enter(cells, g, k);
        }
        for (int g = 1; g <= cells.size(); ++g) cells[g].cluster = nearest.nearest(g);
        for (int32_t k = 1; k <= u; ++k) {
            const NearSums& sums = nearest.sums(k);
            clusters[k].lines = static_cast<int32_t>(sums.lines);
            clusters[k].noise = sums.noise;
            clusters[k].cellCount = static_cast<int16_t>(sums.count);
            markChanged(k);
        }
        ready_ = true;
        return true;
    }

    // After a pass done whole: everything from the cell table and the nearest centres.
    void rebuild(const WirecenterRun& run, const NearestCentres& nearest) {
        const CellTable& cells = run.cells;
        const std::size_t u = static_cast<std::size_t>(run.clusters.size());
        ready_ = false;
        due_ = false;
        sums_.assign(u + 1, LineSums{});
        members_.reset(cells.size(), static_cast<int32_t>(u));
        changed_.assign(u + 1, 0);
        changedList_.clear();
        relieved_.clear();
        for (int g = 1; g <= cells.size(); ++g) {
            const int32_t k = nearest.nearest(g);
            const int32_t c = cells[g].cluster;
            if (k == 0 || c < 1 || c > run.clusters.size()) return;
            enter(cells, g, c);
            if (c != k) relieved_.push_back(g);
        }
        ready_ = true;
    }

    // The nearest-centre step from the cells the update changed; false, with nothing
    // done, when a cell has no nearest cluster.
    bool assignNearest(WirecenterRun& run, const NearestCentres& nearest) {
        CellTable& cells = run.cells;
        const OnceList& touched = nearest.touched();
        if (!nearest.allPlaced()) {
            ready_ = false;
            return false;
        }
        for (int g : touched) {
            const int32_t k = nearest.nearest(g);
            if (cells[g].cluster != k) move(cells, g, cells[g].cluster, k);
        }
        for (int g : relieved_) {
            const int32_t k = nearest.nearest(g);
            if (cells[g].cluster != k) move(cells, g, cells[g].cluster, k);
        }
        relieved_.clear();
        ClusterTable& clusters = run.clusters;
        for (int32_t k = 1; k <= clusters.size(); ++k) {
            const NearSums& s = nearest.sums(k);
            clusters[k].lines = static_cast<int32_t>(s.lines);
            clusters[k].noise = s.noise;
            clusters[k].cellCount = static_cast<int16_t>(s.count);
        }
        return true;
    }

    // Cluster l's cells in cell order.
    void cellsOf(int32_t l, std::vector<int>& out) const {
        out.clear();
        for (int g = members_.first(l); g != 0; g = members_.next(g)) out.push_back(g);
        std::sort(out.begin(), out.end());
    }

    // A move of the relief.
    void relieve(CellTable& cells, int g, int32_t from, int32_t to) {
        move(cells, g, from, to);
        relieved_.push_back(g);
    }

    // Compaction has renumbered the clusters (`to` as for NearestCentres::renumber);
    // `nearestDropped`: a dropped cluster was the nearest of a cell.
    void renumber(const std::vector<int32_t>& to, int32_t newCount, bool nearestDropped) {
        const std::size_t u = static_cast<std::size_t>(newCount);
        for (std::size_t k = 1; k < to.size(); ++k) {
            // A dropped cluster has no cells, nor any it is nearest to, as no relief
            // empties a cluster; anything else is not followed here.
            if (nearestDropped || (to[k] == 0 && !members_.empty(static_cast<int32_t>(k)))) {
                ready_ = false;
                return;
            }
        }
        std::vector<LineSums> sums(u + 1);
        std::vector<char> changed(u + 1, 0);
        changedList_.clear();
        for (std::size_t k = 1; k < to.size(); ++k) {
            const std::size_t into = static_cast<std::size_t>(to[k]);
            if (into == 0) continue;
            sums[into] = sums_[k];
            changed[into] = changed_[k];
            if (changed[into]) changedList_.push_back(static_cast<int32_t>(into));
        }
        sums_ = std::move(sums);
        members_.renumber(to, newCount);
        changed_ = std::move(changed);
    }

    // Recentring of the clusters whose cells changed since their last recentring.
    void recentre(WirecenterRun& run, RecentringRule rule) {
        const CellTable& cells = run.cells;
        ClusterTable& clusters = run.clusters;
        for (int32_t k : changedList_) {
            const std::size_t i = static_cast<std::size_t>(k);
            changed_[i] = 0;
            const Centre candidate = lineWeightedCentre(sums_[i]);
            int64_t noise = 0;
            int32_t largest = 0;
            for (int g = members_.first(k); g != 0; g = members_.next(g)) {
                const int32_t d = distanceTo(cells[g], candidate);
                noise += static_cast<int64_t>(cells[g].lines) * d;
                largest = std::max(largest, d);
            }
            bool take = largest < run.effectiveDistanceLimit;
            // The second reassignment also refuses a centre that would raise the noise.
            if (rule == RecentringRule::Second) take = take && noise <= clusters[k].noise;
            if (take) {
                clusters[k].x = candidate.x;
                clusters[k].y = candidate.y;
                clusters[k].noise = noise;
            }
        }
        changedList_.clear();
    }

private:
    void enter(const CellTable& cells, int g, int32_t k) {
        members_.insert(g, k);
        sums_[static_cast<std::size_t>(k)].add(cells[g]);
    }

    void leave(const CellTable& cells, int g, int32_t k) {
        members_.erase(g);
        sums_[static_cast<std::size_t>(k)].remove(cells[g]);
    }

    void markChanged(int32_t k) {
        if (changed_[static_cast<std::size_t>(k)]) return;
        changed_[static_cast<std::size_t>(k)] = 1;
        changedList_.push_back(k);
    }

    void move(CellTable& cells, int g, int32_t from, int32_t to) {
        leave(cells, g, from);
        enter(cells, g, to);
        cells[g].cluster = to;
        markChanged(from);
        markChanged(to);
    }

    bool ready_ = false;
    bool due_ = false;
    std::vector<LineSums> sums_;          // by cluster, of the cells naming it
    CellLists members_;                   // by cluster, the cells naming it
    std::vector<char> changed_;           // by cluster
    std::vector<int32_t> changedList_;
    std::vector<int> relieved_;           // cells the relief moved since the last pass
};

// Step 1 of a pass: every cluster's lines, noise and cell count become 0. Returns the
// centres of the start of the pass, by cluster number: every distance of the nearest-centre
// step and of the relief is measured to them.
std::vector<Centre> startPass(ClusterTable& clusters) {
    const int32_t u = clusters.size();
    std::vector<Centre> centres(static_cast<std::size_t>(u) + 1);
    for (int32_t k = 1; k <= u; ++k) {
        centres[static_cast<std::size_t>(k)] = {clusters[k].x, clusters[k].y};
        clusters[k].lines = 0;
        clusters[k].noise = 0;
        clusters[k].cellCount = 0;
    }
    return centres;
}

// Steps 2 and 3 done whole: every cell to its nearest start-of-pass centre.
void assignNearest(WirecenterRun& run, const NearestCentres& nearestCentres) {
    CellTable& cells = run.cells;
    for (int g = 1; g <= cells.size(); ++g) {
        // Only a centre strictly nearer than 2147483647 feet, the largest 32-bit
        // distance, is taken, so a cell at least that far from every centre keeps its
        // cluster number and is counted in none.
        const int32_t k = nearestCentres.nearest(g);
        if (k == 0) continue;
        RasterCell& cell = cells[g];
        Cluster& c = run.clusters[k];
        cell.cluster = k;
        c.lines += cell.lines;
        c.noise += static_cast<int64_t>(cell.lines) * nearestCentres.best(g);
        c.cellCount = static_cast<int16_t>(c.cellCount + 1);
    }
}

// Step 4: the clusters above the line limit, in number order, give cells away. With a
// ready ledger their cells come from it and the moves go into it.
void relieveLineLimit(WirecenterRun& run, PassCentres& pass, ClusterLedger* ledger) {
    CellTable& cells = run.cells;
    ClusterTable& clusters = run.clusters;
    const int32_t u = clusters.size();
    // A cluster that receives a cell stays below the limit and only a cluster's own relief
    // takes cells out of it, so the clusters to relieve are those above it now, and their
    // cells are still those the nearest-centre step gave them.
    std::vector<int32_t>& above = pass.memory().above;
    above.clear();
    for (int32_t k = 1; k <= u; ++k) {
        if (clusters[k].lines > run.lineLimit && clusters[k].cellCount > 1) above.push_back(k);
    }
    if (above.empty()) return;
    // Without the ledger the cells come by cluster from one counting sort, unless a cell
    // names a cluster that is no more (see recentre), when each relieved cluster's cells
    // are picked out of the cell table.
    CellsByCluster cellsOf;
    bool sorted = false;
    if (!ledger) {
        sorted = std::all_of(cells.begin(), cells.end(), [u](const RasterCell& c) { return c.cluster >= 0 && c.cluster <= u; });
        if (sorted) cellsOf = cellsByCluster(cells, u);
    }
    Relief relief(run, pass);
    std::vector<int> members;
    std::vector<Relief::Move> moves;
    for (const int32_t l : above) {
        if (ledger) {
            ledger->cellsOf(l, members);
        } else if (sorted) {
            members.assign(cellsOf.begin(l), cellsOf.end(l));
        } else {
            members.clear();
            for (int g = 1; g <= cells.size(); ++g) {
                if (cells[g].cluster == l) members.push_back(g);
            }
        }
        relief.relieve(l, members, moves);
        for (const Relief::Move& m : moves) {
            if (ledger) {
                ledger->relieve(cells, m.cell, l, m.to);
            } else {
                cells[m.cell].cluster = m.to;
            }
        }
    }
}

// Step 5: clusters left without lines are dropped and the rest renumbered; the kept
// nearest clusters, and the ledger when it is ready, follow their new numbers.
void compact(WirecenterRun& run, NearestCentres& nearestCentres, ClusterLedger* ledger) {
    ClusterTable& clusters = run.clusters;
    bool emptied = false;
    for (const Cluster& c : clusters) emptied = emptied || c.lines <= 0;
    if (!emptied) return;
    // The new numbers, as compaction gives them: the kept clusters counted in order.
    const int32_t oldCount = clusters.size();
    std::vector<int32_t> to(static_cast<std::size_t>(oldCount) + 1, 0);
    int32_t kept = 0;
    // Whether a dropped cluster was the nearest of a cell, which the ledger cannot follow.
    bool nearestDropped = false;
    for (int32_t k = 1; k <= oldCount; ++k) {
        if (clusters[k].lines > 0) {
            to[static_cast<std::size_t>(k)] = ++kept;
        } else if (nearestCentres.sums(k).count != 0) {
            nearestDropped = true;
        }
    }
    const int32_t u = compactClusters(run.cells, clusters);
    nearestCentres.renumber(to, u);
    if (ledger) ledger->renumber(to, u, nearestDropped);
}

// Step 6 done whole: a cluster takes the line-weighted centre of its cells, and the noise
// about it, when every cell stays strictly within the limit (and, by the second rule, when
// that noise is no greater than the noise gathered in the pass).
void recentre(WirecenterRun& run, RecentringRule rule) {
    CellTable& cells = run.cells;
    ClusterTable& clusters = run.clusters;
    const int32_t u = clusters.size();
    // A cell that no centre is nearer to than 2147483647 feet may keep the number of a
    // cluster compaction dropped, or 0: it belongs to no cluster and counts in none.
    auto counted = [u](const RasterCell& cell) { return cell.cluster >= 1 && cell.cluster <= u; };
    std::vector<LineSums> sums(static_cast<std::size_t>(u) + 1);
    for (const RasterCell& cell : cells) {
        if (counted(cell)) sums[static_cast<std::size_t>(cell.cluster)].add(cell);
    }
    std::vector<Centre> candidate(static_cast<std::size_t>(u) + 1);
    for (int32_t k = 1; k <= u; ++k) {
        candidate[static_cast<std::size_t>(k)] = lineWeightedCentre(sums[static_cast<std::size_t>(k)]);
    }
    std::vector<int64_t> noise(static_cast<std::size_t>(u) + 1, 0);
    std::vector<int32_t> largest(static_cast<std::size_t>(u) + 1, 0);
    for (const RasterCell& cell : cells) {
        if (!counted(cell)) continue;
        const std::size_t k = static_cast<std::size_t>(cell.cluster);
        const int32_t d = distanceTo(cell, candidate[k]);
        noise[k] += static_cast<int64_t>(cell.lines) * d;
        largest[k] = std::max(largest[k], d);
    }
    for (int32_t k = 1; k <= u; ++k) {
        const std::size_t i = static_cast<std::size_t>(k);
        bool take = largest[i] < run.effectiveDistanceLimit;
        // The second reassignment also refuses a centre that would raise the noise.
        if (rule == RecentringRule::Second) take = take && noise[i] <= clusters[k].noise;
        if (take) {
            clusters[k].x = candidate[i].x;
            clusters[k].y = candidate[i].y;
            clusters[k].noise = noise[i];
        }
    }
}

// A pass. With a ready ledger it follows only what changed since the last pass; without
// one it builds it from the nearest centres; and when a cell has no nearest centre it is
// done whole and the ledger built from its end, when the next pass starts.
int64_t runPass(WirecenterRun& run, const RunSettings& settings, RecentringRule rule,
                NearestCentres& nearestCentres, ClusterLedger& ledger, PassMemory& memory) {
    if (ledger.due()) ledger.rebuild(run, nearestCentres);
    PassCentres pass(startPass(run.clusters), memory);
    nearestCentres.update(pass);
    bool followed = ledger.ready() && ledger.assignNearest(run, nearestCentres);
    if (!followed) followed = ledger.start(run, nearestCentres);
    if (!followed) assignNearest(run, nearestCentres);
    relieveLineLimit(run, pass, followed ? &ledger : nullptr);
    compact(run, nearestCentres, followed ? &ledger : nullptr);
    if (followed && ledger.ready()) {
        ledger.recentre(run, rule);
    } else {
        recentre(run, rule);
        ledger.buildBeforeNextPass();
    }
    if (settings.make_plot) plotAssignmentLines(run);
    int64_t total = 0;
    for (const Cluster& c : run.clusters) total += c.noise;
    return total;
}

// What a run of the passes leaves for the next run on the same wirecenter: the nearest
// centres, the ledger, and the state the run ended with, which tells whether anything
// changed the cells' clusters, their lines or the centres in between.
struct KeptPasses {
    explicit KeptPasses(const CellTable& cells) : nearest(cells) {}

    // The cells are kept whole, copied at once, so that a table left as it was is known
    // by one comparison of its bytes.
    void remember(const WirecenterRun& run) {
        cellsAtEnd = run.cells.raw();
        centres.clear();
        for (const Cluster& c : run.clusters) centres.push_back({c.x, c.y});
        remembered = true;
    }

    // Whether the cell table is, byte for byte, as the last run left it.
    bool sameCells(const WirecenterRun& run) const {
        static_assert(std::is_trivially_copyable_v<RasterCell> && sizeof(RasterCell) == 5 * sizeof(int32_t),
                      "cells compared as bytes hold no padding");
        const std::vector<RasterCell>& cells = run.cells.raw();
        return remembered && cells.size() == cellsAtEnd.size() &&
               std::memcmp(cells.data(), cellsAtEnd.data(), cells.size() * sizeof(RasterCell)) == 0;
    }

    // Whether the cells' clusters and lines and the clusters' centres are as the last run
    // left them (`same`: the cells are known to be).
    bool unchanged(const WirecenterRun& run, bool same) const {
        const CellTable& cells = run.cells;
        if (!remembered || static_cast<std::size_t>(cells.size()) != cellsAtEnd.size() ||
            static_cast<std::size_t>(run.clusters.size()) != centres.size()) {
            return false;
        }
        for (int g = 1; g <= cells.size() && !same; ++g) {
            const RasterCell& was = cellsAtEnd[static_cast<std::size_t>(g - 1)];
            if (cells[g].cluster != was.cluster || cells[g].lines != was.lines) return false;
        }
        std::size_t k = 0;
        for (const Cluster& c : run.clusters) {
            if (!(centres[k++] == Centre{c.x, c.y})) return false;
        }
        return true;
    }

    NearestCentres nearest;
    ClusterLedger ledger;
    bool remembered = false;
    std::vector<RasterCell> cellsAtEnd;  // by cell from 0
    std::vector<Centre> centres;         // by cluster from 0
};

}  // namespace

int64_t reassignmentPass(WirecenterRun& run, const RunSettings& settings, RecentringRule rule) {
    NearestCentres nearestCentres(run.cells);
    ClusterLedger ledger;
    PassMemory memory;
    return runPass(run, settings, rule, nearestCentres, ledger, memory);
}

int runReassignmentPasses(WirecenterRun& run, const RunSettings& settings, RecentringRule rule,
                          const std::string& noiseLabel) {
    // The nearest centres the last run of the passes left, when they are of these cells:
    // the second reassignment then repairs them from the centres that have moved since
    // instead of looking at every centre for every cell again.
    auto kept = std::static_pointer_cast<KeptPasses>(run.nearestCentres);
    const bool same = kept && kept->sameCells(run);
    if (!kept || !(same ? kept->nearest.isOf(run.cells) : kept->nearest.describes(run.cells))) {
        kept = std::make_shared<KeptPasses>(run.cells);
        run.nearestCentres = kept;
    }
    NearestCentres& nearestCentres = kept->nearest;
    // The ledger goes on from the last run only when nothing changed since its end (no
    // full optimisation ran, or it changed nothing); otherwise it is built afresh by the
    // first pass, as what happened between the runs is outside its sight.
    if (!kept->unchanged(run, same)) {
        kept->ledger = ClusterLedger{};
        // The cells' lines too may have changed since the nearest-centre sums were made.
        nearestCentres.forgetSums();
    }
    ClusterLedger& ledger = kept->ledger;
    PassMemory memory;
    // The relief's test of the cells' extent is the one the nearest centres made.
    memory.cellsSmall = nearestCentres.cellsSmall() ? 1 : 0;
    PassRounds watch;
    int passes = 0;
    for (int pass = 1; pass <= kMaxReassignmentPasses; ++pass) {
        passes = pass;
        const int64_t total = runPass(run, settings, rule, nearestCentres, ledger, memory);
        if (total == run.currentNoise) break;
        run.currentNoise = total;
        // With the plot drawn after every pass, every pass is run.
        if (settings.make_plot) continue;
        const int round = watch.closedRound(run, pass, total);
        if (round == 0) continue;
        // The passes that bring the round to the place the limit of passes ends it at.
        for (int left = (kMaxReassignmentPasses - pass) % round; left > 0; --left) {
            run.currentNoise = runPass(run, settings, rule, nearestCentres, ledger, memory);
        }
        passes = kMaxReassignmentPasses;
        break;
    }
    kept->remember(run);
    run.view.logLine(textLine("Reassignment passes: ", passes));
    run.view.logLine(textLine(noiseLabel, run.currentNoise));
    return passes;
}

bool selectFullOptimization(const WirecenterRun& run, const RunSettings& settings) {
    return selectFullOptimization(run.cellCount(), settings);
}

bool selectFullOptimization(int32_t populatedCells, const RunSettings& settings) {
    // Converted for every wirecenter, whatever the choice, so a bad text always stops.
    const double maxPopCells = strictNumber(settings.max_pop_cells, "Max pop cells");
    if (settings.use_fullopt) return true;
    return settings.use_auto && static_cast<double>(populatedCells) <= maxPopCells;
}

}  // namespace wc
