#include "optimize/second_reassignment.h"

#include "common/run_error.h"

namespace wc {

void runSecondReassignment(WirecenterRun&, const RunSettings&) {
    throw RunError(ErrorKind::NotAvailable, "the second reassignment is not available in this build");
}

int32_t countClustersAboveLineLimit(WirecenterRun&) { return 0; }

}  // namespace wc
