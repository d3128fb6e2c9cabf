#include "cluster/nearest_neighbor.h"

#include "common/run_error.h"

namespace wc {

void runNearestNeighborMethod(WirecenterRun&, const RunSettings&) {
    throw RunError(ErrorKind::NotAvailable, "the nearest-neighbour method is not available in this build");
}

}  // namespace wc
