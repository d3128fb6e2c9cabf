// The raster stage as its steps read, on the records of a location file: the bounds pass,
// the sizing steps each filling every raster cell that a location falls into and walking
// the cells in raster index order, the spread pass looking up each location's cell, and
// the compaction. The raster cells that no location falls into hold 0 lines and are never
// populated, so an ordered map of the cells with locations stands for the full table of
// cellTotal records without its memory. The engine's raster stage is compared with it.
#pragma once

#include <cstdint>

#include "run/location_table.h"
#include "run/raster_grid.h"

namespace wcref {

struct RasterLiteral {
    wc::RasterGrid grid;
    wc::CellTable cells;
    int64_t largestSpread = 0;
};

// `rasterSize`: the whole value of the raster size, above 0. The records' sums stay in range.
RasterLiteral buildRasterLiteral(const wc::LocationTable& table, int32_t rasterSize);

}  // namespace wcref
