// The nearest-neighbour method written out step by step, with its two full N x N
// matrices and a scan of every pair in every pass. It is slow (quadratic per pass) and
// exists only as the reference that the fast method is checked against, and benchmarked
// beside.
#pragma once

namespace wc {
struct WirecenterRun;
struct RunSettings;
}  // namespace wc

namespace wcref {

void runNearestNeighborMethodLiteral(wc::WirecenterRun& run, const wc::RunSettings& settings);

}  // namespace wcref
