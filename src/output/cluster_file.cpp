#include "output/cluster_file.h"

#include "common/run_error.h"

namespace wc {

void writeClusterFile(WirecenterRun&, const RunSettings&) {
    throw RunError(ErrorKind::NotAvailable, "the cluster file is not available in this build");
}

}  // namespace wc
