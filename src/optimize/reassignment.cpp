#include "optimize/reassignment.h"

#include "common/run_error.h"

namespace wc {

int64_t reassignmentPass(WirecenterRun&, const RunSettings&, RecentringRule) {
    throw RunError(ErrorKind::NotAvailable, "the reassignment passes are not available in this build");
}

int runReassignmentPasses(WirecenterRun&, const RunSettings&, RecentringRule, const std::string&) {
    throw RunError(ErrorKind::NotAvailable, "the reassignment passes are not available in this build");
}

bool selectFullOptimization(const WirecenterRun&, const RunSettings&) { return false; }

}  // namespace wc
