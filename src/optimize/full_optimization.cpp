// The full optimisation. Every pass applies the single-cell move that lowers the total
// noise most, until no move lowers it or the time budget is spent.
//
// The noise matrix holds, for every cell g and cluster l, the removal gain (l is g's own
// cluster) or the addition cost (any other l). The text of the rule computes each element
// by scanning the whole cell table; here every cluster keeps its members and their
// line-weighted sums, so an element costs one scan of that cluster's own cells, and the
// cheap refusals (too many lines, the moving cell too far away) cost nothing. After a move
// only the columns of the two clusters involved change; each cell also keeps its best
// move, so a pass rescans a row only when that row's own removal gain or its best column
// changed. The moves, their order and every table come out exactly as the plain scan
// gives them (ties to the lower cell, then the lower cluster).
#include "optimize/full_optimization.h"

#include <algorithm>
#include <cstddef>
#include <memory>

#include "app/run_settings.h"
#include "app/wirecenter_run.h"
#include "cluster/cluster_table.h"
#include "common/numbers.h"
#include "common/text_line.h"
#include "plot/plot_moments.h"

namespace wc {

namespace {

// The element rules over one cluster's own cells. `members` are copies of the cells of l
// (in any order: the sums are exact integers, and whether some cell lies too far does not
// depend on the order in which the cells are looked at).
struct ElementLimits {
    int32_t distance = 0;  // effectiveDistanceLimit
    int32_t lines = 0;     // line_limit
};

// The noise of members[begin, end) about c, or the forbidden mark when one lies too far.
inline bool addNoise(const RasterCell* begin, const RasterCell* end, Centre c, int32_t limit,
                     int64_t& noise) {
    for (const RasterCell* m = begin; m != end; ++m) {
        int32_t d = rectilinearDistance(*m, c.x, c.y);
        if (d > limit) return false;
        noise += static_cast<int64_t>(m->lines) * d;
    }
    return true;
}

// g is members[own]: l's noise less its noise without g, about the centre without g.
int64_t removalGain(const std::vector<RasterCell>& members, const LineSums& sums,
                    int64_t clusterNoise, std::size_t own, const ElementLimits& limits) {
    const RasterCell& g = members[own];
    LineSums rest = sums;
    rest.remove(g);
    if (rest.lines == 0) return kForbiddenMove;
    Centre c = lineWeightedCentre(rest);
    int64_t noise = 0;
    const RasterCell* data = members.data();
    if (!addNoise(data, data + own, c, limits.distance, noise)) return kForbiddenMove;
    if (!addNoise(data + own + 1, data + members.size(), c, limits.distance, noise)) {
        return kForbiddenMove;
    }
    return clusterNoise - noise;
}

// g is not in l: l's noise with g, about the centre with g, less l's noise.
int64_t additionCost(const std::vector<RasterCell>& members, const LineSums& sums,
                     int64_t clusterNoise, const RasterCell& g, const ElementLimits& limits) {
    LineSums with = sums;
    with.add(g);
    // The line test needs no centre; the centre is needed for the distance of g.
    if (with.lines > limits.lines) return kForbiddenMove;
    Centre c = lineWeightedCentre(with);
    int32_t dg = rectilinearDistance(g, c.x, c.y);
    if (dg > limits.distance) return kForbiddenMove;
    int64_t noise = static_cast<int64_t>(g.lines) * dg;
    const RasterCell* data = members.data();
    if (!addNoise(data, data + members.size(), c, limits.distance, noise)) return kForbiddenMove;
    return noise - clusterNoise;
}

ElementLimits limitsOf(const WirecenterRun& run) {
    return ElementLimits{run.effectiveDistanceLimit, run.lineLimit};
}

// The matrix with the members and sums of every cluster and the best move of every cell.
class FullOptimizer {
public:
    explicit FullOptimizer(WirecenterRun& run)
        : run_(run),
          cellCount_(run.cellCount()),
          clusterCount_(run.clusterCount()),
          limits_(limitsOf(run)),
          members_(static_cast<std::size_t>(clusterCount_) + 1),
          memberCells_(static_cast<std::size_t>(clusterCount_) + 1),
          sums_(static_cast<std::size_t>(clusterCount_) + 1),
          slot_(static_cast<std::size_t>(cellCount_) + 1, 0),
          matrix_(static_cast<std::size_t>(cellCount_) * static_cast<std::size_t>(clusterCount_),
                  0),
          bestGain_(static_cast<std::size_t>(cellCount_) + 1, 0),
          bestCluster_(static_cast<std::size_t>(cellCount_) + 1, 0) {
        for (int32_t g = 1; g <= cellCount_; ++g) {
            const RasterCell& cell = run_.cells[g];
            auto l = static_cast<std::size_t>(cell.cluster);
            slot_[static_cast<std::size_t>(g)] = static_cast<int32_t>(members_[l].size());
            members_[l].push_back(cell);
            memberCells_[l].push_back(g);
            sums_[l].add(cell);
        }
    }

    // The element of cell g and cluster l from the kept members.
    int64_t element(int32_t g, int32_t l) const {
        const RasterCell& cell = run_.cells[g];
        auto li = static_cast<std::size_t>(l);
        int64_t noise = run_.clusters[l].noise;
        if (cell.cluster == l) {
            return removalGain(members_[li], sums_[li], noise,
                               static_cast<std::size_t>(slot_[static_cast<std::size_t>(g)]),
                               limits_);
        }
        return additionCost(members_[li], sums_[li], noise, cell, limits_);
    }

    // Filling the matrix, with its progress lines.
    void fill(RunView& view) {
        for (int32_t g = 1; g <= cellCount_; ++g) {
            if (g % 100 == 0) {
                view.showStatus({textLine("Percent completed: ",
                                          roundToInt32(100.0 * g / cellCount_))});
            }
            for (int32_t l = 1; l <= clusterCount_; ++l) at(g, l) = element(g, l);
        }
        for (int32_t g = 1; g <= cellCount_; ++g) rescanRow(g);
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
        for (int32_t g = 1; g <= cellCount_; ++g) {
            at(g, move.from) = element(g, move.from);
            at(g, move.to) = element(g, move.to);
        }
        const int32_t low = std::min(move.from, move.to);
        const int32_t high = std::max(move.from, move.to);
        for (int32_t g = 1; g <= cellCount_; ++g) {
            auto gi = static_cast<std::size_t>(g);
            int32_t own = run_.cells[g].cluster;
            int32_t bestCluster = bestCluster_[gi];
            if (own == low || own == high || bestCluster == low || bestCluster == high) {
                // The row's removal gain or its best column changed: the whole row.
                rescanRow(g);
                continue;
            }
            int64_t removal = at(g, own);
            if (removal == kForbiddenMove) continue;
            // Every other column is unchanged, and the kept best is the first greatest
            // among them; only the two changed columns can take its place, the lower
            // cluster number first.
            offer(g, removal, low);
            offer(g, removal, high);
        }
    }

private:
    int64_t& at(int32_t g, int32_t l) {
        return matrix_[static_cast<std::size_t>(g - 1) * static_cast<std::size_t>(clusterCount_) +
                       static_cast<std::size_t>(l - 1)];
    }
    int64_t at(int32_t g, int32_t l) const {
        return matrix_[static_cast<std::size_t>(g - 1) * static_cast<std::size_t>(clusterCount_) +
                       static_cast<std::size_t>(l - 1)];
    }

    // The first greatest gain of a row, as the plain scan of the row finds it.
    void rescanRow(int32_t g) {
        auto gi = static_cast<std::size_t>(g);
        bestGain_[gi] = 0;
        bestCluster_[gi] = 0;
        int64_t removal = at(g, run_.cells[g].cluster);
        if (removal == kForbiddenMove) return;
        const int64_t* row =
            matrix_.data() + static_cast<std::size_t>(g - 1) * static_cast<std::size_t>(clusterCount_);
        int64_t best = 0;
        int32_t chosen = 0;
        for (int32_t l = 1; l <= clusterCount_; ++l) {
            int64_t e = row[l - 1];
            if (e == kForbiddenMove) continue;
            int64_t gain = removal - e;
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
        int64_t e = at(g, l);
        if (e == kForbiddenMove) return;
        auto gi = static_cast<std::size_t>(g);
        int64_t gain = removal - e;
        int64_t best = bestGain_[gi];
        if (gain > best || (gain == best && best > 0 && l < bestCluster_[gi])) {
            bestGain_[gi] = gain;
            bestCluster_[gi] = l;
        }
    }

    void moveMember(int32_t g, int32_t from, int32_t to) {
        auto gi = static_cast<std::size_t>(g);
        auto fi = static_cast<std::size_t>(from);
        auto ti = static_cast<std::size_t>(to);
        const RasterCell& cell = run_.cells[g];
        // Out of From: the last member takes the leaving cell's place.
        auto pos = static_cast<std::size_t>(slot_[gi]);
        std::size_t last = members_[fi].size() - 1;
        if (pos != last) {
            members_[fi][pos] = members_[fi][last];
            memberCells_[fi][pos] = memberCells_[fi][last];
            slot_[static_cast<std::size_t>(memberCells_[fi][pos])] = static_cast<int32_t>(pos);
        }
        members_[fi].pop_back();
        memberCells_[fi].pop_back();
        sums_[fi].remove(cell);
        // Into To.
        slot_[gi] = static_cast<int32_t>(members_[ti].size());
        RasterCell moved = cell;
        moved.cluster = to;
        members_[ti].push_back(moved);
        memberCells_[ti].push_back(g);
        sums_[ti].add(cell);
    }

    // A cluster's lines, cell count, centre and noise from its cells.
    void rebuild(int32_t l) {
        auto li = static_cast<std::size_t>(l);
        Cluster& cluster = run_.clusters[l];
        cluster.lines = checkedInt32(sums_[li].lines);
        cluster.cellCount = static_cast<int16_t>(members_[li].size());
        Centre c = lineWeightedCentre(sums_[li]);
        cluster.x = c.x;
        cluster.y = c.y;
        int64_t noise = 0;
        for (const RasterCell& m : members_[li]) {
            noise += static_cast<int64_t>(m.lines) * rectilinearDistance(m, c.x, c.y);
        }
        cluster.noise = noise;
    }

    WirecenterRun& run_;
    int32_t cellCount_;
    int32_t clusterCount_;
    ElementLimits limits_;
    // Per cluster (index 0 unused): copies of its cells, their cell numbers, their sums.
    std::vector<std::vector<RasterCell>> members_;
    std::vector<std::vector<int32_t>> memberCells_;
    std::vector<LineSums> sums_;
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
    std::vector<RasterCell> members;
    LineSums sums;
    std::size_t own = 0;
    bool isOwn = false;
    for (int32_t k = 1; k <= run.cellCount(); ++k) {
        const RasterCell& c = run.cells[k];
        if (c.cluster != cluster) continue;
        if (k == cell) {
            own = members.size();
            isOwn = true;
        }
        members.push_back(c);
        sums.add(c);
    }
    int64_t noise = run.clusters[cluster].noise;
    if (isOwn) return removalGain(members, sums, noise, own, limitsOf(run));
    return additionCost(members, sums, noise, run.cells[cell], limitsOf(run));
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
            double before = static_cast<double>(run.currentNoise + move.gain);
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
