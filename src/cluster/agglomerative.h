// The agglomerative method: bottom-up joining of the closest allowed pair of nodes (free
// cells and clusters) below the effective distance limit.
#pragma once

namespace wc {

struct WirecenterRun;
struct RunSettings;

void runAgglomerativeMethod(WirecenterRun& run, const RunSettings& settings);

}  // namespace wc
