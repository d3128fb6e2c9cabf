/*
 * Lowers the total noise, the sum of lines times distance to the cluster centre, by moving one
 * cell per pass. A matrix holds what each cell costs its own cluster and what it would add to each
 * other one; the best move is the largest difference between the two. After a move the two
 * clusters concerned are rebuilt first and their matrix columns second, because the elements read
 * the stored cluster noise. It ends when no move gains or when the pass limit or time budget is
 * used up.
 */
#include "reference/full_optimization_literal.h"

#include "common/numbers.h"
#include "common/table.h"
#include "common/text_line.h"
#include "run/cluster_table.h"
#include "run/plot_moments.h"
#include "run/run_settings.h"
#include "run/wirecenter_run.h"

namespace wcref {

using namespace wc;

// For the cell's own cluster the result is the noise saved by taking it out; for another cluster
// it is the noise added by putting it in. Moves that break a limit give kForbiddenMove. The stored
// noise of cluster l must match its present cells, or the difference is wrong.
int64_t literalNoiseMatrixElement(const WirecenterRun& run, int32_t g, int32_t l) {
    const CellTable& cells = run.cells;
    const int32_t n = cells.size();
    const RasterCell& cell = cells[g];
    const int32_t limit = run.effectiveDistanceLimit;
    LineSums sums;
    if (cell.cluster == l) {
        for (int32_t k = 1; k <= n; ++k) {
            if (k != g && cells[k].cluster == l) sums.add(cells[k]);
        }
        // Without the cell the cluster would have no lines left, so the cell has to stay.
        if (sums.lines == 0) return kForbiddenMove;
        Centre c = lineWeightedCentre(sums);
        int64_t noise = 0;
        for (int32_t k = 1; k <= n; ++k) {
            if (k == g || cells[k].cluster != l) continue;
            int32_t d = rectilinearDistance(cells[k], c.x, c.y);
            // Taking a cell out also shifts the centre, which can leave a remaining cell beyond
            // the limit.
            if (d > limit) return kForbiddenMove;
            noise += static_cast<int64_t>(cells[k].lines) * d;
        }
        // With a cluster noise of 5000 and 3200 left without the cell, the result is 1800. If
        // joining another cluster raises its noise from 4000 to 5000, that element is 1000 and the
        // move gains 800.
        return run.clusters[l].noise - noise;
    }
    for (int32_t k = 1; k <= n; ++k) {
        if (cells[k].cluster == l) sums.add(cells[k]);
    }
    sums.add(cell);
    Centre c = lineWeightedCentre(sums);
    int32_t dg = rectilinearDistance(cell, c.x, c.y);
    if (sums.lines > run.lineLimit || dg > limit) return kForbiddenMove;
    int64_t noise = static_cast<int64_t>(cell.lines) * dg;
    for (int32_t k = 1; k <= n; ++k) {
        if (cells[k].cluster != l) continue;
        int32_t d = rectilinearDistance(cells[k], c.x, c.y);
        if (d > limit) return kForbiddenMove;
        noise += static_cast<int64_t>(cells[k].lines) * d;
    }
    return noise - run.clusters[l].noise;
}

namespace {

void rebuildFromCells(WirecenterRun& run, int32_t l) {
    int64_t lines = 0;
    int32_t count = 0;
    for (const RasterCell& cell : run.cells) {
        if (cell.cluster == l) {
            lines += cell.lines;
            ++count;
        }
    }
    Cluster& cluster = run.clusters[l];
    cluster.lines = checkedInt32(lines);
    cluster.cellCount = static_cast<int16_t>(count);
    Centre c = lineWeightedCentre(run.cells, l);
    cluster.x = c.x;
    cluster.y = c.y;
    // Needs a scan of its own, since the distances depend on the centre that the first scan made
    // possible.
    int64_t noise = 0;
    for (const RasterCell& cell : run.cells) {
        if (cell.cluster == l) {
            noise += static_cast<int64_t>(cell.lines) * rectilinearDistance(cell, c.x, c.y);
        }
    }
    cluster.noise = noise;
}

}  // namespace

std::vector<FullOptimizationMove> literalFullOptimization(WirecenterRun& run,
                                                          const RunSettings& settings) {
    std::vector<FullOptimizationMove> moves;
    const int32_t n = run.cellCount();
    const int32_t u = run.clusterCount();

    run.view.logLine("Computing noise matrix");
    run.view.showStatus({});
    // Row g, column l: the element of cell g and cluster l.
    Table1<Table1<int64_t>> matrix(n);
    for (int32_t g = 1; g <= n; ++g) {
        if (g % 100 == 0) {
            run.view.showStatus({textLine("Percent completed: ", roundTo<int32_t>(100.0 * g / n))});
        }
        matrix[g] = Table1<int64_t>(u);
        // Relies on the caller having set the noise of each cluster; run.currentNoise must also be
        // set, as it is only adjusted below.
        for (int32_t l = 1; l <= u; ++l) matrix[g][l] = literalNoiseMatrixElement(run, g, l);
    }
    if (settings.make_plot) run.view.logLine("From is blue, To is green.");

    const float budget = static_cast<float>(numericScan(settings.Opt_time) * 60.0);
    const double start = run.clock();
    long pass = 0;
    for (;;) {
        ++pass;
        const double passStart = run.clock();
        int64_t bestGain = 0;
        int32_t bestCell = 0, bestCluster = 0;
        for (int32_t g = 1; g <= n; ++g) {
            int64_t x = matrix[g][run.cells[g].cluster];
            // The cell may not leave its cluster, so its whole row is out of the question.
            if (x == kForbiddenMove) continue;
            for (int32_t l = 1; l <= u; ++l) {
                if (matrix[g][l] == kForbiddenMove) continue;
                int64_t gain = x - matrix[g][l];
                // The cell's own cluster needs no exception: its gain is 0, which is never greater
                // than bestGain. Equal gains go to the lowest cell, then the lowest cluster.
                if (gain > bestGain) {
                    bestGain = gain;
                    bestCell = g;
                    bestCluster = l;
                }
            }
        }
        if (bestCell == 0) break;

        const int32_t from = run.cells[bestCell].cluster;
        const int32_t to = bestCluster;
        run.cells[bestCell].cluster = to;
        rebuildFromCells(run, from);
        rebuildFromCells(run, to);
        // Only these two columns can have changed, as the other clusters keep their cells and
        // centres. Every cell needs them renewed, not just the one that moved.
        for (int32_t g = 1; g <= n; ++g) {
            matrix[g][from] = literalNoiseMatrixElement(run, g, from);
            matrix[g][to] = literalNoiseMatrixElement(run, g, to);
        }
        // The total is carried forward, not summed again; bestGain is exactly what the two
        // clusters lost together.
        run.currentNoise -= bestGain;
        moves.push_back({bestCell, from, to, bestGain});

        std::vector<std::string> status;
        status.push_back(textLine("Pass: ", static_cast<int64_t>(pass)));
        status.push_back(textLine("(From, To): ", from, to));
        status.push_back(textLine("Current noise: ", run.currentNoise));
        if (run.currentNoise > 0) {
            // Adding bestGain back gives the noise before this pass: 9800 left after a gain of 200
            // makes 200 / 10000, or 0.02.
            status.push_back(textLine(
                "Percent noise reduction: ",
                percent4(static_cast<double>(bestGain) /
                         static_cast<double>(run.currentNoise + bestGain))));
        }
        status.push_back(textLine("Time for pass: ", fixed4((run.clock() - passStart) / 60.0)));
        status.push_back(textLine("Total minutes: ", fixed4((run.clock() - start) / 60.0)));
        run.view.showStatus(status);

        if (settings.make_plot) plotAssignmentLines(run, from, to);

        // A given number of passes takes the place of the time budget. Either test comes after the
        // move, so a gainful first move is made even with a budget of zero.
        if (settings.optPasses) {
            if (pass >= *settings.optPasses) break;
        } else if (!(static_cast<double>(budget) > run.clock() - start)) {
            break;
        }
    }
    matrix.clear();
    // Kept in seconds; the cluster file divides it by 60.
    run.optimizeSeconds = run.clock() - start;
    run.view.logLine(textLine("Noise after full optimization: ", run.currentNoise));
    return moves;
}

}  // namespace wcref
