#include "optimize/full_optimization.h"

#include "common/run_error.h"

namespace wc {

int64_t noiseMatrixElement(const WirecenterRun&, int32_t, int32_t) {
    throw RunError(ErrorKind::NotAvailable, "the full optimisation is not available in this build");
}

void runFullOptimization(WirecenterRun&, const RunSettings&) {
    throw RunError(ErrorKind::NotAvailable, "the full optimisation is not available in this build");
}

}  // namespace wc
