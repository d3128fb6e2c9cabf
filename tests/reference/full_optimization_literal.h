// The full optimisation exactly as its rule reads: every element of the noise matrix is a
// scan of the whole cell table, every pass scans the whole matrix, and after a move the
// two clusters are rebuilt and their columns recomputed by further scans of the cell
// table. The fast stage is compared with this on generated wirecenters.
#pragma once

#include <cstdint>
#include <vector>

#include "optimize/full_optimization.h"

namespace wc {
struct WirecenterRun;
struct RunSettings;
}  // namespace wc

namespace wcref {

int64_t literalNoiseMatrixElement(const wc::WirecenterRun& run, int32_t cell, int32_t cluster);

// The whole stage with its log lines, status blocks and plot moments; returns the moves.
std::vector<wc::FullOptimizationMove> literalFullOptimization(wc::WirecenterRun& run,
                                                              const wc::RunSettings& settings);

}  // namespace wcref
