// The raster stage: projects the locations, sizes the raster until at most 3000 cells
// hold lines, builds the cell table and derives the effective distance limit.
#pragma once

namespace wc {

struct WirecenterRun;
struct RunSettings;

inline constexpr int kMaxPopulatedCells = 3000;

void buildRaster(WirecenterRun& run, const RunSettings& settings);

}  // namespace wc
