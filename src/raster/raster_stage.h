// The raster stage: projects the locations, sizes the raster until at most 3000 cells
// hold lines, builds the cell table and derives the effective distance limit.
#pragma once

#include <filesystem>

#include "common/geometry.h"

namespace wc {

struct WirecenterRun;
struct RunSettings;
struct Location;

inline constexpr int kMaxPopulatedCells = 3000;

void buildRaster(WirecenterRun& run, const RunSettings& settings);

// One record projected around the file's centre as the raster stage takes it: a position
// beyond 32 bits is an overflow naming the record's line, or the centre line (line 3) when
// the centre is no position in degrees. The check before a run projects with it too.
ProjectedPoint projectRecord(const Projection& projection, const Location& location,
                             const std::filesystem::path& file, long recordLine);

}  // namespace wc
