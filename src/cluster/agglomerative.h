// The agglomerative method: bottom-up joining of the closest allowed pair of nodes (free
// cells and clusters) below the effective distance limit.
#pragma once

#include <cstdint>
#include <vector>

namespace wc {

struct WirecenterRun;
struct RunSettings;

// One pass that found a pair: its two node numbers (cell i is node i, cluster k is node
// N + k; a < b), their distance and whether the pair was joined or refused.
struct AgglomerativeStep {
    int32_t a = 0, b = 0;
    int32_t distance = 0;
    bool joined = false;
    bool operator==(const AgglomerativeStep&) const = default;
};

void runAgglomerativeMethod(WirecenterRun& run, const RunSettings& settings);

// The same, recording every pass's pair in `trace` when it is given, so that other forms
// of the method can be compared pass by pass.
void runAgglomerativeMethod(WirecenterRun& run, const RunSettings& settings,
                            std::vector<AgglomerativeStep>* trace);

}  // namespace wc
