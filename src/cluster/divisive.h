// The divisive method (the default): splits clusters off one cluster holding every cell,
// each seeded with the cell farthest from the remainder's centre and grown greedily, then
// merges clusters of fewer than 20 lines into neighbours.
#pragma once

namespace wc {

struct WirecenterRun;
struct RunSettings;

void runDivisiveMethod(WirecenterRun& run, const RunSettings& settings);

}  // namespace wc
