// The full optimisation. Every pass applies the single-cell move that lowers the total
// noise most, until no move lowers it or the time budget is spent.
//
// The noise matrix holds, for every cell g and cluster l, the removal gain (l is g's own
// cluster) or the addition cost (any other l). Done plainly, each element scans the whole
// cell table and every pass scans the whole matrix; tests/reference keeps that form and the
// tests compare every element and every move of the two on many generated wirecenters.
//
// Techniques:
// - Member lists with running line sums per cluster (removal by swapping in the last
//   member), so an element costs one scan of that cluster's own cells, and the cheap
//   refusals (too many lines, the moving cell too far away) cost nothing.
// - A convexity lower bound (NoiseSlopes). A cluster's noise about a point c is a sum of
//   w * |x - cx| and w * |y - cy| terms, convex and piecewise linear in each coordinate, so
//   about any c it is at least the noise about a fixed point r plus the one-sided slope at
//   r times the distance moved, axis by axis. An addition cost whose bound already reaches
//   the removal gain cannot give a gain of 1 or more; it is kept as kNoGain.
// - A first look in double precision over a whole column at once (QuickBound): the same
//   bound about the unrounded centre, less the most that rounding the centre can change it.
// - Cached best moves. Every row keeps its first greatest positive gain and that cluster;
//   after a move only the columns of From and To change, so a row takes their new values
//   into its cached best and is rescanned only when its own removal gain changed or its
//   best lay in one of those two columns.
// - A bit set per row of the usable elements (neither forbidden nor known to gain nothing),
//   so a rescan visits only those, found word by word with a count of trailing zeros.
//
// Invariants, between passes:
// 1. clusters_[l] holds exactly the cells of cluster l, in any order, with their exact line
//    sums; slot_[g] is g's place in its cluster's list.
// 2. The slopes of cluster l are taken about its present centre, so their noiseAtR is the
//    cluster's noise; quick_[l] is set from them and from the cluster's present lines.
// 3. For every cell g that can leave its cluster, removal_[g] is its exact removal gain,
//    and for every other cluster l whose usable bit is set, matrix_ holds the exact
//    addition cost; an element whose bit is clear is forbidden or gains at most 0.
// 4. bestGain_[g] and bestCluster_[g] are the first greatest gain of at least 1 over row g
//    in cluster order (0 and 0 when there is none), as a plain scan of the row finds it.
//
// Why the moves are the plain scan's. The plain scan takes the first (g, l) with the
// greatest gain, only a gain of at least 1 counting. An element with a clear bit is
// forbidden or gains at most 0 (invariant 3), so it can never be that move, and the bounds
// that clear a bit are true lower bounds: the convexity bound is exact integer arithmetic,
// the first look leaves a margin beyond any rounding of its double arithmetic. The row
// bests (invariant 4) then give the plain choice: the first cell with the greatest best,
// and within it the first cluster. A move changes only From and To, so every element of
// another column keeps its value; a row whose cached best lies in an unchanged column keeps
// it as the first greatest there, and only the two new values can replace it, the lower
// cluster number first. A row of a cell in From or To is computed afresh. Rebuilding From
// and To from their member lists gives the lines, counts, centres and noises that a
// recomputation from the cell table gives (invariant 1).
#include "optimize/full_optimization.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>

#include "common/bit_words.h"
#include "common/numbers.h"
#include "common/text_line.h"
#include "run/cluster_table.h"
#include "run/plot_moments.h"
#include "run/run_settings.h"
#include "run/wirecenter_run.h"

namespace wc {

namespace {

// An element whose gain is known to be at most 0 (the exact value was not needed).
constexpr int64_t kNoGain = std::numeric_limits<int64_t>::min();
constexpr int64_t kNoThreshold = std::numeric_limits<int64_t>::max();

struct ElementLimits {
    int32_t distance = 0;  // effectiveDistanceLimit
    int32_t lines = 0;     // line_limit
};

// The noise of a cluster about a fixed point r and the slopes of that noise, per axis, as
// the point moves: `right` moving up the axis (the lines at or below r less those above),
// `left` moving down it (the lines at or above r less those below). The noise is convex
// in each coordinate, so about any point c it is at least the noise about r plus the
// slope times the distance moved, axis by axis.
struct NoiseSlopes {
    int32_t rx = 0, ry = 0;
    int64_t noiseAtR = 0;
    int64_t xRight = 0, xLeft = 0, yRight = 0, yLeft = 0;

    int64_t lowerBound(Centre c) const {
        return noiseAtR + slopeTerm(static_cast<int64_t>(c.x) - rx, xRight, xLeft) +
               slopeTerm(static_cast<int64_t>(c.y) - ry, yRight, yLeft);
    }

    // How fast the bound can change per foot along x and along y.
    int64_t xSteepest() const { return std::max(std::abs(xRight), std::abs(xLeft)); }
    int64_t ySteepest() const { return std::max(std::abs(yRight), std::abs(yLeft)); }

private:
    static int64_t slopeTerm(int64_t moved, int64_t right, int64_t left) {
        return moved >= 0 ? moved * right : -moved * left;
    }
};

// A cluster's own cells (copies, in any order: the sums are exact integers, and whether
// some cell lies too far does not depend on the order they are looked at in).
struct ClusterMembers {
    std::vector<RasterCell> cells;
    std::vector<int32_t> numbers;  // their cell numbers
    LineSums sums;
    NoiseSlopes slopes;

    void computeSlopes(int32_t rx, int32_t ry) {
        slopes = NoiseSlopes{};
        slopes.rx = rx;
        slopes.ry = ry;
        for (const RasterCell& m : cells) {
            const int64_t w = m.lines;
            slopes.noiseAtR += w * rectilinearDistance(m, rx, ry);
            slopes.xRight += m.x <= rx ? w : -w;
            slopes.xLeft += m.x >= rx ? w : -w;
            slopes.yRight += m.y <= ry ? w : -w;
            slopes.yLeft += m.y >= ry ? w : -w;
        }
    }
};

// Adds the noise of cells[begin, end) about c; false when one of them lies too far.
inline bool addNoise(const RasterCell* begin, const RasterCell* end, Centre c, int32_t limit,
                     int64_t& noise) {
    for (const RasterCell* m = begin; m != end; ++m) {
        int32_t d = rectilinearDistance(*m, c.x, c.y);
        if (d > limit) return false;
        noise += static_cast<int64_t>(m->lines) * d;
    }
    return true;
}

// g is cells[own]: l's noise less its noise without g, about the centre without g.
int64_t removalGain(const ClusterMembers& l, int64_t clusterNoise, std::size_t own,
                    const ElementLimits& limits) {
    const RasterCell& g = l.cells[own];
    LineSums rest = l.sums;
    rest.remove(g);
    if (rest.lines == 0) return kForbiddenMove;
    Centre c = lineWeightedCentre(rest);
    int64_t noise = 0;
    const RasterCell* data = l.cells.data();
    if (!addNoise(data, data + own, c, limits.distance, noise)) return kForbiddenMove;
    if (!addNoise(data + own + 1, data + l.cells.size(), c, limits.distance, noise)) {
        return kForbiddenMove;
    }
    return clusterNoise - noise;
}

// A first look at an addition cost, in double precision and without rounding the centre,
// cheap enough to run over a whole column or row at once. The unrounded centre u of l
// with g lies within half a foot of the rounded one on each axis, and the cost bound (g's
// own term plus the bound of l's noise) changes by at most g's lines plus l's steepest
// slope per foot, so the bound at u less that slack holds for the rounded centre. A
// margin covers the rounding of the double arithmetic (see cannotGain). Also refuses a cell with more lines than l has
// room for; such an element is forbidden, and so unusable just the same.
struct QuickBound {
    double lines = 0, xLines = 0, yLines = 0;
    double rx = 0, ry = 0;
    double constant = 0;  // the noise about r less l's noise
    double xRight = 0, xLeft = 0, yRight = 0, yLeft = 0;
    double halfSteep = 0;
    double scale = 0;
    double lineRoom = 0;  // line_limit less l's lines

    void set(const LineSums& sums, const NoiseSlopes& s, int64_t clusterNoise,
             int32_t lineLimit) {
        lines = static_cast<double>(sums.lines);
        xLines = static_cast<double>(sums.xLines);
        yLines = static_cast<double>(sums.yLines);
        rx = s.rx;
        ry = s.ry;
        constant = static_cast<double>(s.noiseAtR - clusterNoise);
        xRight = static_cast<double>(s.xRight);
        xLeft = static_cast<double>(s.xLeft);
        yRight = static_cast<double>(s.yRight);
        yLeft = static_cast<double>(s.yLeft);
        halfSteep = 0.5 * static_cast<double>(s.xSteepest() + s.ySteepest());
        scale = std::fabs(static_cast<double>(s.noiseAtR)) +
                std::fabs(static_cast<double>(clusterNoise));
        lineRoom = static_cast<double>(static_cast<int64_t>(lineLimit) - sums.lines);
    }

    // True when g (at x, y with w lines, removal gain `removal`) cannot gain by joining.
    bool cannotGain(double x, double y, double w, double removal) const {
        const double perLine = 1.0 / (lines + w);
        const double ux = (xLines + w * x) * perLine;
        const double uy = (yLines + w * y) * perLine;
        const double own = w * (std::fabs(x - ux) + std::fabs(y - uy));
        const double mx = ux - rx, my = uy - ry;
        // The slope terms of NoiseSlopes without a branch: right + left is never negative,
        // so the larger product is the one for the direction moved.
        const double bound =
            own + constant + std::max(mx * xRight, -mx * xLeft) + std::max(my * yRight, -my * yLeft);
        // Each of the dozen double operations above is off by at most about 1e-16 of the
        // magnitudes involved (own, the two noises, the removal gain); 1e-9 of them, and
        // 4 line-feet for the small terms, lie far beyond that. A wider margin only hands
        // more elements on to the exact computation, so it can never change a result.
        const double margin = 4.0 + 1e-9 * (own + scale + std::fabs(removal));
        return (bound - w - halfSteep - margin >= removal) | (w > lineRoom);
    }
};

// g is not in l: l's noise with g, about the centre with g, less l's noise. When the
// cost is sure to be at least `removal` (g would gain nothing by the move), kNoGain.
int64_t additionCost(const ClusterMembers& l, int64_t clusterNoise, const RasterCell& g,
                     const ElementLimits& limits, int64_t removal) {
    LineSums with = l.sums;
    with.add(g);
    if (with.lines > limits.lines) return kForbiddenMove;
    Centre c = lineWeightedCentre(with);
    int32_t dg = rectilinearDistance(g, c.x, c.y);
    if (dg > limits.distance) return kForbiddenMove;
    int64_t noise = static_cast<int64_t>(g.lines) * dg;
    if (removal != kNoThreshold && noise + l.slopes.lowerBound(c) - clusterNoise >= removal) {
        return kNoGain;
    }
    const RasterCell* data = l.cells.data();
    if (!addNoise(data, data + l.cells.size(), c, limits.distance, noise)) return kForbiddenMove;
    return noise - clusterNoise;
}

ElementLimits limitsOf(const WirecenterRun& run) {
    return ElementLimits{run.effectiveDistanceLimit, run.lineLimit};
}

// An element that can be chosen: neither forbidden nor known to gain nothing.
inline bool usable(int64_t e) { return e != kForbiddenMove && e != kNoGain; }

// The matrix with the members of every cluster and the best move of every cell.
//
// Only the usable elements of the matrix (neither forbidden nor known to gain nothing) are
// ever read, and they are few: a cell can gain only by joining a cluster nearby. Each row
// therefore keeps a bit per cluster saying whether its element is usable, and an element
// is written only when it is; a move then touches the matrix only where it matters.
class FullOptimizer {
public:
    explicit FullOptimizer(WirecenterRun& run)
        : run_(run),
          cellCount_(run.cellCount()),
          clusterCount_(run.clusterCount()),
          words_(wordsForBitsUpTo(static_cast<std::size_t>(clusterCount_))),
          limits_(limitsOf(run)),
          clusters_(static_cast<std::size_t>(clusterCount_) + 1),
          slot_(cellSized(0)),
          matrix_(static_cast<std::size_t>(cellCount_) * static_cast<std::size_t>(clusterCount_),
                  kNoGain),
          usableBits_(static_cast<std::size_t>(cellCount_) * words_, 0),
          removal_(cellSized(int64_t{0})),
          bestGain_(cellSized(int64_t{0})),
          bestCluster_(cellSized(0)),
          quick_(static_cast<std::size_t>(clusterCount_) + 1),
          cellX_(cellSized(0.0)),
          cellY_(cellSized(0.0)),
          cellLines_(cellSized(0.0)),
          removalD_(cellSized(0.0)),
          lowFlags_(cellSized(uint8_t{0})),
          highFlags_(cellSized(uint8_t{0})) {
        for (int32_t g = 1; g <= cellCount_; ++g) {
            const RasterCell& cell = run_.cells[g];
            ClusterMembers& l = members(cell.cluster);
            auto gi = static_cast<std::size_t>(g);
            slot_[gi] = static_cast<int32_t>(l.cells.size());
            l.cells.push_back(cell);
            l.numbers.push_back(g);
            l.sums.add(cell);
            cellX_[gi] = cell.x;
            cellY_[gi] = cell.y;
            cellLines_[gi] = cell.lines;
        }
        for (int32_t l = 1; l <= clusterCount_; ++l) {
            members(l).computeSlopes(run_.clusters[l].x, run_.clusters[l].y);
            setQuickBound(l);
        }
    }

    // Filling the matrix, with its progress lines.
    void fill(PanelView& view) {
        for (int32_t g = 1; g <= cellCount_; ++g) {
            if (g % 100 == 0) {
                view.showStatus({textLine("Percent completed: ",
                                          roundTo<int32_t>(100.0 * g / cellCount_))});
            }
            computeRow(g);
        }
    }

    // The move the plain scan would choose: the greatest gain, at least 1; ties to the
    // lower cell and, through the rows, to the lower cluster.
    bool bestMove(FullOptimizationMove& move) const {
        int64_t best = 0;
        int32_t chosen = 0;
        for (int32_t g = 1; g <= cellCount_; ++g) {
            auto gi = static_cast<std::size_t>(g);
            if (bestCluster_[gi] != 0 && bestGain_[gi] > best) {
                best = bestGain_[gi];
                chosen = g;
            }
        }
        if (chosen == 0) return false;
        move.cell = chosen;
        move.from = run_.cells[chosen].cluster;
        move.to = bestCluster_[static_cast<std::size_t>(chosen)];
        move.gain = best;
        return true;
    }

    void apply(const FullOptimizationMove& move) {
        moveMember(move.cell, move.from, move.to);
        run_.cells[move.cell].cluster = move.to;
        rebuild(move.from);
        rebuild(move.to);
        const int32_t low = std::min(move.from, move.to);
        const int32_t high = std::max(move.from, move.to);
        // The first look over both changed columns, one tight loop each.
        quickColumn(low, lowFlags_);
        quickColumn(high, highFlags_);
        for (int32_t g = 1; g <= cellCount_; ++g) {
            const int32_t own = run_.cells[g].cluster;
            if (own == low || own == high) {
                // The row's removal gain changed, and with it every bound of the row.
                computeRow(g);
                continue;
            }
            auto gi = static_cast<std::size_t>(g);
            const int64_t removal = removal_[gi];
            if (removal == kForbiddenMove) continue;  // g cannot move; its row is not needed
            setElement(g, low, lowFlags_[gi] ? kNoGain : element(g, low, removal));
            setElement(g, high, highFlags_[gi] ? kNoGain : element(g, high, removal));
            if (bestCluster_[gi] == low || bestCluster_[gi] == high) {
                rescanRow(g);
                continue;
            }
            // Every other column is unchanged, and the kept best is the first greatest
            // among them; only the two changed columns can take its place, the lower
            // cluster number first.
            offer(g, removal, low);
            offer(g, removal, high);
        }
    }

private:
    template <typename T>
    std::vector<T> cellSized(T value) const {
        return std::vector<T>(static_cast<std::size_t>(cellCount_) + 1, value);
    }

    ClusterMembers& members(int32_t l) { return clusters_[static_cast<std::size_t>(l)]; }
    const ClusterMembers& members(int32_t l) const {
        return clusters_[static_cast<std::size_t>(l)];
    }

    std::size_t index(int32_t g, int32_t l) const {
        return static_cast<std::size_t>(g - 1) * static_cast<std::size_t>(clusterCount_) +
               static_cast<std::size_t>(l - 1);
    }
    uint64_t* bits(int32_t g) { return usableBits_.data() + static_cast<std::size_t>(g - 1) * words_; }
    const uint64_t* bits(int32_t g) const {
        return usableBits_.data() + static_cast<std::size_t>(g - 1) * words_;
    }
    bool isUsable(int32_t g, int32_t l) const {
        return (bits(g)[static_cast<std::size_t>(l) / 64] >> (l % 64)) & 1u;
    }

    // Keeps an element of a cluster other than the cell's own.
    void setElement(int32_t g, int32_t l, int64_t e) {
        uint64_t& word = bits(g)[static_cast<std::size_t>(l) / 64];
        const uint64_t bit = uint64_t{1} << (l % 64);
        if (usable(e)) {
            matrix_[index(g, l)] = e;
            word |= bit;
        } else {
            word &= ~bit;
        }
    }

    // The addition cost of cell g to cluster l, or kNoGain when it is sure not to be below
    // the removal gain of g.
    int64_t element(int32_t g, int32_t l, int64_t removal) const {
        return additionCost(members(l), run_.clusters[l].noise, run_.cells[g], limits_,
                            removal);
    }

    // The whole row of cell g: its removal gain, then the other clusters, then its best.
    void computeRow(int32_t g) {
        const int32_t own = run_.cells[g].cluster;
        const int64_t removal =
            removalGain(members(own), run_.clusters[own].noise,
                        static_cast<std::size_t>(slot_[static_cast<std::size_t>(g)]), limits_);
        auto gi = static_cast<std::size_t>(g);
        matrix_[index(g, own)] = removal;
        removal_[gi] = removal;
        removalD_[gi] = static_cast<double>(removal);
        uint64_t* row = bits(g);
        std::fill(row, row + words_, uint64_t{0});
        // A cell that cannot leave its cluster needs none of its other elements.
        if (removal != kForbiddenMove) {
            const double x = cellX_[gi], y = cellY_[gi], w = cellLines_[gi];
            for (int32_t l = 1; l <= clusterCount_; ++l) {
                if (l == own) continue;
                if (quick_[static_cast<std::size_t>(l)].cannotGain(x, y, w, removalD_[gi])) {
                    continue;
                }
                setElement(g, l, element(g, l, removal));
            }
        }
        rescanRow(g);
    }

    // The first greatest gain of a row, as the plain scan of the row finds it: the usable
    // elements in cluster order.
    void rescanRow(int32_t g) {
        auto gi = static_cast<std::size_t>(g);
        const int64_t removal = removal_[gi];
        int64_t best = 0;
        int32_t chosen = 0;
        if (removal != kForbiddenMove) {
            const uint64_t* row = bits(g);
            for (std::size_t w = 0; w < words_; ++w) {
                for (uint64_t word = row[w]; word != 0; word &= word - 1) {
                    const auto l = static_cast<int32_t>(w * 64 + static_cast<std::size_t>(
                                                                     std::countr_zero(word)));
                    const int64_t gain = removal - matrix_[index(g, l)];
                    if (gain > best) {
                        best = gain;
                        chosen = l;
                    }
                }
            }
        }
        bestGain_[gi] = best;
        bestCluster_[gi] = chosen;
    }

    // Column l of row g changed while the row's best lies in another, unchanged column.
    void offer(int32_t g, int64_t removal, int32_t l) {
        if (!isUsable(g, l)) return;
        auto gi = static_cast<std::size_t>(g);
        const int64_t gain = removal - matrix_[index(g, l)];
        const int64_t best = bestGain_[gi];
        if (gain > best || (gain == best && best > 0 && l < bestCluster_[gi])) {
            bestGain_[gi] = gain;
            bestCluster_[gi] = l;
        }
    }

    void moveMember(int32_t g, int32_t from, int32_t to) {
        auto gi = static_cast<std::size_t>(g);
        ClusterMembers& f = members(from);
        ClusterMembers& t = members(to);
        const RasterCell& cell = run_.cells[g];
        // Out of From: the last member takes the leaving cell's place.
        auto pos = static_cast<std::size_t>(slot_[gi]);
        const std::size_t last = f.cells.size() - 1;
        if (pos != last) {
            f.cells[pos] = f.cells[last];
            f.numbers[pos] = f.numbers[last];
            slot_[static_cast<std::size_t>(f.numbers[pos])] = static_cast<int32_t>(pos);
        }
        f.cells.pop_back();
        f.numbers.pop_back();
        f.sums.remove(cell);
        // Into To.
        slot_[gi] = static_cast<int32_t>(t.cells.size());
        t.cells.push_back(cell);
        t.numbers.push_back(g);
        t.sums.add(cell);
    }

    // A cluster's lines, cell count, centre and noise from its cells.
    void rebuild(int32_t l) {
        ClusterMembers& m = members(l);
        Cluster& cluster = run_.clusters[l];
        cluster.lines = checkedInt32(m.sums.lines);
        cluster.cellCount = static_cast<int16_t>(m.cells.size());
        const Centre c = lineWeightedCentre(m.sums);
        cluster.x = c.x;
        cluster.y = c.y;
        m.computeSlopes(c.x, c.y);
        cluster.noise = m.slopes.noiseAtR;  // the noise about the new centre
        setQuickBound(l);
    }

    void setQuickBound(int32_t l) {
        const ClusterMembers& m = members(l);
        quick_[static_cast<std::size_t>(l)].set(m.sums, m.slopes, run_.clusters[l].noise,
                                                limits_.lines);
    }

    // The first look of cluster l for every cell (rows recomputed whole ignore theirs).
    void quickColumn(int32_t l, std::vector<uint8_t>& flags) const {
        const QuickBound& q = quick_[static_cast<std::size_t>(l)];
        const double* x = cellX_.data();
        const double* y = cellY_.data();
        const double* w = cellLines_.data();
        const double* removal = removalD_.data();
        uint8_t* out = flags.data();
        for (std::size_t g = 1, n = static_cast<std::size_t>(cellCount_); g <= n; ++g) {
            out[g] = q.cannotGain(x[g], y[g], w[g], removal[g]);
        }
    }

    WirecenterRun& run_;
    int32_t cellCount_;
    int32_t clusterCount_;
    std::size_t words_;  // 64-bit words of a row's usable bits (bit l for cluster l)
    ElementLimits limits_;
    std::vector<ClusterMembers> clusters_;  // index 0 unused
    // Per cell (index 1 on): its position in its cluster's member list.
    std::vector<int32_t> slot_;
    // Row g - 1 holds the elements of cell g for clusters 1 to clusterCount_; an element of
    // another cluster than the cell's own is valid only while its usable bit is set.
    std::vector<int64_t> matrix_;
    std::vector<uint64_t> usableBits_;
    // Per cell: its removal gain, and the first greatest positive gain of its row with its
    // cluster (0: none).
    std::vector<int64_t> removal_;
    std::vector<int64_t> bestGain_;
    std::vector<int32_t> bestCluster_;
    // The first look: per cluster its bound; per cell its position, lines and removal gain
    // in double precision; the flags of the two columns of a move.
    std::vector<QuickBound> quick_;
    std::vector<double> cellX_, cellY_, cellLines_, removalD_;
    std::vector<uint8_t> lowFlags_, highFlags_;
};

}  // namespace

int64_t noiseMatrixElement(const WirecenterRun& run, int32_t cell, int32_t cluster) {
    ClusterMembers members;
    std::size_t own = 0;
    bool isOwn = false;
    for (int32_t k = 1; k <= run.cellCount(); ++k) {
        const RasterCell& c = run.cells[k];
        if (c.cluster != cluster) continue;
        if (k == cell) {
            own = members.cells.size();
            isOwn = true;
        }
        members.cells.push_back(c);
        members.sums.add(c);
    }
    const int64_t noise = run.clusters[cluster].noise;
    if (isOwn) return removalGain(members, noise, own, limitsOf(run));
    return additionCost(members, noise, run.cells[cell], limitsOf(run), kNoThreshold);
}

std::vector<FullOptimizationMove> runFullOptimizationMoves(WirecenterRun& run,
                                                           const RunSettings& settings) {
    PanelView& view = run.view;
    std::vector<FullOptimizationMove> moves;

    view.logLine("Computing noise matrix");
    view.showStatus({});
    auto optimizer = std::make_unique<FullOptimizer>(run);
    optimizer->fill(view);
    if (settings.make_plot) view.logLine("From is blue, To is green.");

    // Minutes per wc, in seconds. The budget is compared in single precision: the loop
    // ends once the elapsed seconds reach its float value (0.01 minutes is held as
    // 0.60000002 seconds).
    const float budget = static_cast<float>(numericScan(settings.Opt_time) * 60.0);
    const double start = run.clock();
    long pass = 0;
    for (;;) {
        ++pass;
        const double passStart = run.clock();
        FullOptimizationMove move;
        if (!optimizer->bestMove(move)) break;
        optimizer->apply(move);
        run.currentNoise -= move.gain;
        moves.push_back(move);

        std::vector<std::string> status;
        status.push_back(textLine("Pass: ", static_cast<int64_t>(pass)));
        status.push_back(textLine("(From, To): ", move.from, move.to));
        status.push_back(textLine("Current noise: ", run.currentNoise));
        if (run.currentNoise > 0) {
            status.push_back(
                textLine("Percent noise reduction: ",
                         noisePercentChange(run.currentNoise + move.gain, run.currentNoise)));
        }
        status.push_back(textLine("Time for pass: ", fixed4((run.clock() - passStart) / 60.0)));
        status.push_back(textLine("Total minutes: ", fixed4((run.clock() - start) / 60.0)));
        view.showStatus(status);

        if (settings.make_plot) plotAssignmentLines(run, move.from, move.to);

        if (settings.optPasses) {
            if (pass >= *settings.optPasses) break;
        } else if (!(static_cast<double>(budget) > run.clock() - start)) {
            break;
        }
    }
    optimizer.reset();  // the matrix lives only while the optimisation runs
    run.optimizeSeconds = run.clock() - start;
    view.logLine(textLine("Noise after full optimization: ", run.currentNoise));
    return moves;
}

void runFullOptimization(WirecenterRun& run, const RunSettings& settings) {
    runFullOptimizationMoves(run, settings);
}

}  // namespace wc
