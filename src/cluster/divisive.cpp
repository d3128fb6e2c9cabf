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
// - A tree over the remainder's cells with exact bounds (see Remainder). The seed and the
//   next cell are found by a branch-and-bound descent that opens only the subtrees whose
//   bounds leave room for a cell as good as the best found so far, instead of a scan of
//   every remainder cell for every question. A cell that fails the centre test changes
//   nothing the search depends on but its own mark, so after one the next search keeps
//   the best few candidates and the following failures take them in turn. The next-cell
//   search starts at the deepest node whose split leaves every cell within the limit of
//   the grown centre on its side.
// - A diameter prefilter in the merge step: every point lies at least half the union's
//   diameter from one of its members, so a union more than twice the limit across fails
//   the distance test without the test being run.
//
// Invariants, while clusters are split off:
// 1. A node's live count is the number of remainder cells under it; a leaf holds those
//    cells in the front of its range. The remainder's sums are those of exactly its cells.
// 2. A node with live cells has the box, rotated extremes, least line count and lowest
//    cell number of exactly the remainder cells under it; one without is never opened.
// 3. grownSums and grownBounds are the sums and the rotated extremes of cluster U's cells;
//    cluster U's centre is lineWeightedCentre(grownSums).
// 4. A cell's eligible mark is false exactly when rejected_ is set for it, and then it is
//    in rejectedList_.
//
// Why the result is the plain rule's. The plain scan chooses, among the eligible cells of
// the remainder that fit the fill cap and lie within the limit of cluster U's centre, the
// first in cell order with the smallest d = t - r, provided d < 0; the seed is the first
// remainder cell in cell order strictly farthest from the remainder's centre. By
// invariants 1 and 2 a node's bounds hold for every remainder cell under it: no cell is
// nearer a point than the node's box allows, none farther than its rotated extremes allow,
// none has a smaller d than the box's least (d is a sum of a term in x and one in y, each
// monotone), fewer lines than the least or a lower number than the lowest. A subtree is
// passed over only when its bound shows that no cell in it is a candidate, or that every
// candidate in it is strictly worse than the best found so far or ties it with a higher
// cell number. So every cell that could be the plain rule's answer is looked at with its
// exact distances, in whatever order, and among equals the lower cell number is kept: the
// answer is the same. The seed, the centre test, the recomputed remainder and the merge
// step use exact sums and exact extremes (invariants 1 and 3), so they give the plain
// rule's numbers; the merge step's prefilter skips only pairs whose test would fail.
#include "cluster/divisive.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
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

void mergeSmallClusters(WirecenterRun& run) {
    CellTable& cells = run.cells;
    ClusterTable& clusters = run.clusters;
    const int32_t u = clusters.size();
    const int32_t limit = run.effectiveDistanceLimit;

    std::vector<MergeGroup> groups(static_cast<std::size_t>(u) + 1);
    std::vector<int> nextMember(static_cast<std::size_t>(cells.size()) + 1, 0);
    for (int g = 1; g <= cells.size(); ++g) {
        MergeGroup& group = groups[static_cast<std::size_t>(cells[g].cluster)];
        if (group.first == 0) {
            group.first = g;
        } else {
            nextMember[static_cast<std::size_t>(group.last)] = g;
        }
        group.last = g;
        group.sums.add(cells[g]);
        group.bounds.add(cells[g]);
    }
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
// sums, held in the leaves of a tree that halves the cells' extent again and again, and
// the two searches that run over it: the farthest cell from the remainder's centre (the
// next seed) and the next cell for the growing cluster.
//
// Both searches are branch and bound with exact bounds. A node keeps the box and the
// rotated extremes of the remainder cells under it, the least line count and the lowest
// cell number among them, and how many there are; when a cell leaves, its leaf and the
// ancestors whose bounds it held are brought up to the cells that are left. From it follow the largest distance from a point to a
// cell under the node (for the seed), and the least distance to the grown centre and the
// least difference d = t - r (for the next cell). A descent opens the more promising child
// first and passes over a subtree whose bound shows that no cell in it can beat the best
// found so far, or tie it with a lower cell number; ties go to the lower cell number, as
// in a scan in cell order.
class Remainder {
public:
    explicit Remainder(const CellTable& cells) : cells_(cells) {
        const int n = cells.size();
        rejected_.assign(static_cast<std::size_t>(n) + 1, 0);
        place_.assign(static_cast<std::size_t>(n) + 1, 0);
        leafOf_.assign(static_cast<std::size_t>(n) + 1, 0);
        slots_.assign(static_cast<std::size_t>(n), Slot{});
        placed_.reserve(static_cast<std::size_t>(n));
        for (int g = 1; g <= n; ++g) {
            sums_.add(cells[g]);
            placed_.push_back({cells[g].x, cells[g].y, g});
        }
        count_ = n;
        nodes_.reserve(2 * (static_cast<std::size_t>(n) / kLeafCells + 1));
        turned_.reserve(nodes_.capacity());
        splits_.reserve(nodes_.capacity());
        if (n > 0) build(0, static_cast<uint32_t>(n), -1);
        turnedStale_.assign(nodes_.size(), 0);
        placed_ = std::vector<Placed>();  // its buffer too: only the build needs it
    }

    int count() const { return count_; }

    // The first cell (in cell order) strictly farthest from the point, and its distance
    // (0 and 0 when no cell lies away from it).
    int farthestFrom(int32_t x, int32_t y, int32_t& distance) {
        tightenTurned();
        int64_t best = 0;
        int seed = 0;
        // A node can hold a farther cell, or an equally far one with a lower number.
        const auto worthOpening = [&](int64_t bound, uint32_t node) {
            return bound > best || (bound == best && best > 0 && nodes_[node].lowestCell < seed);
        };
        open_.clear();
        if (!nodes_.empty() && nodes_[0].live > 0) open_.push_back({largestDistance(0, x, y), 0});
        while (!open_.empty()) {
            const Waiting w = open_.back();
            open_.pop_back();
            if (!worthOpening(w.key, w.node)) continue;
            const Node& node = nodes_[w.node];
            if (node.left < 0) {
                for (uint32_t i = node.first; i < node.first + node.live; ++i) {
                    const Slot& slot = slots_[i];
                    const int g = slot.cell;
                    const int64_t d = rectilinearDistance(slot.x, slot.y, x, y);
                    if (d > best || (d == best && g < seed)) {
                        best = d;
                        seed = g;
                    }
                }
                continue;
            }
            const Node& left = nodes_[static_cast<std::size_t>(node.left)];
            const Node& right = nodes_[static_cast<std::size_t>(node.right)];
            Waiting a{left.live > 0 ? largestDistance(node.left, x, y) : -1, static_cast<uint32_t>(node.left)};
            Waiting b{right.live > 0 ? largestDistance(node.right, x, y) : -1, static_cast<uint32_t>(node.right)};
            if (a.key > b.key) std::swap(a, b);  // the more promising one is opened first
            if (worthOpening(a.key, a.node)) open_.push_back(a);
            if (worthOpening(b.key, b.node)) open_.push_back(b);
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
    // A cell that fails the centre test changes nothing but its own eligible mark, so the
    // next question has the same answer list without it: a search keeps its candidates in
    // order, and as long as the two centres and the grown lines are those it was made for,
    // the next question takes the next of them.
    int choose(const Cluster& grown, const Cluster& rest, double fillCap, int32_t limit) {
        const Asked asked{grown.x, grown.y, grown.lines, rest.x, rest.y};
        // The first search for a question looks for the best alone, which prunes most;
        // one that follows a failed centre test keeps the best few.
        wanted_ = 1;
        if (runnersUpFor_ && *runnersUpFor_ == asked) {
            if (nextRunnerUp_ < found_) return runnersUp_[nextRunnerUp_].cell;
            if (runnersUpAll_) return 0;  // the list held every candidate there was
            wanted_ = kRunnersUp;
        }
        const int64_t room = lineRoom(grown.lines, fillCap);
        found_ = 0;
        // The least difference a cell under the node can have, or a positive value when no
        // cell under it can be a candidate.
        const auto bound = [&](const Node& node) -> int64_t {
            if (node.live == 0) return 1;
            // Every cell under the node has at least its least line count.
            if (node.leastLines > room) return 1;
            if (leastDistance(node, grown.x, grown.y) > limit) return 1;
            return leastDifference(node, grown, rest);
        };
        // Only a negative difference is chosen; once the list is full, only one that beats
        // its last or ties it with a lower cell number.
        bool full = false;
        Candidate last{0, 0};  // the list's last once it is full
        const auto worthOpening = [&](int64_t b, uint32_t node) {
            if (!full) return b < 0;
            return b < last.diff || (b == last.diff && nodes_[node].lowestCell < last.cell);
        };
        open_.clear();
        if (!nodes_.empty()) {
            const uint32_t start = startBelow(grown.x, grown.y, limit);
            open_.push_back({bound(nodes_[start]), start});
        }
        while (!open_.empty()) {
            const Waiting w = open_.back();
            open_.pop_back();
            if (!worthOpening(w.key, w.node)) continue;
            const Node& node = nodes_[w.node];
            if (node.left >= 0) {
                Waiting a{bound(nodes_[static_cast<std::size_t>(node.left)]), static_cast<uint32_t>(node.left)};
                Waiting b{bound(nodes_[static_cast<std::size_t>(node.right)]), static_cast<uint32_t>(node.right)};
                if (a.key < b.key) std::swap(a, b);  // the more promising one is opened first
                if (worthOpening(a.key, a.node)) open_.push_back(a);
                if (worthOpening(b.key, b.node)) open_.push_back(b);
                continue;
            }
            for (uint32_t i = node.first; i < node.first + node.live; ++i) {
                const Slot& slot = slots_[i];
                const int g = slot.cell;
                if (slot.lines > room) continue;
                const int64_t t = rectilinearDistance(slot.x, slot.y, grown.x, grown.y);
                if (t > limit) continue;
                if (rejected_[static_cast<std::size_t>(g)]) continue;
                const int64_t diff = t - rectilinearDistance(slot.x, slot.y, rest.x, rest.y);
                if (diff < 0 && (!full || Candidate{diff, g}.before(last))) {
                    keepRunnerUp({diff, g});
                    full = found_ == wanted_;
                    if (full) last = runnersUp_[found_ - 1];
                }
            }
        }
        runnersUpFor_ = asked;
        nextRunnerUp_ = 0;
        runnersUpAll_ = found_ < wanted_;
        return found_ == 0 ? 0 : runnersUp_[0].cell;
    }

    // The most lines a cell may bring to the grown cluster: `grown + lines > fillCap`, in
    // double, is false exactly for the whole numbers lines <= room. Their sum is a whole
    // number, exact in double, so it exceeds the cap exactly when it exceeds the cap's
    // floor; a cap that no sum of two 32-bit numbers can reach, or NaN, excludes nothing,
    // and one below every such sum excludes everything.
    static int64_t lineRoom(int32_t grown, double fillCap) {
        constexpr double kBeyond = 1e18;  // far beyond any sum of two 32-bit numbers
        if (std::isnan(fillCap) || fillCap >= kBeyond) return std::numeric_limits<int64_t>::max();
        if (fillCap <= -kBeyond) return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(std::floor(fillCap)) - grown;
    }

    // A cell leaves the remainder: the seed, or the chosen cell that joined cluster U.
    void remove(int g) {
        runnersUpFor_.reset();
        const std::size_t leaf = leafOf_[static_cast<std::size_t>(g)];
        Node& node = nodes_[leaf];
        const uint32_t at = place_[static_cast<std::size_t>(g)];
        const uint32_t last = node.first + node.live - 1;
        const Slot leaving = slots_[at];
        std::swap(slots_[at], slots_[last]);
        place_[static_cast<std::size_t>(slots_[at].cell)] = at;
        place_[static_cast<std::size_t>(g)] = last;
        for (int32_t up = static_cast<int32_t>(leaf); up >= 0; up = nodes_[static_cast<std::size_t>(up)].parent) {
            --nodes_[static_cast<std::size_t>(up)].live;
        }
        if (onBounds(leaf, leaving)) tighten(static_cast<uint32_t>(leaf));
        if (!turnedStale_[leaf]) {
            turnedStale_[leaf] = 1;
            staleLeaves_.push_back(static_cast<uint32_t>(leaf));
        }
        sums_.remove(cells_[g]);
        --count_;
    }

    // The chosen cell failed the centre test: its eligible mark becomes false.
    void reject(int g) {
        rejected_[static_cast<std::size_t>(g)] = 1;
        rejectedList_.push_back(g);
        if (runnersUpFor_ && nextRunnerUp_ < found_ && runnersUp_[nextRunnerUp_].cell == g) {
            ++nextRunnerUp_;
        } else {
            runnersUpFor_.reset();
        }
    }

    // A cell joined the growing cluster: every eligible mark becomes true again.
    void acceptChosen(int g) {
        for (int r : rejectedList_) rejected_[static_cast<std::size_t>(r)] = 0;
        rejectedList_.clear();
        remove(g);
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
    // A leaf's cells are slots_[first, first + live) and, after them, the cells that have
    // left. The rotated extremes, looked at only for the seed, are kept apart in turned_,
    // so that a node the next-cell search reads fits in less than a cache line.
    struct Node {
        int32_t minX = 0, maxX = 0, minY = 0, maxY = 0;
        int32_t leastLines = 0;
        int lowestCell = 0;
        uint32_t first = 0, live = 0;
        int32_t left = -1, right = -1, parent = -1;
    };
    // How an inner node parts its cells: those on the left have a coordinate at most
    // `value` along the axis, those on the right at least `value`.
    struct Split {
        int32_t value = 0;
        bool alongX = true;
    };
    // A leaf's cell with the fields the searches read, so that they need not look it up.
    struct Slot {
        int32_t x = 0, y = 0, lines = 0;
        int cell = 0;
    };
    struct Waiting {
        int64_t key;
        uint32_t node;
    };
    // A cell the next-cell search found, with its difference.
    struct Candidate {
        int64_t diff;
        int cell;
        bool before(const Candidate& other) const {
            return diff != other.diff ? diff < other.diff : cell < other.cell;
        }
    };
    // What a next-cell search was made for: the grown cluster's centre and lines and the
    // remainder's centre (the fill cap and the limit do not change during a run).
    struct Asked {
        int32_t grownX, grownY, grownLines, restX, restY;
        bool operator==(const Asked&) const = default;
    };
    // How many candidates one search keeps, best first: enough for the usual run of cells
    // failing the centre test one after another, few enough to prune nearly as early as
    // a search for the best alone.
    static constexpr std::size_t kRunnersUp = 16;
    void keepRunnerUp(const Candidate& c) {
        std::size_t at = found_;
        if (found_ == wanted_) {
            if (!c.before(runnersUp_[found_ - 1])) return;
            --at;  // the last one drops out
        } else {
            ++found_;
        }
        for (; at > 0 && c.before(runnersUp_[at - 1]); --at) runnersUp_[at] = runnersUp_[at - 1];
        runnersUp_[at] = c;
    }
    // A leaf holds at most this many cells: fewer makes more nodes to bound, more makes
    // more cells to look at in every leaf that cannot be ruled out.
    static constexpr uint32_t kLeafCells = 16;

    // Builds the node over the cells placed_[first, last), splitting them at the median
    // of the wider side, and returns its index; the leaves put their cells in slots_ at
    // the same places.
    int32_t build(uint32_t first, uint32_t last, int32_t parent) {
        const int32_t index = static_cast<int32_t>(nodes_.size());
        nodes_.emplace_back();
        turned_.emplace_back();
        splits_.emplace_back();
        Node node;
        RotatedBounds turned;
        node.first = first;
        node.live = last - first;
        node.parent = parent;
        node.leastLines = std::numeric_limits<int32_t>::max();
        node.lowestCell = std::numeric_limits<int>::max();
        node.minX = node.minY = std::numeric_limits<int32_t>::max();
        node.maxX = node.maxY = std::numeric_limits<int32_t>::min();
        for (uint32_t i = first; i < last; ++i) {
            const Placed& p = placed_[i];
            node.minX = std::min(node.minX, p.x);
            node.maxX = std::max(node.maxX, p.x);
            node.minY = std::min(node.minY, p.y);
            node.maxY = std::max(node.maxY, p.y);
            node.lowestCell = std::min(node.lowestCell, p.cell);
        }
        if (last - first <= kLeafCells) {
            for (uint32_t i = first; i < last; ++i) {
                const int g = placed_[i].cell;
                const RasterCell& cell = cells_[g];
                turned.add(cell);
                node.leastLines = std::min(node.leastLines, cell.lines);
                slots_[i] = {cell.x, cell.y, cell.lines, g};
                place_[static_cast<std::size_t>(g)] = i;
                leafOf_[static_cast<std::size_t>(g)] = static_cast<uint32_t>(index);
            }
        } else {
            const bool alongX = static_cast<int64_t>(node.maxX) - node.minX >= static_cast<int64_t>(node.maxY) - node.minY;
            const uint32_t middle = first + (last - first) / 2;
            const auto begin = placed_.begin();
            if (alongX) {
                std::nth_element(begin + first, begin + middle, begin + last,
                                 [](const Placed& a, const Placed& b) { return a.x != b.x ? a.x < b.x : a.cell < b.cell; });
            } else {
                std::nth_element(begin + first, begin + middle, begin + last,
                                 [](const Placed& a, const Placed& b) { return a.y != b.y ? a.y < b.y : a.cell < b.cell; });
            }
            splits_[static_cast<std::size_t>(index)] = {alongX ? placed_[middle].x : placed_[middle].y, alongX};
            node.left = build(first, middle, index);
            node.right = build(middle, last, index);
            // A node's rotated extremes and least line count are those of its two children.
            const std::size_t l = static_cast<std::size_t>(node.left);
            const std::size_t r = static_cast<std::size_t>(node.right);
            turned = turned_[l];
            turned.add(turned_[r]);
            node.leastLines = std::min(nodes_[l].leastLines, nodes_[r].leastLines);
        }
        nodes_[static_cast<std::size_t>(index)] = node;
        turned_[static_cast<std::size_t>(index)] = turned;
        return index;
    }

    // A node's bounds with no cell under it: every min above every max.
    static void clearBounds(Node& n) {
        n.minX = n.minY = std::numeric_limits<int32_t>::max();
        n.maxX = n.maxY = std::numeric_limits<int32_t>::min();
        n.leastLines = std::numeric_limits<int32_t>::max();
        n.lowestCell = std::numeric_limits<int>::max();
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
    static bool sameBounds(const Node& a, const Node& b) {
        return a.minX == b.minX && a.maxX == b.maxX && a.minY == b.minY && a.maxY == b.maxY &&
               a.leastLines == b.leastLines && a.lowestCell == b.lowestCell;
    }
    static bool sameBounds(const RotatedBounds& a, const RotatedBounds& b) {
        return a.minU == b.minU && a.maxU == b.maxU && a.minV == b.minV && a.maxV == b.maxV;
    }
    // Whether a cell of the leaf holds one of the bounds the next-cell search reads; only
    // then can its leaving change them.
    bool onBounds(std::size_t leaf, const Slot& slot) const {
        const Node& n = nodes_[leaf];
        return slot.x == n.minX || slot.x == n.maxX || slot.y == n.minY || slot.y == n.maxY ||
               slot.lines == n.leastLines || slot.cell == n.lowestCell;
    }
    // Bounds of the cells that are left prune far better than those of every cell ever
    // placed: the low cell numbers leave first, so the lowest number under a node would
    // otherwise keep every tie open. Any bounds of a superset stay valid, so each kind is
    // brought up to date when it pays: the box, least lines and lowest cell, which every
    // next-cell search reads, as each cell leaves; the rotated extremes, read only by the
    // seed search, once before it, for the leaves that lost cells since.
    //
    // A cell has left the leaf: its box, least lines and lowest cell become those of the
    // cells it still holds, and each ancestor's the union of its live children's, up to
    // the first node they leave as it was.
    void tighten(uint32_t leaf) {
        {
            Node& n = nodes_[leaf];
            Node fresh = n;
            clearBounds(fresh);
            for (uint32_t i = n.first; i < n.first + n.live; ++i) {
                const Slot& slot = slots_[i];
                widen(fresh, slot.x, slot.x, slot.y, slot.y, slot.lines, slot.cell);
            }
            if (sameBounds(fresh, n)) return;
            n = fresh;
        }
        for (int32_t at = nodes_[leaf].parent; at >= 0; at = nodes_[static_cast<std::size_t>(at)].parent) {
            Node& n = nodes_[static_cast<std::size_t>(at)];
            Node fresh = n;
            clearBounds(fresh);
            for (const int32_t child : {n.left, n.right}) {
                const Node& c = nodes_[static_cast<std::size_t>(child)];
                if (c.live == 0) continue;
                widen(fresh, c.minX, c.maxX, c.minY, c.maxY, c.leastLines, c.lowestCell);
            }
            if (sameBounds(fresh, n)) return;
            n = fresh;
        }
    }
    // The rotated extremes of the leaves that lost cells become those of the cells they
    // still hold, and each ancestor's the union of its live children's, up to the first
    // node they leave as it was.
    void tightenTurned() {
        for (const uint32_t leaf : staleLeaves_) {
            turnedStale_[leaf] = 0;
            const Node& n = nodes_[leaf];
            RotatedBounds turned;
            for (uint32_t i = n.first; i < n.first + n.live; ++i) turned.add(cells_[slots_[i].cell]);
            if (sameBounds(turned, turned_[leaf])) continue;
            turned_[leaf] = turned;
            for (int32_t at = n.parent; at >= 0; at = nodes_[static_cast<std::size_t>(at)].parent) {
                const Node& up = nodes_[static_cast<std::size_t>(at)];
                RotatedBounds fresh;
                for (const int32_t child : {up.left, up.right}) {
                    if (nodes_[static_cast<std::size_t>(child)].live > 0) fresh.add(turned_[static_cast<std::size_t>(child)]);
                }
                if (sameBounds(fresh, turned_[static_cast<std::size_t>(at)])) break;
                turned_[static_cast<std::size_t>(at)] = fresh;
            }
        }
        staleLeaves_.clear();
    }

    // The node under which every cell within the limit of the point lies: the descent
    // goes to a child as long as the limit's diamond around the point lies wholly on its
    // side of the split, beyond the split value, so that no cell of the other side is
    // within the limit. The next-cell search starts there instead of at the root.
    uint32_t startBelow(int64_t x, int64_t y, int64_t limit) const {
        uint32_t at = 0;
        while (nodes_[at].left >= 0) {
            const Split& split = splits_[at];
            const int64_t c = split.alongX ? x : y;
            if (c + limit < split.value) {
                at = static_cast<uint32_t>(nodes_[at].left);
            } else if (c - limit > split.value) {
                at = static_cast<uint32_t>(nodes_[at].right);
            } else {
                break;
            }
        }
        return at;
    }

    // No cell under the node lies nearer the point than the distance to the node's box.
    static int64_t leastDistance(const Node& n, int64_t x, int64_t y) {
        const int64_t dx = x < n.minX ? n.minX - x : (x > n.maxX ? x - n.maxX : 0);
        const int64_t dy = y < n.minY ? n.minY - y : (y > n.maxY ? y - n.maxY : 0);
        return dx + dy;
    }
    // The least difference t - r over the node's box, t and r the distances to the two
    // centres. The difference is a sum of one term in x and one in y, and each term is
    // monotone along its axis (constant outside the two centres' coordinates, linear
    // between them, rising towards the remainder's centre), so each is least at the end of
    // the box's side that lies towards the grown centre.
    static int64_t leastDifference(const Node& n, const Cluster& grown, const Cluster& rest) {
        const auto term = [](int64_t at, int64_t to, int64_t from) {
            return std::abs(at - to) - std::abs(at - from);
        };
        return term(grown.x <= rest.x ? n.minX : n.maxX, grown.x, rest.x) +
               term(grown.y <= rest.y ? n.minY : n.maxY, grown.y, rest.y);
    }
    // No cell under the node lies farther from the point than this.
    int64_t largestDistance(int32_t node, int64_t x, int64_t y) const {
        return turned_[static_cast<std::size_t>(node)].farthestFrom(x, y);
    }

    // A cell's position while the tree is built.
    struct Placed {
        int32_t x, y;
        int cell;
    };

    const CellTable& cells_;
    std::vector<Placed> placed_;
    std::vector<Node> nodes_;         // nodes_[0] is the root
    std::vector<RotatedBounds> turned_;  // by node
    std::vector<Split> splits_;          // by node
    std::vector<Slot> slots_;         // the cells, grouped by leaf
    std::vector<uint32_t> place_;     // by cell number: its index in slots_
    std::vector<uint32_t> leafOf_;    // by cell number: its leaf
    std::vector<Waiting> open_;       // the nodes waiting to be opened, the next one last
    std::array<Candidate, kRunnersUp> runnersUp_{};  // the last search's candidates, best first
    std::size_t found_ = 0;              // how many of them there are
    std::optional<Asked> runnersUpFor_;  // what they answer; none once anything changed
    std::size_t nextRunnerUp_ = 0;       // those before it failed the centre test
    bool runnersUpAll_ = false;          // they were every candidate there was
    std::size_t wanted_ = 1;             // how many the search under way keeps
    std::vector<char> turnedStale_;    // by node: a leaf that lost cells since the last seed search
    std::vector<uint32_t> staleLeaves_;
    std::vector<char> rejected_;      // by cell number: the eligible mark is false
    std::vector<int> rejectedList_;
    LineSums sums_;
    int count_ = 0;
};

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

        cells[chosen].cluster = u;
        grown.x = trial.x;
        grown.y = trial.y;
        grown.lines = checkedInt32(trialSums.lines);
        grown.cellCount = static_cast<int16_t>(grown.cellCount + 1);
        grownSums = trialSums;
        grownBounds.add(cells[chosen]);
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
