#include "cluster/agglomerative.h"

#include "common/run_error.h"

namespace wc {

void runAgglomerativeMethod(WirecenterRun&, const RunSettings&) {
    throw RunError(ErrorKind::NotAvailable, "the agglomerative method is not available in this build");
}

}  // namespace wc
