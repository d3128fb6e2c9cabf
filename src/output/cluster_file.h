// The cluster file "CODE.clu": the summary, one line per cluster and one line per customer
// location. Computes the sub-centres and the attributes on the way, as the file needs them.
#pragma once

namespace wc {

struct WirecenterRun;
struct RunSettings;

void writeClusterFile(WirecenterRun& run, const RunSettings& settings);

}  // namespace wc
