// The index structures of the agglomerative method (agglomerative.cpp says how they work
// together): the short candidate list of every node, the tournament tree over the nodes'
// best candidates, the refused pairs as a symmetric bit matrix, and the two spatial
// indexes that refill a list, square buckets of the free cells and the live clusters
// sorted by y. Node numbers are those of the method: cell i is node i, cluster k node N + k.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "common/bit_words.h"
#include "common/geometry.h"
#include "run/raster_grid.h"

namespace wc::agglomerative {

// Entries of a candidate list. Four is enough that a list seldom runs dry before its node
// is chosen or changes (a refill costs a spatial search), and few enough that entering and
// dropping an entry moves only a handful of them.
constexpr int kKeep = 4;

// A candidate pair seen from its later node: the distance, the earlier node, and the
// earlier node's version when the entry was made.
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

// Keys order the candidates of one later node: by distance, then by the earlier node.
inline bool keyLess(int32_t d1, int32_t n1, int32_t d2, int32_t n2) {
    return d1 < d2 || (d1 == d2 && n1 < n2);
}

// The best candidates of one later node, smallest key first, and a bound: every valid
// candidate with a key below (boundDistance, boundNode) is in the list. Entries that have
// gone out of date may stay in it; they are dropped when they reach the front.
struct CandidateList {
    Candidate items[kKeep];
    int32_t count = 0;
    // Complete when the bound lies beyond every key.
    bool complete = true;
    int32_t boundDistance = 0, boundNode = 0;

    void clear() {
        count = 0;
        complete = true;
    }

    void popFront() {
        // A handful of entries: a plain loop, not a library call.
        for (int32_t i = 1; i < count; ++i) items[i - 1] = items[i];
        --count;
    }

    // A candidate with a new key: it enters the list if it is below the bound.
    void offer(const Candidate& c) {
        if (!complete && !keyLess(c.distance, c.node, boundDistance, boundNode)) return;
        if (count == kKeep) {
            // One entry too many: the largest of them leaves the list and becomes the bound.
            const Candidate& last = items[kKeep - 1];
            complete = false;
            if (!keyLess(c.distance, c.node, last.distance, last.node)) {
                boundDistance = c.distance;
                boundNode = c.node;
                return;
            }
            boundDistance = last.distance;
            boundNode = last.node;
            --count;
        }
        int32_t pos = count;
        while (pos > 0 && keyLess(c.distance, c.node, items[pos - 1].distance, items[pos - 1].node)) {
            items[pos] = items[pos - 1];
            --pos;
        }
        items[pos] = c;
        ++count;
    }
};

// The kKeep + 1 smallest keys met during one refill of a list, smallest first; the last
// one becomes the list's bound when all kKeep + 1 places are taken.
struct SmallestKeys {
    Candidate top[kKeep + 1];
    int count = 0;

    bool full() const { return count == kKeep + 1; }
    // Whether a key can still enter.
    bool wouldTake(int32_t d, int32_t a) const {
        return !full() || keyLess(d, a, top[kKeep].distance, top[kKeep].node);
    }
    // Enters a key that wouldTake accepts; once full, the largest distance that can still
    // enter is the last key's.
    void take(const Candidate& c, int32_t& reach) {
        int pos = count < kKeep + 1 ? count++ : kKeep;
        while (pos > 0 && keyLess(c.distance, c.node, top[pos - 1].distance, top[pos - 1].node)) {
            top[pos] = top[pos - 1];
            --pos;
        }
        top[pos] = c;
        if (full()) reach = top[kKeep].distance;
    }

    // The list these keys make: the kKeep smallest, and the next as the bound.
    void storeIn(CandidateList& list) const {
        int kept = count;
        if (full()) {
            list.complete = false;
            list.boundDistance = top[kKeep].distance;
            list.boundNode = top[kKeep].node;
            kept = kKeep;
        } else {
            list.complete = true;
        }
        list.count = kept;
        for (int i = 0; i < kept; ++i) list.items[i] = top[i];
    }
};

// The refused pairs: one bit in the row of each of the two nodes, so that the pairs of a
// node that changed are found from its own row.
class RefusedPairs {
public:
    void reset(int32_t highestNode) {
        rowWords_ = wordsForBitsUpTo(static_cast<std::size_t>(highestNode));
        bits_.assign((static_cast<std::size_t>(highestNode) + 1) * rowWords_, 0);
    }
    bool refused(int32_t later, int32_t earlier) const {
        return (bits_[static_cast<std::size_t>(later) * rowWords_ +
                      static_cast<std::size_t>(earlier >> 6)] >>
                (earlier & 63)) &
               1u;
    }
    void refuse(int32_t later, int32_t earlier) {
        bits_[static_cast<std::size_t>(later) * rowWords_ +
              static_cast<std::size_t>(earlier >> 6)] |= uint64_t{1} << (earlier & 63);
        bits_[static_cast<std::size_t>(earlier) * rowWords_ +
              static_cast<std::size_t>(later >> 6)] |= uint64_t{1} << (later & 63);
    }
    // Every pair of the node may be chosen again.
    void allowAgain(int32_t node) {
        uint64_t* row = bits_.data() + static_cast<std::size_t>(node) * rowWords_;
        const std::size_t word = static_cast<std::size_t>(node >> 6);
        const uint64_t keep = ~(uint64_t{1} << (node & 63));
        for (std::size_t w = 0; w < rowWords_; ++w) {
            for (uint64_t bits = row[w]; bits != 0; bits &= bits - 1) {
                const std::size_t other = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
                bits_[other * rowWords_ + word] &= keep;
            }
            row[w] = 0;
        }
    }

private:
    std::size_t rowWords_ = 0;
    std::vector<uint64_t> bits_;
};

// A tournament (minimum) tree over the node numbers of the front distance of every list:
// the root is the smallest distance, ties to the lowest node number. A leaf holds
// (distance << 32) | node, so one integer comparison orders both.
class TournamentTree {
public:
    void reset(std::size_t nodes) {
        leaves_ = 1;
        while (leaves_ < nodes) leaves_ *= 2;
        tree_.assign(2 * leaves_, kEmpty);
    }
    // Sets node b's leaf from its list and brings the path to the root up to date.
    void update(int32_t b, const CandidateList& list) {
        std::size_t pos = leaves_ + static_cast<std::size_t>(b);
        tree_[pos] = list.count > 0 ? (static_cast<uint64_t>(list.items[0].distance) << 32) |
                                          static_cast<uint32_t>(b)
                                    : kEmpty;
        for (pos >>= 1; pos >= 1; pos >>= 1) tree_[pos] = std::min(tree_[2 * pos], tree_[2 * pos + 1]);
    }
    bool empty() const { return tree_[1] == kEmpty; }
    // The node at the root; the tree must not be empty.
    int32_t rootNode() const { return static_cast<int32_t>(tree_[1] & 0xffffffffu); }

private:
    static constexpr uint64_t kEmpty = std::numeric_limits<uint64_t>::max();
    std::size_t leaves_ = 1;
    std::vector<uint64_t> tree_;
};

// A node and its position, as the spatial indexes hold it; the clusters' sweep is
// ordered by y, then by node number.
struct SweepEntry {
    int32_t y, x, node;
    bool operator<(const SweepEntry& o) const { return y < o.y || (y == o.y && node < o.node); }
};

// The live clusters sorted by y. They move, and a refill walks them outwards from the
// node's y, each side ending where the y difference alone is too large.
class ClusterSweep {
public:
    void clear() { entries_.clear(); }
    void enter(int32_t node, int32_t x, int32_t y) {
        const SweepEntry e{y, x, node};
        entries_.insert(std::lower_bound(entries_.begin(), entries_.end(), e), e);
    }
    void leave(int32_t node, int32_t x, int32_t y) {
        entries_.erase(std::lower_bound(entries_.begin(), entries_.end(), SweepEntry{y, x, node}));
    }

    // Calls visit(entry) for the entries outwards from y = by, a short run on one side and
    // then on the other, so that the nearest are seen early and `reach` (which visit may
    // lower) falls soon; a side ends where its y difference alone exceeds reach.
    template <typename Visit>
    void forEachNear(int32_t bx, int32_t by, const int32_t& reach, Visit&& visit) const {
        const SweepEntry* begin = entries_.data();
        const SweepEntry* end = begin + entries_.size();
        const SweepEntry* up = std::lower_bound(begin, end, SweepEntry{by, bx, 0});
        const SweepEntry* down = up;  // the next entry below is down - 1
        bool upOpen = true, downOpen = true;
        while (upOpen || downOpen) {
            for (int k = 0; upOpen && k < kSideRun; ++k) {
                if (up == end || up->y - by > reach) {
                    upOpen = false;
                } else {
                    visit(*up++);
                }
            }
            for (int k = 0; downOpen && k < kSideRun; ++k) {
                if (down == begin || by - (down - 1)->y > reach) {
                    downOpen = false;
                } else {
                    visit(*--down);
                }
            }
        }
    }

private:
    // Entries taken on one side before turning to the other: long enough to run through
    // consecutive memory, short enough that the near entries of both sides come early.
    static constexpr int kSideRun = 32;
    std::vector<SweepEntry> entries_;
};

// The free cells in square buckets over the cells' bounds, stored bucket after bucket and
// within a bucket in ascending cell number, so that a refill searches from the node's
// bucket outwards and a bucket's earlier cells come first. Cells never move: a joined cell
// is marked 0 in place, and the buckets are rebuilt, for the cells still free, when half
// their entries are marked.
class FreeCellGrid {
public:
    // `free` says, per cell number, whether the cell is still free.
    FreeCellGrid(const CellTable& cells, const std::vector<uint8_t>& free)
        : cells_(cells), free_(free) {}

    // Lays out every free cell over the bounds of all cells; there must be a cell.
    void build() {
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
        place_.assign(static_cast<std::size_t>(cells_.size()) + 1, 0);
        fill(cells_.size());
    }

    // A cell has joined a cluster: its free mark must already be cleared.
    void remove(int32_t cell) {
        entries_[static_cast<std::size_t>(place_[static_cast<std::size_t>(cell)])].node = 0;
        if (++marked_ * 2 > static_cast<int32_t>(entries_.size())) {
            fill(static_cast<int32_t>(entries_.size()) - marked_);
        }
    }

    // Calls visit(a, d) for the free cells a < b with d, their distance to (bx, by), at most
    // `reach` (which visit may lower). The buckets are searched in square rings around
    // (bx, by)'s; a cell in ring r lies more than (r - 1) bucket sides away, so the search
    // ends once that exceeds reach.
    template <typename Visit>
    void forEachNear(int32_t b, int32_t bx, int32_t by, const int32_t& reach, Visit&& visit) const {
        auto searchBucket = [&](int32_t column, int32_t row) {
            const std::size_t q =
                static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column);
            const SweepEntry* e = entries_.data() + bucketStart_[q];
            const SweepEntry* end = entries_.data() + bucketStart_[q + 1];
            for (; e != end; ++e) {
                const int32_t a = e->node;
                if (a >= b) break;  // the rest of the bucket comes after b
                const int32_t d = pointDistance(e->x, e->y, bx, by);
                if (a == 0 || d > reach) continue;
                visit(a, d);
            }
        };
        const int32_t column = (bx - minX_) / side_, row = (by - minY_) / side_;
        for (int32_t r = 0;; ++r) {
            const int64_t nearest = r == 0 ? 0 : static_cast<int64_t>(r - 1) * side_ + 1;
            if (nearest > reach) break;
            const int32_t left = column - r, right = column + r, bottom = row - r, top = row + r;
            if (left < 0 && right >= columns_ && bottom < 0 && top >= rows_) break;
            if (r == 0) {
                searchBucket(column, row);
                continue;
            }
            const int32_t c0 = std::max(left, 0), c1 = std::min(right, columns_ - 1);
            if (bottom >= 0) {
                for (int32_t c = c0; c <= c1; ++c) searchBucket(c, bottom);
            }
            if (top < rows_) {
                for (int32_t c = c0; c <= c1; ++c) searchBucket(c, top);
            }
            const int32_t r0 = std::max(bottom + 1, 0), r1 = std::min(top - 1, rows_ - 1);
            if (left >= 0) {
                for (int32_t q = r0; q <= r1; ++q) searchBucket(left, q);
            }
            if (right < columns_) {
                for (int32_t q = r0; q <= r1; ++q) searchBucket(right, q);
            }
        }
    }

private:
    // Free cells per bucket, on average over the cells' bounds.
    static constexpr double kCellsPerBucket = 2;
    // The largest power of two an int32_t holds. Positions are 32-bit, so the bounds span
    // less than 2^32 feet and a side this long still leaves at most five buckets a row.
    static constexpr double kLargestSide = 1073741824.0;  // 2^30

    // Lays the free cells into their buckets, in ascending cell number. The bucket side is
    // chosen for the cells still free, so that the buckets thin out as the cells join.
    void fill(int32_t freeCells) {
        const double area = width_ * height_;
        double side = std::max(1.0, std::floor(std::sqrt(area * kCellsPerBucket / std::max(freeCells, 1))));
        // Never many more buckets than cells, however thin the bounds.
        while ((std::floor(width_ / side) + 1) * (std::floor(height_ / side) + 1) > 4.0 * freeCells + 16) {
            side *= 2;
        }
        side_ = static_cast<int32_t>(std::min(side, kLargestSide));
        columns_ = static_cast<int32_t>(std::floor(width_ / side_)) + 1;
        rows_ = static_cast<int32_t>(std::floor(height_ / side_)) + 1;
        const std::size_t buckets = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
        bucketStart_.assign(buckets + 1, 0);
        auto bucketOf = [&](const RasterCell& cell) {
            return static_cast<std::size_t>((cell.y - minY_) / side_) * static_cast<std::size_t>(columns_) +
                   static_cast<std::size_t>((cell.x - minX_) / side_);
        };
        const int32_t n = cells_.size();
        for (int32_t i = 1; i <= n; ++i) {
            if (free_[static_cast<std::size_t>(i)]) ++bucketStart_[bucketOf(cells_[i]) + 1];
        }
        for (std::size_t q = 0; q < buckets; ++q) bucketStart_[q + 1] += bucketStart_[q];
        std::vector<int32_t> next(bucketStart_.begin(), bucketStart_.end() - 1);
        entries_.assign(static_cast<std::size_t>(bucketStart_[buckets]), SweepEntry{});
        for (int32_t i = 1; i <= n; ++i) {
            if (!free_[static_cast<std::size_t>(i)]) continue;
            int32_t& place = next[bucketOf(cells_[i])];
            entries_[static_cast<std::size_t>(place)] = {cells_[i].y, cells_[i].x, i};
            place_[static_cast<std::size_t>(i)] = place++;
        }
        marked_ = 0;
    }

    const CellTable& cells_;
    const std::vector<uint8_t>& free_;
    int32_t minX_ = 0, minY_ = 0, side_ = 1, columns_ = 1, rows_ = 1;
    double width_ = 1, height_ = 1;
    std::vector<int32_t> bucketStart_;
    std::vector<SweepEntry> entries_;
    std::vector<int32_t> place_;  // per cell, its place in entries_
    int32_t marked_ = 0;
};

}  // namespace wc::agglomerative
