#include "input/old_format.h"

#include "common/run_error.h"

namespace wc {

void convertOldFormat(WirecenterRun&, const RunSettings&) {
    throw RunError(ErrorKind::NotAvailable, "the location file is in the old block format, whose conversion is not available in this build");
}

}  // namespace wc
