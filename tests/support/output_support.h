// Helpers for the tests of the results stage: location records placed in feet with
// attributes of the test's choosing, and a wirecenter rasterised from such a file with
// its clusters given by hand.
#pragma once

#include <string>
#include <vector>

#include "support/test_support.h"

namespace wctest {

// A record whose projection around the centre (-100, 40) of locationFileInFeet gives
// exactly (x, y); the attributes keep LocationLine's defaults until the caller sets them.
LocationLine feetLine(int x, int y, int lines);

// The location file "CODE.in" of such records.
std::string feetFileText(const std::string& code, const std::vector<LocationLine>& records);

// Rasterises run.code's location file in run.folder with the given settings, then gives
// every cell the cluster clusterOf(cell position in the cell table, 1..N) and builds the
// cluster table with centres, lines and cell counts from the cells.
void rasteriseAndCluster(wc::WirecenterRun& run, const wc::RunSettings& settings,
                         const std::vector<int>& clusterOfCell);

}  // namespace wctest
