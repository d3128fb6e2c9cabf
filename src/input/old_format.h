// The older fixed-column block format: one line per block, no header. Such a file is
// converted into a location file ("CODE.in") before use; the old file is kept as
// "CODE.in1". Large blocks are divided into sub-blocks and their lines scattered at random
// with the wirecenter's generator.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace wc {

struct WirecenterRun;
struct RunSettings;

void convertOldFormat(WirecenterRun& run, const RunSettings& settings);

class RunError;

// Applies every rule of the conversion to an old-format file without converting it: no
// copy, no location file, no draws. Each error is reported (its line named) and the check
// goes on with the next line; an error that leaves nothing to convert (no lines, no
// sub-block side) ends it.
void checkOldFormat(const std::filesystem::path& file, const std::string& code,
                    const RunSettings& settings,
                    const std::function<void(const RunError&)>& report);

// Sub-blocks per side of a divided block: the block's side over the sub-block side, plus
// one, rounded ties to even (a side of 1.5 sub-blocks gives 2, of 1.6 gives 3).
int32_t subBlocksPerSide(double areaSquareFeet, int32_t subBlockSide);

}  // namespace wc
