// The totals of a wirecenter and the cost per line from the fixed regression on the
// logarithms of the clusters, the lines and the mean line distance.
#include "output/cost.h"

#include <cmath>

#include "common/numbers.h"
#include "common/run_error.h"
#include "run/wirecenter_run.h"

namespace wc {

namespace {

// The regression on the logarithms: rows in table order, each a coefficient and its factor.
// The terms are summed from the first row to the last; the order fixes the last bits.
double logCost(double u, double n, double d) {
    const double terms[10] = {
        3.64475 * 1.0,      0.718698 * u,       0.0596344 * (u * u),  0.325831 * n,
        -0.0846681 * (u * n), 0.0438639 * (n * n), 0.752585 * d,        -0.00120694 * (u * d),
        -0.0210461 * (n * d), -0.004223 * (d * d),
    };
    double sum = 0;
    for (double term : terms) sum += term;
    return sum;
}

}  // namespace

double estimateCost(int64_t clusters, int64_t totalLines, int64_t totalLineDistance) {
    if (clusters < 1 || totalLines < 1 || totalLineDistance < 1) {
        throw RunError(ErrorKind::Overflow,
                       "the cost estimate needs at least one cluster, one line and a positive "
                       "total line distance (clusters" +
                           numberText(clusters) + ", lines" + numberText(totalLines) +
                           ", line distance" + numberText(totalLineDistance) + ")");
    }
    const double lines = static_cast<double>(totalLines);
    const double u = std::log(static_cast<double>(clusters));
    const double n = std::log(lines);
    const double d = std::log(static_cast<double>(totalLineDistance) / lines);
    return std::exp(logCost(u, n, d));
}

void computeTotals(WirecenterRun& run) {
    int64_t totalLines = 0;
    for (const Cluster& c : run.clusters) totalLines += c.lines;
    run.totalLines = totalLines;

    // Half a raster length per line stands for the spread of the lines inside their cells.
    const double distance = static_cast<double>(run.currentNoise) +
                            static_cast<double>(totalLines) * run.grid.rasterLength / 2.0;
    run.totalLineDistance = static_cast<int64_t>(roundHalfEven(distance));

    // One line, no noise and a raster length of 1 give a distance of 0.5, which rounds to
    // 0: the mean line distance has no logarithm, and an infinite cost is no answer.
    if (run.totalLineDistance < 1 || totalLines < 1 || run.clusterCount() < 1) {
        throw RunError(ErrorKind::Overflow,
                       "wirecenter " + run.code +
                           ": no cost per line can be estimated: the total line distance is" +
                           numberText(run.totalLineDistance) + " for" + numberText(totalLines) +
                           " lines in" + numberText(run.clusterCount()) +
                           " clusters (raster length" + numberText(run.grid.rasterLength) +
                           "); its logarithm is undefined");
    }
    run.estimatedTotalCost = estimateCost(run.clusterCount(), totalLines, run.totalLineDistance);
    run.costPerLine = fixed4(run.estimatedTotalCost / static_cast<double>(totalLines));
}

}  // namespace wc
