// The older fixed-column block format: one line per block, no header. Such a file is
// converted into a location file ("CODE.in") before use; the old file is kept as
// "CODE.in1". Large blocks are divided into sub-blocks and their lines scattered at random
// with the wirecenter's generator.
#pragma once

namespace wc {

struct WirecenterRun;
struct RunSettings;

void convertOldFormat(WirecenterRun& run, const RunSettings& settings);

}  // namespace wc
