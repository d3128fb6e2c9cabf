// The second reassignment and the line-limit check: the last pass over the clusters
// before the totals, and the count of clusters still above the line limit.
#include "optimize/second_reassignment.h"

#include "common/text_line.h"
#include "optimize/reassignment.h"
#include "run/wirecenter_run.h"

namespace wc {

void runSecondReassignment(WirecenterRun& run, const RunSettings& settings) {
    runReassignmentPasses(run, settings, RecentringRule::Second, "Noise after 2nd reassignment: ");
    // No pass follows: what the passes knew of the nearest centres is of no more use.
    run.nearestCentres.reset();
}

int32_t countClustersAboveLineLimit(WirecenterRun& run) {
    int32_t count = 0;
    for (const Cluster& c : run.clusters) {
        if (c.lines > run.lineLimit) ++count;
    }
    run.view.logLine(textLine("Clusters above linelimit: ", count));
    return count;
}

}  // namespace wc
