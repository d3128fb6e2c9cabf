// The results stage done plainly, step by step: each cluster's working list
// gathered by a scan of the whole cell table and its group sums summed afresh in every
// repetition; the raster-order table built in place as a dense table of cellTotal entries.
// The fast forms of src/output are compared with these.
#pragma once

#include "common/table.h"
#include "run/cluster_table.h"
#include "run/raster_grid.h"

namespace wcref {

void computeSubCentres(wc::ClusterTable& clusters, const wc::CellTable& cells);

// The dense raster-order table: entry i is the cell whose gridIndex is i, or all zeros.
wc::Table1<wc::RasterCell> spreadCellsToRaster(wc::CellTable cells, const wc::RasterGrid& grid);

}  // namespace wcref
