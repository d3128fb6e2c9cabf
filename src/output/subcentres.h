// What the cluster file needs beyond the final clusters: each cluster's two sub-centres
// (a main part around the centre and an outlying part), the cluster of every raster cell
// found by its raster index, and each cluster's attributes, the soil and terrain values of
// the customer location nearest to its centre.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "run/cluster_table.h"
#include "run/location_table.h"
#include "run/raster_grid.h"

namespace wc {

// Sets x1, y1, x2, y2 of every cluster from the cells that name it.
void computeSubCentres(ClusterTable& clusters, const CellTable& cells);

// The cell table laid over the full raster: entry i (1 to cellTotal) is the populated cell
// whose gridIndex is i, or an all-zero record (cluster 0) where raster cell i holds no
// lines. The populated cells are found by raster index through a RasterIndexMap, so the
// table grows with the data and not with the extent of the raster. It refers to the cell
// table it was made from, which must outlive it unchanged: a copy of the cells cost as
// much as the lookups, and fresh pages besides.
class RasterOrderTable {
public:
    RasterOrderTable() = default;
    RasterOrderTable(const CellTable& cells, const RasterGrid& grid);
    RasterOrderTable(CellTable&&, const RasterGrid&) = delete;  // it would outlive the cells

    const RasterGrid& grid() const { return grid_; }
    int32_t size() const { return grid_.cellTotal; }
    // Whether a raster index lies within 1 to cellTotal.
    bool holds(int32_t index) const { return index >= 1 && index <= grid_.cellTotal; }
    // Entry `index` (1 to cellTotal); the all-zero record where the raster cell holds no lines.
    // Inline: the attributes and the location section ask it of every location.
    const RasterCell& operator[](int32_t index) const {
        if (!holds(index)) throwOutsideRaster(index);
        const int32_t k = positions_.find(index);
        return k != RasterIndexMap::kNone ? (*cells_)[k] : empty_;
    }

private:
    [[noreturn]] void throwOutsideRaster(int32_t index) const;

    RasterCell empty_{};
    RasterGrid grid_;
    const CellTable* cells_ = nullptr;  // ascending gridIndex
    RasterIndexMap positions_;  // the number in *cells_ of each populated raster cell
};

// Lays the cell table over the full raster of `grid` (the table refers to `cells`).
RasterOrderTable spreadCellsToRaster(const CellTable& cells, const RasterGrid& grid);
RasterOrderTable spreadCellsToRaster(CellTable&&, const RasterGrid&) = delete;

// The six attribute values of a location joined by commas: Bedrock, Hardness, Soil,
// WaterTbl, MinSlope, MaxSlope, the numbers rewritten in the number form.
struct Location;
std::string attributeText(const Location& location);
std::string attributeText(const LocationTable& table, std::size_t record);

// The cluster of every record of the location table, found through its raster cell; 0
// where that cell holds no lines. A run error for a record outside the raster or naming a
// cluster beyond the `clusterCount` of the table. The attributes and the location section
// both take it, so each location is placed once.
std::vector<int32_t> clusterOfEachLocation(const RasterOrderTable& raster,
                                           const LocationTable& table, int32_t clusterCount);
// The same from the number in `cells` of each record's cell (0 for none), as the raster
// stage placed them: no raster index to work out and nothing to look up.
std::vector<int32_t> clusterOfEachLocation(const CellTable& cells,
                                           const std::vector<int32_t>& recordCells,
                                           const LocationTable& table, int32_t clusterCount);

// Gives every cluster the attributes of the location nearest to its centre (the first in
// the file on ties), from the records of the location file.
void takeOverAttributes(ClusterTable& clusters, const RasterOrderTable& raster,
                        const LocationTable& table);
// The same with the cluster of each record found already (clusterOfEachLocation).
void takeOverAttributes(ClusterTable& clusters, const LocationTable& table,
                        const std::vector<int32_t>& locationClusters);
// clusterOfEachLocation from the cells the raster stage placed the records in, and
// takeOverAttributes with those clusters, in one pass over the records: the same errors,
// attributes and clusters of the locations (returned).
std::vector<int32_t> placeLocationsTakingOverAttributes(ClusterTable& clusters,
                                                        const CellTable& cells,
                                                        const std::vector<int32_t>& recordCells,
                                                        const LocationTable& table);

}  // namespace wc
