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
//   test never visit the members. The seed is the farthest remainder cell from the
//   remainder's centre, so it lies on one of the remainder's four extremes: the cells
//   are kept in buckets by u and by v (Remainder::Turned), and only the outermost bucket
//   at each end that still holds a cell is looked at.
// - A tree over the remainder's cells with bounds (see Remainder), its nodes ranges of
//   the cells put in the order of a curve through the plane's squares. The next cell is
//   found by a branch-and-bound descent that opens only the subtrees whose bounds leave
//   room for a cell as good as the best found so far, instead of a scan of every
//   remainder cell for every question. It starts at the deepest node whose split leaves
//   every cell within the limit of the grown centre on its side.
// - One next-cell search for several questions (see Remainder::Kept). A search keeps the
//   best few cells within a limit widened by a slack, and the cells whose eligible mark
//   is false. While the grown centre stays within the slack of where it was, a later
//   question of the same cluster is answered from them: each centre's move shifts every
//   other cell's difference t - r by at most that move, so a kept cell that beats every
//   other by more than the two moves together is the answer. A cell failing the centre
//   test and a cell joining the cluster both leave the kept list in use until it no
//   longer decides; then a new search runs. A list is no longer than the number of
//   cells the room lets join, and no search runs when the room is below every remainder
//   cell's lines.
// - A diameter prefilter in the merge step: every point lies at least half the union's
//   diameter from one of its members, so a union more than twice the limit across fails
//   the distance test without the test being run.
//
// Invariants, while clusters are split off:
// 1. A leaf's live count is the number of remainder cells in it, which it holds in the
//    front of its range; an inner node's is the number of its children with remainder
//    cells under them. The remainder's sums are those of exactly its cells.
// 2. A node's box, least line count and lowest cell number bound the remainder cells
//    under it (they are those of a superset of them). Before every next-cell search the
//    boxes and least line counts are those of exactly those cells; a node without cells
//    then has an empty box, which no search opens.
// 3. Every cluster split off so far has its cells chained in its group of `formed`, with
//    their sums and rotated extremes; for cluster U those are grownSums and grownBounds,
//    and its centre is lineWeightedCentre(grownSums).
// 4. A cell's eligible mark is false exactly when kRejected is set for it, and then it is
//    in rejectedList_.
// 5. Each bucket of Remainder::Turned counts the remainder cells in it and holds them
//    among its held entries, and no bucket beyond its top or bottom holds one.
//
// Why the result is the plain rule's. The plain scan chooses, among the eligible cells of
// the remainder that fit the fill cap and lie within the limit of cluster U's centre, the
// first in cell order with the smallest d = t - r, provided d < 0; the seed is the first
// remainder cell in cell order strictly farthest from the remainder's centre. By
// invariants 1 and 2 a node's bounds hold for every remainder cell under it: no cell is
// nearer a point than the node's box allows, none has a smaller d than the box's least (d
// is a sum of a term in x and one in y, each monotone), fewer lines than the least or a
// lower number than the lowest. A subtree is passed over only when its bound shows that no
// cell in it is a candidate, or that every candidate in it is strictly worse than the best
// found so far or ties it with a higher cell number. So every cell that could be the plain
// rule's answer is looked at with its exact distances, in whatever order, and among equals
// the lower cell number is kept: the answer is the same. An answer taken from a kept list
// is checked against a bound that holds for every cell the list does not hold
// (Remainder::Kept says why); when the bound does not settle it, a search does. No cell is
// chosen without a search when the room is below the root's least line count, which by
// invariant 2 no remainder cell has fewer lines than. A remainder cell at the largest
// distance P from the remainder's centre c has |u - u(c)| = P or |v - v(c)| = P, and no
// cell lies beyond P, so it has the largest u, the least u, the largest v or the least v
// of the remainder, and that extreme is at P; by invariant 5 the outermost buckets that
// hold a cell hold those extremes, each found with the lowest cell number that has it. So
// the seed is the lowest cell number among the cells of the extremes that reach P, as the
// plain scan finds it, and none when P is 0. The seed, the centre test, the recomputed
// remainder and the merge step use exact sums and exact extremes (invariants 1 and 3), so
// they give the plain rule's numbers; the merge step's prefilter skips only pairs whose
// test would fail.
#include "cluster/divisive.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cluster/rotated_bounds.h"
#include "common/bit_words.h"
#include "common/numbers.h"
#include "common/text_line.h"
#include "run/cluster_table.h"
#include "run/run_settings.h"
#include "run/wirecenter_run.h"

namespace wc {

namespace {

// A cluster during the merge step. Its cells form a chain through `nextMember`, so that
// a merge joins two chains without copying.
struct MergeGroup {
    int first = 0, last = 0;  // 0 for no cell
    LineSums sums;
    RotatedBounds bounds;
};

// The clusters of fewer than 20 lines that are still there, as bits by cluster number, so
// that a cluster of 20 lines or more goes only through those: a pair needs one of them.
// An emptied cluster is left out; merging one would change nothing.
class SmallClusters {
public:
    explicit SmallClusters(int32_t u) : bits_(wordsForBitsUpTo(static_cast<std::size_t>(u)), 0), u_(u) {}
    void set(int32_t k, bool small) {
        const uint64_t bit = uint64_t{1} << (k % 64);
        uint64_t& word = bits_[static_cast<std::size_t>(k / 64)];
        word = small ? word | bit : word & ~bit;
    }
    // The lowest small cluster above k, or u + 1.
    int32_t after(int32_t k) const {
        ++k;
        if (k > u_) return u_ + 1;
        std::size_t w = static_cast<std::size_t>(k / 64);
        uint64_t word = bits_[w] & (~uint64_t{0} << (k % 64));
        while (word == 0) {
            if (++w == bits_.size()) return u_ + 1;
            word = bits_[w];
        }
        return static_cast<int32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(word)));
    }

private:
    std::vector<uint64_t> bits_;
    int32_t u_;
};

// The clusters as the split loop forms them, for the merge step: each one's cells as a
// chain in the order they joined, with their line sums and rotated extremes, so that
// the merge step need not gather them from the cell table. The order of a chain does
// not matter: the merge step takes a largest distance over it and relabels its cells.
struct FormedClusters {
    std::vector<MergeGroup> groups;  // by cluster number; the first is not used
    std::vector<int> nextMember;     // by cell number
    explicit FormedClusters(int cellCount)
        : groups(2), nextMember(static_cast<std::size_t>(cellCount) + 1, 0) {}
    void join(int32_t k, const RasterCell& cell, int g) {
        MergeGroup& group = groups[static_cast<std::size_t>(k)];
        chain(group, g);
        group.sums.add(cell);
        group.bounds.add(cell);
    }
    void chain(MergeGroup& group, int g) {
        if (group.first == 0) {
            group.first = g;
        } else {
            nextMember[static_cast<std::size_t>(group.last)] = g;
        }
        group.last = g;
    }
};

void mergeSmallClusters(WirecenterRun& run, FormedClusters& formed) {
    CellTable& cells = run.cells;
    ClusterTable& clusters = run.clusters;
    const int32_t u = clusters.size();
    const int32_t limit = run.effectiveDistanceLimit;

    std::vector<MergeGroup>& groups = formed.groups;
    std::vector<int>& nextMember = formed.nextMember;
    std::vector<char> alive(static_cast<std::size_t>(u) + 1, 1);
    SmallClusters small(u);
    for (int32_t k = 1; k <= u; ++k) small.set(k, groups[static_cast<std::size_t>(k)].sums.lines < 20);

    for (int32_t g = 1; g <= u; ++g) {
        if (!alive[static_cast<std::size_t>(g)]) continue;
        MergeGroup& gg = groups[static_cast<std::size_t>(g)];
        for (int32_t h = 1; h <= u; h = gg.sums.lines < 20 ? h + 1 : small.after(h)) {
            if (g == h || !alive[static_cast<std::size_t>(h)]) continue;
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
            for (const int head : {gg.first, hh.first}) {
                for (int c = head; c != 0; c = nextMember[static_cast<std::size_t>(c)]) {
                    double d = std::fabs(cells[c].x - trialX) +
                               std::fabs(static_cast<double>(cells[c].y) - rounded.y);
                    if (d > largest) largest = d;
                }
            }
            if (!(largest <= limit)) continue;

            for (int c = hh.first; c != 0; c = nextMember[static_cast<std::size_t>(c)]) {
                cells[c].cluster = g;
            }
            clusters[g].lines = checkedInt32(a + b);
            clusters[g].x = rounded.x;
            clusters[g].y = rounded.y;
            clusters[g].cellCount =
                static_cast<int16_t>(clusters[g].cellCount + clusters[h].cellCount);
            clusters[h].lines = 0;
            clusters[h].cellCount = 0;
            alive[static_cast<std::size_t>(h)] = 0;
            if (hh.first != 0) {
                if (gg.first == 0) {
                    gg.first = hh.first;
                } else {
                    nextMember[static_cast<std::size_t>(gg.last)] = hh.first;
                }
                gg.last = hh.last;
            }
            gg.sums = both;
            gg.bounds = unionBounds;
            hh = MergeGroup{};
            small.set(g, gg.sums.lines < 20);
            small.set(h, false);
        }
    }
}

// The remainder (cluster 1) while clusters are split off it: its cells with their line
// sums, held in the leaves of a tree that halves the cells' square again and again and
// in buckets by u and by v, and the two searches that run over them: the farthest cell
// from the remainder's centre (the next seed, from the buckets: see Turned) and the next
// cell for the growing cluster.
//
// The next-cell search is branch and bound. A node keeps the box of the remainder cells
// under it, the least line count and the lowest cell number among them, and whether
// there are any; before a search, the leaves that lost cells holding their bounds, and
// the ancestors whose bounds those held, are brought up to the cells that are left (see
// tighten). From them follow the least distance to the grown centre and the least
// difference d = t - r. A descent opens the more promising child
// first and passes over a subtree whose bound shows that no cell in it can beat the best
// kept so far, or tie it with a lower cell number; ties go to the lower cell number, as
// in a scan in cell order. A next-cell search keeps its best few cells for the
// questions after it (see Kept).
class Remainder {
public:
    Remainder(const CellTable& cells, double fillCap) : cells_(cells) {
        const int n = cells.size();
        cellBits_ = std::bit_width(static_cast<uint32_t>(n));
        if (cellBits_ > kMostCellBits) throw std::length_error("divisive method: too many cells");
        marks_.assign(static_cast<std::size_t>(n) + 1, 0);
        // Each of these is written whole by buildTree before it is read: no fill first.
        place_ = std::make_unique_for_overwrite<uint32_t[]>(static_cast<std::size_t>(n) + 1);
        leafOf_ = std::make_unique_for_overwrite<uint32_t[]>(static_cast<std::size_t>(n) + 1);
        slots_ = std::make_unique_for_overwrite<Slot[]>(static_cast<std::size_t>(n));
        count_ = n;
        setCap(fillCap);
        if (n > 0) {
            buildTree();
            buildTurned();
        }
        boxStale_.assign(nodes_.size(), 0);
    }

    int count() const { return count_; }

    // The first cell (in cell order) strictly farthest from the point, and its distance
    // (0 and 0 when no cell lies away from it).
    int farthestFrom(int32_t x, int32_t y, int32_t& distance) {
        distance = 0;
        if (count_ == 0) return 0;
        // |dx| + |dy| is max(|du|, |dv|): the largest distance is that of one of the four
        // extremes of u and v, and the cells at that distance are the ones on the extremes
        // that reach it.
        const TurnedEnd ends[4] = {turnedAxes_[0].highest(marks_), turnedAxes_[0].lowest(marks_),
                                   turnedAxes_[1].highest(marks_), turnedAxes_[1].lowest(marks_)};
        const int64_t u = static_cast<int64_t>(x) + y;
        const int64_t v = static_cast<int64_t>(x) - y;
        const int64_t away[4] = {ends[0].value - u, u - ends[1].value, ends[2].value - v, v - ends[3].value};
        const int64_t best = std::max(std::max(away[0], away[1]), std::max(away[2], away[3]));
        if (best <= 0) return 0;
        int seed = std::numeric_limits<int>::max();
        for (int k = 0; k < 4; ++k) {
            if (away[k] == best) seed = std::min(seed, ends[k].cell);
        }
        distance = static_cast<int32_t>(best);
        return seed;
    }

    // The chosen cell of the growing cluster, 0 when there is none: among the cells whose
    // eligible mark is true, that fit the fill cap and lie within the limit of the grown
    // cluster's centre, the one with the smallest difference d = t - r of its distances to
    // the grown cluster's centre and to the remainder's, provided d < 0; the lowest cell
    // number among equals.
    //
    // A search keeps the best few cells (see Kept) and the answer is worked out from them
    // with the centres of the moment, as long as they decide it; then a new search runs.
    int choose(const Cluster& grown, const Cluster& rest, int32_t limit) {
        int answer = 0;
        // A repeat after a failed centre test whose ranking is made: nothing but eligible
        // marks has changed since, so the ranking's next cell settles it as decideAgain
        // would, without the centres' moves worked out again.
        if (rankedAt_ == generation_ && rankedAnswer(answer)) return answer;
        const int64_t room = lineRoom(grown.lines);
        if (kept_.valid) {
            const int64_t moved = rectilinearDistance(grown.x, grown.y, kept_.grownX, kept_.grownY);
            if (moved <= kept_.slack) {
                const int64_t drift = moved + rectilinearDistance(rest.x, rest.y, kept_.restX, kept_.restY);
                // Asked again after a failed centre test, with nothing else changed?
                const bool again = decidedAt_ == generation_;
                if (again ? decideAgain(grown, rest, room, limit, drift, answer)
                          : decide(grown, rest, room, limit, drift, answer)) {
                    return answer;
                }
                if (!candidateKept_) {
                    // Most often the cluster has stopped growing: the strict search for
                    // the best alone, which prunes most, shows it, and no list is needed
                    // after the answer. While cells fail the centre test the centres stay
                    // put and the questions run down the list one cell after another, so
                    // it is a long one then.
                    if (noCellFits(room)) return 0;
                    search(grown, rest, room, limit, 0, rejectedList_.empty() ? 1 : kKeptLong);
                    decide(grown, rest, room, limit, 0, answer);
                    return answer;
                }
            }
        }
        if (noCellFits(room)) return 0;
        search(grown, rest, room, limit, slackFor(grown.cellCount, limit, room), keptFor(room));
        if (decide(grown, rest, room, limit, 0, answer)) return answer;
        // Every cell kept lies beyond the limit: a search without the slack decides.
        search(grown, rest, room, limit, 0, kKept);
        decide(grown, rest, room, limit, 0, answer);
        return answer;
    }

    // A cell leaves the remainder: the seed, or the chosen cell that joined cluster U.
    [[gnu::always_inline]] void remove(int g) {
        ++generation_;
        marks_[static_cast<std::size_t>(g)] |= kGone;
        const uint32_t leaf = leafOf_[static_cast<std::size_t>(g)];
        Node& node = nodes_[leaf];
        const uint32_t at = place_[static_cast<std::size_t>(g)];
        const uint32_t last = leafFirst(node) + node.live - 1;
        const Slot leaving = slots_[at];
        slots_[at] = slots_[last];
        slots_[last] = leaving;
        place_[static_cast<std::size_t>(slots_[at].cell)] = at;
        place_[static_cast<std::size_t>(g)] = last;
        // An inner node counts its children with cells, so only a leaf that empties
        // goes up the tree.
        if (--node.live == 0) {
            for (int32_t up = parent_[leaf]; up >= 0; up = parent_[static_cast<std::size_t>(up)]) {
                if (--nodes_[static_cast<std::size_t>(up)].live != 0) break;
            }
        }
        if (!boxStale_[leaf] && onBounds(node, leaving)) {
            boxStale_[leaf] = 1;
            boxStaleLeaves_.push_back(leaf);
        }
        for (Turned& axis : turnedAxes_) axis.remove(g);
        sums_.remove(cells_[g]);
        --count_;
    }

    // The seed leaves the remainder for a new cluster, which no kept list is for.
    void removeSeed(int g) {
        kept_.valid = false;
        remove(g);
    }

    // The chosen cell failed the centre test: its eligible mark becomes false.
    void reject(int g) {
        marks_[static_cast<std::size_t>(g)] |= kRejected;
        rejectedList_.push_back(g);
    }

    // A cell joined the growing cluster: every eligible mark becomes true again. Kept
    // cells at the front of the list that have joined are dropped from it: every later
    // question would pass over them, and the cell after them, no better by its
    // difference then, settles the same. Most often the best kept cell is the one.
    void acceptChosen(int g) {
        for (int r : rejectedList_) marks_[static_cast<std::size_t>(r)] &= static_cast<char>(~kRejected);
        rejectedList_.clear();
        remove(g);
        const std::vector<Candidate>& judged = kept_.judged;
        while (kept_.from < judged.size() && (marks_[static_cast<std::size_t>(judged[kept_.from].cell)] & kGone)) {
            ++kept_.from;
        }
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
    // 32 bytes, so that two siblings, which lie side by side, share a cache line. A leaf's
    // cells are slots_[first, first + live) and, after them, the cells that have left. The
    // parents, looked at only when a cell leaves, are kept apart in parent_.
    struct Node {
        int32_t minX = 0, maxX = 0, minY = 0, maxY = 0;
        int32_t leastLines = 0;
        int lowestCell = 0;
        uint32_t live = 0;
        int32_t child = -1;  // an inner node's left child, the right one next to it; ~first for a leaf
    };
    static uint32_t leafFirst(const Node& n) { return static_cast<uint32_t>(~n.child); }

    // Goes down from node `at` to a leaf, always into the more promising child at once
    // while the other waits on open_ if it is worth opening: the order of waiting both and
    // taking the last, as nothing changes in between. A child is more promising when its
    // key, a bound, is lower than the other's; on a tie the second child goes first.
    // False when the child to go into is not worth opening, which ends the descent.
    template <typename KeyOf, typename Worth>
    [[gnu::always_inline]] bool descend(uint32_t& at, std::size_t& open, const KeyOf& keyOf,
                                        const Worth& worthOpening) {
        uint32_t node = at;
        std::size_t waiting = open;
        bool down = true;
        while (nodes_[node].child >= 0) {
            const uint32_t l = static_cast<uint32_t>(nodes_[node].child);
            Waiting a{keyOf(l), l};
            Waiting b{keyOf(l + 1), l + 1};
            if (a.key < b.key) std::swap(a, b);
            if (worthOpening(a.key, a.node)) open_[waiting++] = a;
            if (!worthOpening(b.key, b.node)) {
                down = false;
                break;
            }
            node = b.node;
        }
        at = node;
        open = waiting;
        return down;
    }
    // How an inner node parts its cells: those on the left have a coordinate at most
    // `value` along the axis, those on the right at least `value`; kNone when the two
    // sides overlap along both axes.
    struct Split {
        static constexpr uint8_t kNone = 0, kAlongX = 1, kAlongY = 2;
        int32_t value = 0;
        uint8_t axis = kNone;
    };
    // A leaf's cell with the fields the searches read, so that they need not look it up.
    struct Slot {
        int32_t x, y, lines;
        int cell;
    };

    struct Waiting {
        int64_t key;
        uint32_t node;
    };

    // The remainder's cells by one turned coordinate w = x + sign y (u for sign 1, v for
    // sign -1), in buckets of equal width over the range of w, each with the count of
    // remainder cells in it. The extremes of w over the cells that are left lie in the
    // highest and the lowest bucket that holds one; cells only leave, so those two only
    // move inwards, and a seed search looks at the cells of two buckets an axis.
    struct TurnedEnd {
        int64_t value;
        int cell;
    };
    // 1024 buckets an axis: a table of a few thousand cells puts few in each, and the
    // counts' running sums stay short.
    static constexpr int kTurnedBits = 10;
    struct Turned {
        struct Entry {
            int64_t w;
            int cell;
        };
        std::vector<Entry> entries;      // by bucket
        std::vector<uint32_t> start;     // by bucket, its first entry; one more at the end
        std::vector<uint32_t> held;      // by bucket, the end of its entries not yet found gone
        std::vector<uint32_t> live;      // by bucket, its remainder cells
        std::vector<uint16_t> bucketOf;  // by cell number
        uint32_t top = 0, bottom = 0;    // no bucket above top or below bottom holds a cell
        int64_t low = 0;                 // no cell's w is below
        int shift = 0;                   // a cell's bucket is (w - low) >> shift

        // Empty buckets for n cells whose w lies within [from, to].
        void prepare(std::size_t n, int64_t from, int64_t to) {
            low = from;
            shift = std::max(0, static_cast<int>(std::bit_width(static_cast<uint64_t>(to - from))) - kTurnedBits);
            start.assign((std::size_t{1} << kTurnedBits) + 1, 0);
            bucketOf = std::vector<uint16_t>(n + 1);
            entries.resize(n);
            top = static_cast<uint32_t>(static_cast<uint64_t>(to - from) >> shift);
            bottom = 0;
        }
        void count(int g, int64_t w) {
            const auto b = static_cast<uint16_t>(static_cast<uint64_t>(w - low) >> shift);
            bucketOf[static_cast<std::size_t>(g)] = b;
            ++start[b + 1u];
        }
        // After every cell is counted: the buckets' starts, and the cells put in them.
        void place(const CellTable& cells, int sign) {
            live.assign(start.begin() + 1, start.end());
            for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
            held.assign(start.begin() + 1, start.end());
            std::vector<uint32_t> next(start.begin(), start.end() - 1);
            const int n = cells.size();
            for (int g = 1; g <= n; ++g) {
                const int64_t w = static_cast<int64_t>(cells[g].x) + sign * static_cast<int64_t>(cells[g].y);
                entries[next[bucketOf[static_cast<std::size_t>(g)]]++] = {w, g};
            }
        }
        void remove(int g) { --live[bucketOf[static_cast<std::size_t>(g)]]; }
        // The largest w of a remainder cell and the lowest cell number that has it; there
        // must be a remainder cell.
        TurnedEnd highest(const std::vector<char>& marks) {
            while (live[top] == 0) --top;
            return outermost(top, marks, [](int64_t a, int64_t b) { return a > b; });
        }
        // The least w, and the lowest cell number that has it.
        TurnedEnd lowest(const std::vector<char>& marks) {
            while (live[bottom] == 0) ++bottom;
            return outermost(bottom, marks, [](int64_t a, int64_t b) { return a < b; });
        }
        // The cell of bucket b whose w comes first by `beyond`, the lowest cell number among
        // equals. A cell found gone is dropped from the bucket's held entries (the last one
        // takes its place), so that the outermost buckets, which lose their cells first,
        // are not read through again and again; the order of a bucket does not matter, as
        // ties are settled by cell number.
        template <typename Beyond>
        TurnedEnd outermost(uint32_t b, const std::vector<char>& marks, Beyond beyond) {
            TurnedEnd end{0, 0};
            uint32_t i = start[b];
            uint32_t& stop = held[b];
            while (i < stop) {
                const Entry e = entries[i];
                if (marks[static_cast<std::size_t>(e.cell)] & kGone) {
                    entries[i] = entries[--stop];
                    continue;
                }
                if (end.cell == 0 || beyond(e.w, end.value) || (e.w == end.value && e.cell < end.cell)) end = {e.w, e.cell};
                ++i;
            }
            return end;
        }
    };
    // A cell the next-cell search found, with its difference then and the fields the
    // later questions read.
    struct Candidate {
        int64_t diff;
        int cell;
        int32_t x = 0, y = 0, lines = 0;
        bool before(const Candidate& other) const {
            return diff != other.diff ? diff < other.diff : cell < other.cell;
        }
    };
    // What a next-cell search leaves for the questions after it. It was made for the
    // grown centre g0, the remainder's centre r0 and the grown lines of its time, with the
    // limit widened by `slack` (0 for a strict search), and holds, best first by
    // (d, cell number), the best `wanted` cells (at most kKeptLong, see keptFor) with
    // d < 0 among the remainder cells that were eligible, fitted the cap and lay within
    // the widened limit of g0 (all of them when fewer: the list is not full), and the
    // cells whose eligible mark was false then ("unmarked").
    //
    // Why its answer is the plain rule's. Take the centres g and r of a later question of
    // the same cluster, g at most `slack` from g0, and drift = |g - g0| + |r - r0|. A
    // remainder cell neither kept nor unmarked was eligible then and was left out because
    // (1) it did not fit the cap, and the grown lines have only risen since; or (2) it lay
    // farther than limit + slack from g0, so farther than the limit from g; or (3) its d
    // was at least 0, or, the list being full, came after the list's last (dLast, cLast).
    // Each distance moves by at most the move of its centre, so its d now is at least
    // edge = (full ? dLast : 0) - drift. The kept and unmarked cells are judged with the
    // exact rule of the moment, eligible marks included; if the best of them has d below
    // edge (or, with drift 0, comes no later than (dLast, cLast)), it is the answer; if
    // there is none and edge >= 0, nothing is chosen; otherwise a new search decides. A
    // strict search decides at once: its first kept cell is a candidate that comes no
    // later than the list's last, or there is none and the list is not full.
    static constexpr std::size_t kKept = 16;
    static constexpr std::size_t kKeptLong = 32;
    static constexpr int64_t kManyCells = 8;  // see keptFor
    // A cell the search keeps while it runs, as one number that orders as (d, cell
    // number) do: d times 2^cellBits_ plus the cell number, every cell number being below
    // 2^cellBits_. |d| is at most 2^33 (both distances are within the 32-bit plane) and
    // cellBits_ at most kMostCellBits, so the key never leaves 64 bits.
    using Found = int64_t;
    static constexpr int kMostCellBits = 28;
    Found keyOf(int64_t diff, int cell) const { return diff * (int64_t{1} << cellBits_) + cell; }
    int64_t diffOf(Found key) const { return key >> cellBits_; }  // the floor: cell numbers are positive
    int cellOf(Found key) const { return static_cast<int>(key & ((int64_t{1} << cellBits_) - 1)); }
    struct Kept {
        bool valid = false;
        int32_t grownX = 0, grownY = 0, restX = 0, restY = 0;
        int64_t slack = 0;
        // The kept cells and the unmarked ones that can still matter, best first: an
        // unmarked cell that did not fit the cap or lay beyond the widened limit never
        // will, nor will one whose d came after (dLast or 0) - its d now is at least edge.
        std::vector<Candidate> judged;
        std::size_t from = 0;  // judged[from, end) is the list: the cells before it have joined
        int64_t last = 0;      // dLast when the list is full, else 0
        int lastCell = 0;      // cLast when the list is full, else 0 (cell numbers start at 1)
    };
    // The slack of a search: wider keeps a list good for longer, narrower makes the search
    // prune more. The centre of a small cluster moves far with each cell it takes, so it
    // gets the wider one; a cluster that keeps the long list (see keptFor) goes on to take
    // many cells, so it keeps the wider one for longer.
    int64_t slackFor(int cellCount, int32_t limit, int64_t room) const {
        if (limit <= 0) return 0;
        return cellCount <= (keptFor(room) == kKeptLong ? 16 : 4) ? limit / 2 : limit / 6;
    }

    // Whether every remainder cell has more lines than the room: each has at least the
    // root's least line count. Then nothing is chosen, and no search need show it.
    bool noCellFits(int64_t room) const { return !nodes_.empty() && room < nodes_[0].leastLines; }

    // How many cells a search with slack keeps: kKept, or fewer when the room lets fewer
    // cells join. Every remainder cell has at least the root's least line count, so at
    // most room / least of them can still join the cluster; a longer list would only be
    // worked through by questions whose answers the joins rule out. The length of a list
    // changes only how often a search runs, never an answer.
    //
    // A cluster whose room takes many cells of the remainder's mean size grows until the
    // distance limit stops it, through many questions and failed centre tests: it keeps
    // the longer list of kKeptLong.
    std::size_t keptFor(int64_t room) const {
        if (count_ > 0 && sums_.lines > 0 && room >= kManyCells * (sums_.lines / count_ + 1)) return kKeptLong;
        const int32_t least = nodes_.empty() ? 0 : nodes_[0].leastLines;
        if (least <= 0 || room >= static_cast<int64_t>(kKept) * least) return kKept;
        return static_cast<std::size_t>(std::max<int64_t>(1, room / least));
    }

    // The search behind Kept.
    void search(const Cluster& grown, const Cluster& rest, int64_t room, int32_t limit, int64_t slack,
                std::size_t wanted) {
        const int64_t gx = grown.x, gy = grown.y, rx = rest.x, ry = rest.y;
        const int64_t reach = static_cast<int64_t>(limit) + slack;
        for (const uint32_t leaf : boxStaleLeaves_) {
            boxStale_[leaf] = 0;
            tighten(leaf);
        }
        boxStaleLeaves_.clear();
        // The side of a box on which the difference is least: the one towards the grown
        // centre (see leastDifference).
        const bool lowX = gx <= rx;
        const bool lowY = gy <= ry;
        kept_.valid = true;
        ++generation_;
        kept_.grownX = grown.x;
        kept_.grownY = grown.y;
        kept_.restX = rest.x;
        kept_.restY = rest.y;
        kept_.slack = slack;
        std::size_t found = 0;
        // best[0, found), after a sentinel below every key, which ends the shifting of
        // an insertion without a test of the index.
        Found* const best = found_.data() + 1;
        // The least difference a cell under the node can have, or a positive value when no
        // cell under it can be kept. A node without cells has an empty box, every min
        // above every max, whose distance from any point is beyond every limit.
        const auto bound = [&](const Node& n) -> int64_t {
            // Every cell under the node has at least its least line count.
            if (n.leastLines > room) return 1;
            // No cell under the node lies nearer the grown centre than its box.
            const int64_t dx = std::max<int64_t>(0, n.minX - gx) + std::max<int64_t>(0, gx - n.maxX);
            const int64_t dy = std::max<int64_t>(0, n.minY - gy) + std::max<int64_t>(0, gy - n.maxY);
            if (dx + dy > reach) return 1;
            const int64_t ax = lowX ? n.minX : n.maxX;
            const int64_t ay = lowY ? n.minY : n.maxY;
            return (std::abs(ax - gx) - std::abs(ax - rx)) + (std::abs(ay - gy) - std::abs(ay - ry));
        };
        // Only a negative difference is kept; once the list is full, only one that beats
        // its last or ties it with a lower cell number.
        bool full = false;
        Found last = 0;  // the list's last once it is full
        const auto worthOpening = [&](int64_t b, uint32_t node) {
            if (!full) return b < 0;
            // b is at most 2^33 in size and a lowest cell number below 2^31.
            return b * (int64_t{1} << cellBits_) + nodes_[node].lowestCell < last;
        };
        std::size_t open = 0;
        if (!nodes_.empty()) {
            const uint32_t start = startBelow(gx, gy, reach);
            open_[open++] = {bound(nodes_[start]), start};
        }
        while (open > 0) {
            const Waiting w = open_[--open];
            if (!worthOpening(w.key, w.node)) continue;
            uint32_t at = w.node;
            const auto boundOf = [&](uint32_t n) { return bound(nodes_[n]); };
            if (!descend(at, open, boundOf, worthOpening)) continue;
            const Node& node = nodes_[at];
            const uint32_t first = leafFirst(node);
            for (uint32_t i = first; i < first + node.live; ++i) {
                const Slot& slot = slots_[i];
                if (slot.lines > room) continue;
                const int64_t t = std::abs(slot.x - gx) + std::abs(slot.y - gy);
                if (t > reach) continue;
                const int64_t diff = t - (std::abs(slot.x - rx) + std::abs(slot.y - ry));
                if (diff >= 0) continue;
                const Found c = keyOf(diff, slot.cell);
                if (full && c >= last) continue;
                if (marks_[static_cast<std::size_t>(slot.cell)] & kRejected) continue;
                std::size_t at = found;
                if (full) {
                    --at;  // the last one drops out
                } else {
                    ++found;
                }
                Found* p = best + at;
                for (; c < p[-1]; --p) *p = p[-1];
                *p = c;
                full = found == wanted;
                if (full) last = best[found - 1];
            }
        }
        kept_.last = full ? diffOf(last) : 0;
        kept_.lastCell = full ? cellOf(last) : 0;
        std::vector<Candidate>& judged = kept_.judged;
        kept_.from = 0;
        judged.clear();  // written in place, not filled with zeros first
        for (std::size_t i = 0; i < found; ++i) {
            const int g = cellOf(best[i]);
            const RasterCell& cell = cells_[g];
            judged.push_back({diffOf(best[i]), g, cell.x, cell.y, cell.lines});
        }
        // The unmarked cells that can still matter, in their order, merged into the list:
        // none of them is among the kept cells, which were all eligible.
        for (const int g : rejectedList_) {
            const RasterCell& cell = cells_[g];
            if ((marks_[static_cast<std::size_t>(g)] & kGone) || cell.lines > room) continue;
            const int64_t t = rectilinearDistance(cell.x, cell.y, grown.x, grown.y);
            if (t > reach) continue;
            const int64_t diff = t - rectilinearDistance(cell.x, cell.y, rest.x, rest.y);
            if (diff > kept_.last) continue;
            judged.push_back({diff, g, cell.x, cell.y, cell.lines});
        }
        if (judged.size() > found) {
            const auto before = [](const Candidate& a, const Candidate& b) { return a.before(b); };
            const auto middle = judged.begin() + static_cast<std::ptrdiff_t>(found);
            std::sort(middle, judged.end(), before);
            merged_.resize(judged.size());
            std::merge(judged.begin(), middle, middle, judged.end(), merged_.begin(), before);
            judged.swap(merged_);
        }
    }

    // The answer from Kept for the centres of the moment, as its comment says; false when
    // the list does not decide it. The cells are judged best first by their d then, and a
    // cell's d now is at least that less the drift, so the judging stops at the first
    // cell that cannot beat the best so far, or, with none yet, the edge.
    bool decide(const Cluster& grown, const Cluster& rest, int64_t room, int32_t limit, int64_t drift,
                int& answer) {
        const int64_t edge = kept_.last - drift;
        decidedAt_ = generation_;
        int64_t bestDiff = 0;
        int bestCell = 0;
        // The judging stops at a cell whose difference then is above this: the edge, then
        // the best so far, each with the drift added back.
        int64_t stop = kept_.last;
        for (auto it = kept_.judged.begin() + static_cast<std::ptrdiff_t>(kept_.from); it != kept_.judged.end(); ++it) {
            const Candidate& c = *it;
            if (c.diff > stop) break;
            if (marks_[static_cast<std::size_t>(c.cell)]) continue;  // gone or not eligible
            if (c.lines > room) continue;
            const int64_t t = rectilinearDistance(c.x, c.y, grown.x, grown.y);
            if (t > limit) continue;
            const int64_t diff = t - rectilinearDistance(c.x, c.y, rest.x, rest.y);
            if (diff >= 0) continue;
            if (bestCell == 0 || diff < bestDiff || (diff == bestDiff && c.cell < bestCell)) {
                bestDiff = diff;
                bestCell = c.cell;
                stop = diff + drift;
            }
        }
        candidateKept_ = bestCell != 0;
        if (bestCell != 0) {
            if (bestDiff < edge || (drift == 0 && kept_.lastCell != 0 && bestDiff == edge && bestCell <= kept_.lastCell)) {
                answer = bestCell;
                return true;
            }
            return false;
        }
        if (edge >= 0) {  // the list held every cell that could be chosen: there is none
            answer = 0;
            return true;
        }
        return false;
    }

    // The same question again, after the cell chosen last failed the centre test: nothing
    // else has changed since (no search ran and no cell left the remainder), so neither
    // the centres, the grown lines, the drift nor the kept list have. The answer of the
    // loop above is the best, by the differences of now, of the unmarked candidates
    // among the kept cells whose difference then less the drift is at most the edge (the
    // others cannot be chosen, nor beat one that can). Those are ranked once by their
    // differences of now, and each repeat takes the first one still unmarked: marks only
    // become false while nothing else changes.
    [[gnu::noinline]] bool decideAgain(const Cluster& grown, const Cluster& rest, int64_t room, int32_t limit,
                                       int64_t drift, int& answer) {
        const int64_t edge = kept_.last - drift;
        if (rankedAt_ != generation_) {
            rankedAt_ = generation_;
            rankedEdge_ = edge;
            rankedStill_ = drift == 0;
            ranked_.clear();
            rankedNext_ = 0;
            for (auto it = kept_.judged.begin() + static_cast<std::ptrdiff_t>(kept_.from); it != kept_.judged.end(); ++it) {
                const Candidate& c = *it;
                if (c.diff > kept_.last) break;  // its difference now is above the edge
                if (marks_[static_cast<std::size_t>(c.cell)]) continue;
                if (c.lines > room) continue;
                const int64_t t = rectilinearDistance(c.x, c.y, grown.x, grown.y);
                if (t > limit) continue;
                const int64_t diff = t - rectilinearDistance(c.x, c.y, rest.x, rest.y);
                if (diff >= 0) continue;
                // Put in its place by its key, which orders as (d, cell number) do: the
                // list is short and mostly in order already.
                const Found n = keyOf(diff, c.cell);
                ranked_.push_back(n);
                std::size_t at = ranked_.size() - 1;
                for (; at > 0 && n < ranked_[at - 1]; --at) ranked_[at] = ranked_[at - 1];
                ranked_[at] = n;
            }
        }
        return rankedAnswer(answer);
    }

    // The answer from ranked_, made in this generation, as decideAgain says; false when
    // it does not decide.
    bool rankedAnswer(int& answer) {
        while (rankedNext_ < ranked_.size() && marks_[static_cast<std::size_t>(cellOf(ranked_[rankedNext_]))]) ++rankedNext_;
        candidateKept_ = rankedNext_ < ranked_.size();
        const int64_t edge = rankedEdge_;
        if (candidateKept_) {
            const Candidate best{diffOf(ranked_[rankedNext_]), cellOf(ranked_[rankedNext_])};
            if (best.diff < edge || (rankedStill_ && kept_.lastCell != 0 && best.diff == edge && best.cell <= kept_.lastCell)) {
                answer = best.cell;
                return true;
            }
            return false;
        }
        if (edge >= 0) {
            answer = 0;
            return true;
        }
        return false;
    }

    // A leaf holds at most this many cells: fewer makes more nodes to bound, more makes
    // more cells to look at in every leaf that cannot be ruled out. The two do not cost
    // alike in time: each step down the tree waits on the loads and comparisons of the
    // step before, while a leaf's cells are independent of each other and overlap in the
    // processor. So the leaves are larger than the fewest instructions would have them
    // (about 32 cells): a few more instructions, in less time.
    static constexpr uint32_t kLeafCells = 48;

    // `grown + lines > fillCap`, in double, is false exactly for the whole numbers
    // lines <= floor(fillCap) - grown. Their sum is a whole number, exact in double, so it
    // exceeds the cap exactly when it exceeds the cap's floor; a cap that no sum of two
    // 32-bit numbers can reach, or NaN, excludes nothing, and one below every such sum
    // excludes everything.
    void setCap(double fillCap) {
        constexpr double kBeyond = 1e18;  // far beyond any sum of two 32-bit numbers
        if (std::isnan(fillCap) || fillCap >= kBeyond) {
            capAll_ = true;
        } else if (fillCap <= -kBeyond) {
            capNone_ = true;
        } else {
            capFloor_ = static_cast<int64_t>(std::floor(fillCap));
        }
    }
    // The most lines a cell may bring to a grown cluster of `grown` lines.
    int64_t lineRoom(int32_t grown) const {
        if (capAll_) return std::numeric_limits<int64_t>::max();
        if (capNone_) return std::numeric_limits<int64_t>::min();
        return capFloor_ - grown;
    }

    // The tree over every cell. The cells are put in the order of a curve that goes
    // through the plane quarter by quarter, each quarter's quarters in turn (the key is
    // the bits of the two coordinates' offsets, shifted to kAxisBits bits each,
    // interleaved), so that each node is a range of that order: a node parts its range
    // where the highest bit in which its first and last keys differ turns from 0 to 1,
    // which halves its square along one axis, or at the middle when the keys are all
    // equal. The searches need of a node only bounds that hold for its cells, which are
    // worked out from them, so the shape of the parting does not change any answer; the
    // parting value startBelow reads is set only where the two sides' boxes leave a gap
    // or touch along an axis. One sort of one key, and no partitions, build it.
    void buildTree() {
        const uint32_t n = static_cast<uint32_t>(cells_.size());
        int32_t minX = std::numeric_limits<int32_t>::max(), minY = minX;
        int32_t maxX = std::numeric_limits<int32_t>::min(), maxY = maxX;
        for (const RasterCell& cell : cells_) {
            sums_.add(cell);  // the remainder's sums, which start with every cell
            minX = std::min(minX, cell.x);
            maxX = std::max(maxX, cell.x);
            minY = std::min(minY, cell.y);
            maxY = std::max(maxY, cell.y);
        }
        box_ = {minX, maxX, minY, maxY};
        const auto spanX = static_cast<uint32_t>(static_cast<int64_t>(maxX) - minX);
        const auto spanY = static_cast<uint32_t>(static_cast<int64_t>(maxY) - minY);
        const int shift = std::max(0, static_cast<int>(std::bit_width(std::max(spanX, spanY))) - kAxisBits);
        // The curve's key above, the cell number below.
        std::unique_ptr<uint64_t[]> orderHeld = std::make_unique_for_overwrite<uint64_t[]>(n);
        std::unique_ptr<uint64_t[]> spareHeld = std::make_unique_for_overwrite<uint64_t[]>(n);
        uint64_t* order = orderHeld.get();
        uint64_t* spare = spareHeld.get();
        // A radix sort on the key, 11 bits at a time, whose two counts are taken as the
        // keys are made.
        constexpr int kBits = 11;
        constexpr uint64_t kMask = (uint64_t{1} << kBits) - 1;
        static_assert(kBits == kAxisBits, "the two digits are the key's two halves");
        std::vector<uint32_t> starts(2 * (static_cast<std::size_t>(kMask) + 2), 0);
        uint32_t* const low = starts.data();
        uint32_t* const high = low + kMask + 2;
        for (uint32_t i = 0; i < n; ++i) {
            const RasterCell& cell = cells_[static_cast<int>(i) + 1];
            const auto qx = static_cast<uint32_t>(static_cast<uint32_t>(static_cast<int64_t>(cell.x) - minX) >> shift);
            const auto qy = static_cast<uint32_t>(static_cast<uint32_t>(static_cast<int64_t>(cell.y) - minY) >> shift);
            const uint64_t key = spread(qx) | spread(qy) << 1;
            order[i] = key << 32 | (i + 1);
            ++low[(key & kMask) + 1];
            ++high[(key >> kBits) + 1];
        }
        for (uint32_t* start : {low, high}) {
            for (std::size_t b = 1; b <= kMask + 1; ++b) start[b] += start[b - 1];
        }
        for (uint32_t i = 0; i < n; ++i) spare[low[(order[i] >> 32) & kMask]++] = order[i];
        for (uint32_t i = 0; i < n; ++i) order[high[(spare[i] >> (32 + kBits)) & kMask]++] = spare[i];
        // A tree of leaves of at most kLeafCells cells has at most 2 n - 1 nodes.
        const std::size_t most = 2 * static_cast<std::size_t>(std::max(n, 1u));
        nodes_.reserve(most);
        parent_.reserve(most);
        splits_.reserve(most);
        nodes_.emplace_back();
        parent_.push_back(-1);
        splits_.emplace_back();
        buildNode(0, 0, n, order);
    }

    // The cells by u and by v, for the seed search. The ranges are taken from the cells'
    // box, which holds every u and v between its corners' sums and differences.
    void buildTurned() {
        const std::size_t n = static_cast<std::size_t>(cells_.size());
        Turned& byU = turnedAxes_[0];
        Turned& byV = turnedAxes_[1];
        byU.prepare(n, static_cast<int64_t>(box_.minX) + box_.minY, static_cast<int64_t>(box_.maxX) + box_.maxY);
        byV.prepare(n, static_cast<int64_t>(box_.minX) - box_.maxY, static_cast<int64_t>(box_.maxX) - box_.minY);
        for (int g = 1; g <= static_cast<int>(n); ++g) {
            const RasterCell& cell = cells_[g];
            byU.count(g, static_cast<int64_t>(cell.x) + cell.y);
            byV.count(g, static_cast<int64_t>(cell.x) - cell.y);
        }
        byU.place(cells_, 1);
        byV.place(cells_, -1);
    }

    // The bits of each coordinate's offset the curve reads: 2048 squares a side are far
    // finer than a tree of a few thousand cells needs, and the keys sort in two passes.
    static constexpr int kAxisBits = 11;
    // The bits of an offset (below 2^kAxisBits) spread to the even places, from a table of
    // every offset spread.
    static constexpr std::array<uint32_t, std::size_t{1} << kAxisBits> kSpread = [] {
        std::array<uint32_t, std::size_t{1} << kAxisBits> table{};
        for (uint32_t v = 0; v < table.size(); ++v) {
            uint32_t s = 0;
            for (int bit = 0; bit < kAxisBits; ++bit) s |= (v >> bit & 1u) << (2 * bit);
            table[v] = s;
        }
        return table;
    }();
    static uint32_t spread(uint32_t v) { return kSpread[v]; }

    void buildNode(uint32_t index, uint32_t first, uint32_t last, const uint64_t* order) {
        Node node;
        node.live = last - first;  // a leaf's count; an inner node's, 2, is set below
        if (last - first <= kLeafCells) {
            node.child = static_cast<int32_t>(~first);
            clearBounds(node);
            // The slots first, then their bounds in two passes: the ten bounds at once
            // would not stay in registers.
            Slot* const slots = slots_.get();
            uint32_t* const place = place_.get();
            uint32_t* const leafOf = leafOf_.get();
            const RasterCell* const table = cells_.raw().data();  // cell g at g - 1
            for (uint32_t i = first; i < last; ++i) {
                const int g = static_cast<int>(order[i] & 0xffffffffu);
                const RasterCell& cell = table[g - 1];
                slots[i] = {cell.x, cell.y, cell.lines, g};
                place[g] = i;
                leafOf[g] = index;
            }
            Node box = node;
            for (uint32_t i = first; i < last; ++i) {
                const Slot& slot = slots[i];
                widen(box, slot.x, slot.x, slot.y, slot.y, slot.lines, slot.cell);
            }
            node = box;
        } else {
            const uint64_t differ = (order[first] ^ order[last - 1]) >> 32;
            uint32_t middle = first + (last - first) / 2;
            if (differ != 0) {
                // The first key with the highest differing bit set; the keys are sorted.
                const uint64_t bit = uint64_t{1} << (std::bit_width(differ) - 1 + 32);
                middle = static_cast<uint32_t>(
                    std::partition_point(order + first, order + last,
                                         [bit](uint64_t item) { return (item & bit) == 0; }) -
                    order);
            }
            const uint32_t l = static_cast<uint32_t>(nodes_.size());
            node.child = static_cast<int32_t>(l);
            node.live = 2;  // both sides hold cells
            for (int side = 0; side < 2; ++side) {
                nodes_.emplace_back();
                parent_.push_back(static_cast<int32_t>(index));
                splits_.emplace_back();
            }
            buildNode(l, first, middle, order);
            buildNode(l + 1, middle, last, order);
            const Node& a = nodes_[l];
            const Node& b = nodes_[l + 1];
            node.minX = a.minX;
            node.maxX = a.maxX;
            node.minY = a.minY;
            node.maxY = a.maxY;
            node.leastLines = a.leastLines;
            node.lowestCell = a.lowestCell;
            widen(node, b.minX, b.maxX, b.minY, b.maxY, b.leastLines, b.lowestCell);
            if (a.maxX <= b.minX) {
                splits_[index] = {a.maxX, Split::kAlongX};
            } else if (a.maxY <= b.minY) {
                splits_[index] = {a.maxY, Split::kAlongY};
            }
        }
        nodes_[index] = node;
    }

    // Widens a node's box, least lines and lowest cell to take in the ones given.
    static void widen(Node& n, int32_t minX, int32_t maxX, int32_t minY, int32_t maxY, int32_t lines, int cell) {
        n.minX = std::min(n.minX, minX);
        n.maxX = std::max(n.maxX, maxX);
        n.minY = std::min(n.minY, minY);
        n.maxY = std::max(n.maxY, maxY);
        n.leastLines = std::min(n.leastLines, lines);
        n.lowestCell = std::min(n.lowestCell, cell);
    }
    // A node's bounds with no cell under it: every min above every max, which widening
    // leaves as they were.
    static void clearBounds(Node& n) {
        n.minX = n.minY = std::numeric_limits<int32_t>::max();
        n.maxX = n.maxY = std::numeric_limits<int32_t>::min();
        n.leastLines = std::numeric_limits<int32_t>::max();
        n.lowestCell = std::numeric_limits<int>::max();
    }
    static bool sameBounds(const Node& a, const Node& b) {
        return a.minX == b.minX && a.maxX == b.maxX && a.minY == b.minY && a.maxY == b.maxY &&
               a.leastLines == b.leastLines && a.lowestCell == b.lowestCell;
    }
    // Whether a cell of the leaf holds its box or least line count; only then can its
    // leaving change them. The lowest cell number is brought up to date with them but is
    // not a reason for an update of its own: a lower bound of the cells left either way,
    // it only decides ties with the kept list's last, and the updates it alone would cause
    // cost more than the ties it prunes.
    static bool onBounds(const Node& n, const Slot& slot) {
        return slot.x == n.minX || slot.x == n.maxX || slot.y == n.minY || slot.y == n.maxY ||
               slot.lines == n.leastLines;
    }
    // Bounds of the cells that are left prune far better than those of every cell ever
    // placed: the low cell numbers leave first, so the lowest number under a node would
    // otherwise keep every tie open. Any bounds of a superset stay valid, so they are
    // brought up to date when it pays, once before the next-cell search that reads them,
    // for the leaves that lost a cell holding their box or least lines since (and with
    // them the lowest cell).
    // Most questions are answered from a kept list without a search, so several cells
    // leaving a leaf cost one update.
    //
    // Cells have left the leaf: its box, least lines and lowest cell become those of the
    // cells it still holds, and each ancestor's the union of its children's (an empty
    // child's take nothing away), up to the first node they leave as it was. A node
    // without cells gets the empty box, which the next-cell search never opens.
    void tighten(uint32_t leaf) {
        {
            Node& n = nodes_[leaf];
            Node fresh = n;
            clearBounds(fresh);
            const uint32_t first = leafFirst(n);
            for (uint32_t i = first; i < first + n.live; ++i) {
                const Slot& slot = slots_[i];
                widen(fresh, slot.x, slot.x, slot.y, slot.y, slot.lines, slot.cell);
            }
            if (sameBounds(fresh, n)) return;
            n = fresh;
        }
        for (int32_t at = parent_[leaf]; at >= 0; at = parent_[static_cast<std::size_t>(at)]) {
            Node& n = nodes_[static_cast<std::size_t>(at)];
            const Node& l = nodes_[static_cast<std::size_t>(n.child)];
            const Node& r = nodes_[static_cast<std::size_t>(n.child) + 1];
            Node fresh = l;
            widen(fresh, r.minX, r.maxX, r.minY, r.maxY, r.leastLines, r.lowestCell);
            if (sameBounds(fresh, n)) return;
            fresh.live = n.live;
            fresh.child = n.child;
            n = fresh;
        }
    }

    // The node under which every cell within the limit of the point lies: the descent
    // goes to a child as long as the limit's diamond around the point lies wholly on its
    // side of the split, beyond the split value, so that no cell of the other side is
    // within the limit. The next-cell search starts there instead of at the root.
    uint32_t startBelow(int64_t x, int64_t y, int64_t limit) const {
        uint32_t at = 0;
        while (nodes_[at].child >= 0) {
            const Split& split = splits_[at];
            if (split.axis == Split::kNone) break;
            const int64_t c = split.axis == Split::kAlongX ? x : y;
            if (c + limit < split.value) {
                at = static_cast<uint32_t>(nodes_[at].child);
            } else if (c - limit > split.value) {
                at = static_cast<uint32_t>(nodes_[at].child) + 1;
            } else {
                break;
            }
        }
        return at;
    }

    // The least difference t - r over a box, t and r the distances to the two centres:
    // the difference is a sum of one term in x and one in y, and each term is monotone
    // along its axis (constant outside the two centres' coordinates, linear between them,
    // rising towards the remainder's centre), so each is least at the end of the box's
    // side that lies towards the grown centre. The next-cell search works it out inline.


    const CellTable& cells_;
    std::vector<Node> nodes_;            // nodes_[0] is the root
    std::vector<int32_t> parent_;        // by node, -1 for the root
    std::array<Turned, 2> turnedAxes_;  // by u, by v
    struct {
        int32_t minX, maxX, minY, maxY;
    } box_{};  // of every cell
    std::vector<Split> splits_;          // by node
    std::unique_ptr<Slot[]> slots_;      // the cells, grouped by leaf
    std::unique_ptr<uint32_t[]> place_;  // by cell number: its index in slots_
    std::unique_ptr<uint32_t[]> leafOf_; // by cell number: its leaf
    // The nodes waiting to be opened, the next one last. A descent opens one node and
    // keeps at most two of its children, so it never holds more than one node per level
    // plus one. A path down the tree parts at most 2 kAxisBits times at a bit of the keys
    // and then halves at most kMostCellBits times, so the tree has fewer than 63 levels.
    std::array<Waiting, 64> open_{};
    Kept kept_;
    bool candidateKept_ = false;  // the last decide found a candidate among the kept cells
    // The search's best so far, best first, after the sentinel: no key is that low (|d|
    // is at most 2^33 and cellBits_ at most kMostCellBits).
    std::array<Found, kKeptLong + 1> found_{std::numeric_limits<Found>::min()};
    bool capAll_ = false, capNone_ = false;  // a cap every sum passes, one none passes
    int64_t capFloor_ = 0;               // otherwise the cap's floor
    std::vector<char> boxStale_;         // by node: a leaf whose box may have shrunk since the last next-cell search
    std::vector<uint32_t> boxStaleLeaves_;
    // By cell number: kRejected while the eligible mark is false, kGone once the cell has
    // left the remainder.
    static constexpr char kRejected = 1, kGone = 2;
    std::vector<char> marks_;
    std::vector<int> rejectedList_;
    // Bumped by every search and every cell leaving the remainder: the questions of one
    // generation differ only in the eligible marks that have turned false.
    uint64_t generation_ = 1;
    uint64_t decidedAt_ = 0;  // the generation of the last decide
    uint64_t rankedAt_ = 0;   // the generation ranked_ was made for
    std::vector<Found> ranked_;  // by key (see Found)
    std::vector<Candidate> merged_;  // spare room for the kept list's merge
    std::size_t rankedNext_ = 0;
    int64_t rankedEdge_ = 0;     // the edge ranked_ was made for
    bool rankedStill_ = false;   // whether neither centre had moved since the search then
    LineSums sums_;
    int count_ = 0;
    int cellBits_ = 0;  // every cell number is below 2^cellBits_
};
// The limits of the split loop.
struct SplitLimits {
    double fillCap = 0;
    int32_t distance = 0;  // the effective distance limit
};

// Steps 6 and 7: the seed moves to a new cluster U at the end of the table, and the
// remainder is recomputed without it. Returns U. `status` holds the one status line,
// kept from cluster to cluster so that showing it allocates nothing: the line's text
// is short enough to stay inside its string.
int32_t seedCluster(WirecenterRun& run, Remainder& remainder, FormedClusters& formed, int seed,
                    std::vector<std::string>& status) {
    CellTable& cells = run.cells;
    ClusterTable& clusters = run.clusters;
    clusters.push_back(Cluster{});
    const int32_t u = clusters.size();
    formed.groups.emplace_back();
    formed.join(u, cells[seed], seed);
    Cluster& grown = clusters[u];
    cells[seed].cluster = u;
    grown.x = cells[seed].x;
    grown.y = cells[seed].y;
    grown.lines = cells[seed].lines;
    grown.cellCount = 1;
    remainder.removeSeed(seed);
    remainder.store(clusters[1]);
    status[0] = textLine("Clusters: ", u);
    run.view.showStatus(status);
    return u;
}

// Step 8: cluster U, holding only its seed, grows until no cell is chosen.
void growCluster(WirecenterRun& run, Remainder& remainder, FormedClusters& formed, int32_t u,
                 const SplitLimits& limits) {
    CellTable& cells = run.cells;
    ClusterTable& clusters = run.clusters;
    Cluster& grown = clusters[u];
    MergeGroup& group = formed.groups[static_cast<std::size_t>(u)];
    LineSums& grownSums = group.sums;
    RotatedBounds& grownBounds = group.bounds;

    while (true) {
        const int chosen = remainder.choose(grown, clusters[1], limits.distance);
        if (chosen == 0) break;

        LineSums trialSums = grownSums;
        trialSums.add(cells[chosen]);
        const Centre trial = lineWeightedCentre(trialSums);
        // The chosen cell itself is not part of the centre test.
        if (grownBounds.farthestFrom(trial.x, trial.y) > limits.distance) {
            remainder.reject(chosen);
            continue;
        }

        cells[chosen].cluster = u;
        grown.x = trial.x;
        grown.y = trial.y;
        grown.lines = checkedInt32(trialSums.lines);
        grown.cellCount = static_cast<int16_t>(grown.cellCount + 1);
        grownSums = trialSums;
        grownBounds.add(cells[chosen]);
        formed.chain(group, chosen);
        remainder.acceptChosen(chosen);
        remainder.store(clusters[1]);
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
    Remainder remainder(cells, limits.fillCap);
    FormedClusters formed(cells.size());
    remainder.store(clusters[1]);

    std::vector<std::string> status(1);
    while (true) {
        int32_t farthest = 0;
        const int seed = remainder.farthestFrom(clusters[1].x, clusters[1].y, farthest);
        if (remainder.count() == 1) break;
        if (farthest <= limits.distance && limits.fillCap >= clusters[1].lines) break;
        if (seed == 0) break;  // only cells on one spot left: nothing can be split off
        const int32_t u = seedCluster(run, remainder, formed, seed, status);
        growCluster(run, remainder, formed, u, limits);
    }

    for (int g = 1; g <= cells.size(); ++g) {
        if (cells[g].cluster == 1) formed.join(1, cells[g], g);
    }
    mergeSmallClusters(run, formed);
    compactClusters(cells, clusters);
}

}  // namespace wc
