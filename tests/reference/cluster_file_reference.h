// The cluster file written plainly, step by step: the sub-centres and the raster
// order of results_reference, the attributes found by one pass over the location records
// with a nearest distance per cluster, and every line joined from texts, the numbers
// written by std::to_string and by printf's rules (numbers_literal). The engine's output
// stage, which places each location once and writes the file from one buffer with its
// own number writing, must give the same bytes.
#pragma once

#include <string>

#include "run/run_settings.h"
#include "run/wirecenter_run.h"

namespace wcref {

// The bytes of CODE.clu for a run whose clusters are final and whose totals are computed;
// `clockReading` is the clock's reading for the run-time line. The run is not changed.
std::string clusterFileText(const wc::WirecenterRun& run, const wc::RunSettings& settings,
                            double clockReading);

}  // namespace wcref
