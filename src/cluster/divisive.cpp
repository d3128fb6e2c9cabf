#include "cluster/divisive.h"

#include "common/run_error.h"

namespace wc {

void runDivisiveMethod(WirecenterRun&, const RunSettings&) {
    throw RunError(ErrorKind::NotAvailable, "the divisive method is not available in this build");
}

}  // namespace wc
