// The full optimisation: a timed best-improvement search over single-cell moves, driven
// by the noise matrix of removal gains and addition costs.
#pragma once

#include <cstdint>
#include <vector>

namespace wc {

struct WirecenterRun;
struct RunSettings;

// The forbidden mark of the noise matrix.
inline constexpr int64_t kForbiddenMove = -2147483648LL;

// The element for cell g and cluster l, from the tables as they are at the call.
int64_t noiseMatrixElement(const WirecenterRun& run, int32_t cell, int32_t cluster);

void runFullOptimization(WirecenterRun& run, const RunSettings& settings);

// One applied move: the cell, the cluster it left, the cluster it joined, the noise saved.
struct FullOptimizationMove {
    int32_t cell = 0;
    int32_t from = 0;
    int32_t to = 0;
    int64_t gain = 0;
    bool operator==(const FullOptimizationMove&) const = default;
};

// runFullOptimization, returning the moves in the order they were applied.
//
// The pass loop ends when no move lowers the noise, or after the pass in which the time
// budget (Opt_time minutes) ran out. When settings.optPasses is set the time budget is
// not consulted at all: the loop ends after that many passes instead (at least one runs),
// so that a batch run gives the same clusters on any machine.
std::vector<FullOptimizationMove> runFullOptimizationMoves(WirecenterRun& run,
                                                           const RunSettings& settings);

}  // namespace wc
