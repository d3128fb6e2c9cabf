// The raster stage: projects the locations, sizes the raster until at most 3000 cells
// hold lines, builds the cell table and derives the effective distance limit.
#pragma once

namespace wc {

class LineReader;
struct WirecenterRun;
struct RunSettings;

inline constexpr int kMaxPopulatedCells = 3000;

// `opened`, when given, is the file the list line names, open since the format check
// (locationTableOf).
void buildRaster(WirecenterRun& run, const RunSettings& settings, LineReader* opened = nullptr);

}  // namespace wc
