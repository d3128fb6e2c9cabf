// The full optimisation: a timed best-improvement search over single-cell moves, driven
// by the noise matrix of removal gains and addition costs.
#pragma once

#include <cstdint>

namespace wc {

struct WirecenterRun;
struct RunSettings;

// The forbidden mark of the noise matrix.
inline constexpr int64_t kForbiddenMove = -2147483648LL;

// The element for cell g and cluster l, from the tables as they are at the call.
int64_t noiseMatrixElement(const WirecenterRun& run, int32_t cell, int32_t cluster);

void runFullOptimization(WirecenterRun& run, const RunSettings& settings);

}  // namespace wc
