// The full optimisation. Every pass applies the single-cell move that lowers the total
// noise most, until no move lowers it or the time budget is spent.
//
// The noise matrix holds, for every cell g and cluster l, the removal gain (l is g's own
// cluster) or the addition cost (any other l). The text of the rule computes each element
// by scanning the whole cell table. Here every cluster keeps its members and their
// line-weighted sums, so an element costs one scan of that cluster's own cells, and the
// cheap refusals (too many lines, the moving cell too far away) cost nothing. After a move
// only the columns of the two clusters involved change; each cell keeps its best move, so
// a row is rescanned only when its own removal gain or its best column changed.
//
// Most addition costs are far too high to matter: a cell gains nothing by joining a
// cluster across the wirecenter. A lower bound, from the convexity of a cluster's noise
// about a moving centre, shows that for most elements in O(1); such an element is kept as
// "no gain" instead of its exact value. A move needs a gain of at least 1, so these
// elements can never be chosen, and the moves, their order and every table come out
// exactly as the plain scan gives them (ties to the lower cell, then the lower cluster).
#include "optimize/full_optimization.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>

#include "app/run_settings.h"
#include "app/wirecenter_run.h"
#include "cluster/cluster_table.h"
#include "common/numbers.h"
#include "common/text_line.h"
#include "plot/plot_moments.h"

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

    // The same bound about an unrounded point, in double precision.
    double lowerBound(double cx, double cy) const {
        return static_cast<double>(noiseAtR) + slopeTerm(cx - rx, xRight, xLeft) +
               slopeTerm(cy - ry, yRight, yLeft);
    }

    // How fast the bound can change per foot along x and along y.
    int64_t xSteepest() const { return std::max(absolute(xRight), absolute(xLeft)); }
    int64_t ySteepest() const { return std::max(absolute(yRight), absolute(yLeft)); }

private:
    static int64_t absolute(int64_t v) { return v < 0 ? -v : v; }
    static int64_t slopeTerm(int64_t moved, int64_t right, int64_t left) {
        return moved >= 0 ? moved * right : -moved * left;
    }
    static double slopeTerm(double moved, int64_t right, int64_t left) {
        return moved >= 0 ? moved * static_cast<double>(right)
                          : -moved * static_cast<double>(left);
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

// A first look without rounding the centre: the unrounded centre u lies within half a
// foot of the rounded one on each axis, and the cost bound (g's own term plus the bound of
// l's noise) changes by at most its steepest slope per foot, so the bound at u less half
// of both slopes holds for the rounded centre. A margin covers the double arithmetic.
bool surelyNoGain(const ClusterMembers& l, int64_t clusterNoise, const RasterCell& g,
                  const LineSums& with, int64_t removal) {
    const double perLine = 1.0 / static_cast<double>(with.lines);
    const double ux = static_cast<double>(with.xLines) * perLine;
    const double uy = static_cast<double>(with.yLines) * perLine;
    const double own = g.lines * (std::fabs(g.x - ux) + std::fabs(g.y - uy));
    const double slack =
        0.5 * static_cast<double>(2 * static_cast<int64_t>(g.lines) + l.slopes.xSteepest() +
                                  l.slopes.ySteepest());
    const double bound = own + l.slopes.lowerBound(ux, uy) - static_cast<double>(clusterNoise);
    const double scale = std::fabs(own) + std::fabs(static_cast<double>(l.slopes.noiseAtR)) +
                         std::fabs(static_cast<double>(clusterNoise)) +
                         std::fabs(static_cast<double>(removal));
    const double margin = 4.0 + 1e-9 * scale;
    return bound - slack - margin >= static_cast<double>(removal);
}

// g is not in l: l's noise with g, about the centre with g, less l's noise. When the
// cost is sure to be at least `removal` (g would gain nothing by the move), kNoGain.
int64_t additionCost(const ClusterMembers& l, int64_t clusterNoise, const RasterCell& g,
                     const ElementLimits& limits, int64_t removal) {
    LineSums with = l.sums;
    with.add(g);
    if (with.lines > limits.lines) return kForbiddenMove;
    if (removal != kNoThreshold && surelyNoGain(l, clusterNoise, g, with, removal)) return kNoGain;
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
class FullOptimizer {
public:
    explicit FullOptimizer(WirecenterRun& run)
        : run_(run),
          cellCount_(run.cellCount()),
          clusterCount_(run.clusterCount()),
          limits_(limitsOf(run)),
          clusters_(static_cast<std::size_t>(clusterCount_) + 1),
          slot_(static_cast<std::size_t>(cellCount_) + 1, 0),
          matrix_(static_cast<std::size_t>(cellCount_) * static_cast<std::size_t>(clusterCount_),
                  kNoGain),
          bestGain_(static_cast<std::size_t>(cellCount_) + 1, 0),
          bestCluster_(static_cast<std::size_t>(cellCount_) + 1, 0) {
        for (int32_t g = 1; g <= cellCount_; ++g) {
            const RasterCell& cell = run_.cells[g];
            ClusterMembers& l = members(cell.cluster);
            slot_[static_cast<std::size_t>(g)] = static_cast<int32_t>(l.cells.size());
            l.cells.push_back(cell);
            l.numbers.push_back(g);
            l.sums.add(cell);
        }
        for (int32_t l = 1; l <= clusterCount_; ++l) {
            members(l).computeSlopes(run_.clusters[l].x, run_.clusters[l].y);
        }
    }

    // Filling the matrix, with its progress lines.
    void fill(RunView& view) {
        for (int32_t g = 1; g <= cellCount_; ++g) {
            if (g % 100 == 0) {
                view.showStatus({textLine("Percent completed: ",
                                          roundToInt32(100.0 * g / cellCount_))});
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
        for (int32_t g = 1; g <= cellCount_; ++g) {
            const int32_t own = run_.cells[g].cluster;
            if (own == low || own == high) {
                // The row's removal gain changed, and with it every bound of the row.
                computeRow(g);
                continue;
            }
            const int64_t removal = at(g, own);
            if (removal == kForbiddenMove) continue;  // g cannot move; its row is not needed
            at(g, low) = element(g, low, removal);
            at(g, high) = element(g, high, removal);
            auto gi = static_cast<std::size_t>(g);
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
    ClusterMembers& members(int32_t l) { return clusters_[static_cast<std::size_t>(l)]; }
    const ClusterMembers& members(int32_t l) const {
        return clusters_[static_cast<std::size_t>(l)];
    }

    int64_t& at(int32_t g, int32_t l) {
        return matrix_[static_cast<std::size_t>(g - 1) * static_cast<std::size_t>(clusterCount_) +
                       static_cast<std::size_t>(l - 1)];
    }
    int64_t at(int32_t g, int32_t l) const {
        return matrix_[static_cast<std::size_t>(g - 1) * static_cast<std::size_t>(clusterCount_) +
                       static_cast<std::size_t>(l - 1)];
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
        at(g, own) = removal;
        for (int32_t l = 1; l <= clusterCount_; ++l) {
            if (l == own) continue;
            // A cell that cannot leave its cluster needs none of its other elements.
            at(g, l) = removal == kForbiddenMove ? kNoGain : element(g, l, removal);
        }
        rescanRow(g);
    }

    // The first greatest gain of a row, as the plain scan of the row finds it.
    void rescanRow(int32_t g) {
        auto gi = static_cast<std::size_t>(g);
        bestGain_[gi] = 0;
        bestCluster_[gi] = 0;
        const int64_t removal = at(g, run_.cells[g].cluster);
        if (removal == kForbiddenMove) return;
        const int64_t* row =
            matrix_.data() + static_cast<std::size_t>(g - 1) * static_cast<std::size_t>(clusterCount_);
        int64_t best = 0;
        int32_t chosen = 0;
        for (int32_t l = 1; l <= clusterCount_; ++l) {
            const int64_t e = row[l - 1];
            if (!usable(e)) continue;
            const int64_t gain = removal - e;
            if (gain > best) {
                best = gain;
                chosen = l;
            }
        }
        bestGain_[gi] = best;
        bestCluster_[gi] = chosen;
    }

    // Column l of row g changed while the row's best lies in another, unchanged column.
    void offer(int32_t g, int64_t removal, int32_t l) {
        const int64_t e = at(g, l);
        if (!usable(e)) return;
        auto gi = static_cast<std::size_t>(g);
        const int64_t gain = removal - e;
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
    }

    WirecenterRun& run_;
    int32_t cellCount_;
    int32_t clusterCount_;
    ElementLimits limits_;
    std::vector<ClusterMembers> clusters_;  // index 0 unused
    // Per cell: its position in its cluster's member list.
    std::vector<int32_t> slot_;
    // Row g - 1 holds the elements of cell g for clusters 1 to clusterCount_.
    std::vector<int64_t> matrix_;
    // Per cell: the first greatest positive gain of its row, and its cluster (0: none).
    std::vector<int64_t> bestGain_;
    std::vector<int32_t> bestCluster_;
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
    RunView& view = run.view;
    std::vector<FullOptimizationMove> moves;

    view.logLine("Computing noise matrix");
    view.showStatus({});
    auto optimizer = std::make_unique<FullOptimizer>(run);
    optimizer->fill(view);
    if (settings.make_plot) view.logLine("From is blue, To is green.");

    // Minutes per wc, in seconds, held in single precision as the window holds it.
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
            const double before = static_cast<double>(run.currentNoise + move.gain);
            status.push_back(textLine("Percent noise reduction: ",
                                      percent4(static_cast<double>(move.gain) / before)));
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
