#include "output/cost.h"

#include "common/run_error.h"

namespace wc {

double estimateCost(int64_t, int64_t, int64_t) {
    throw RunError(ErrorKind::NotAvailable, "the cost estimate is not available in this build");
}

void computeTotals(WirecenterRun&) {
    throw RunError(ErrorKind::NotAvailable, "the cost estimate is not available in this build");
}

}  // namespace wc
