// The state of the wirecenter in process. The run driver creates one per list line,
// hands it to every stage in turn and drops it when the cluster file is written. It owns
// everything a wirecenter needs (tables, random generator, clock, view), so two
// wirecenters can run at the same time in one process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/files.h"
#include "common/random.h"
#include "run/cluster_table.h"
#include "run/location_table.h"
#include "run/plot_geometry.h"
#include "run/raster_grid.h"
#include "run/run_view.h"

namespace wc {

struct WirecenterRun {
    WirecenterRun(PanelView& v, PlotView& p, std::filesystem::path f, Clock c)
        : view(v),
          plotView(p),
          folder(std::move(f)),
          files(std::make_shared<FolderIndex>(folder)),
          clock(std::move(c)) {}
    // A front end that shows both.
    WirecenterRun(RunView& v, std::filesystem::path f, Clock c)
        : WirecenterRun(v, v, std::move(f), std::move(c)) {}

    PanelView& view;
    PlotView& plotView;
    // The stage under way, for a message when a failure of the platform's library (memory
    // above all) ends the wirecenter.
    const char* stage = "start";
    std::filesystem::path folder;  // the working folder
    // The names of the working folder; a run of many wirecenters shares one, so that the
    // folder is listed once (the run driver and the batch set it).
    std::shared_ptr<FolderIndex> files;
    Clock clock;
    RandomGenerator random;

    std::string listLine;
    std::string code;  // 8 characters at most, upper case
    double startTime = 0;
    double optimizeSeconds = 0;
    bool fullOptimizationChosen = false;

    // After an old-format conversion: the file that holds the old data (CODE.in1) and, for
    // each record of the converted location file in order, the line of the old file it
    // came from. A later error in a converted record then names the line a planner can
    // mend, not a line of a file the conversion made.
    std::string convertedFrom;
    std::vector<int32_t> convertedLines;

    // The records of the location file, read once by the raster stage (or handed over by
    // the old-format conversion) and used by every pass over them.
    std::optional<LocationTable> locations;

    // Raster stage.
    Projection projection;
    RasterGrid grid;
    CellTable cells;
    int32_t locationCount = 0;
    int32_t effectiveDistanceLimit = 0;
    int32_t lineLimit = 0;  // the whole value of line_limit
    // Where the raster stage placed the records: the number in `cells` of each record's
    // raster cell under `grid` (0 where that cell holds no lines), with that grid and the
    // raster index of each cell it was made for. The results stage takes each location's
    // cluster from it while the grid and the cells are still those (recordCellsHold),
    // instead of placing every location again.
    struct RecordCells {
        RasterGrid grid;
        std::vector<int32_t> cellIndices;  // the gridIndex of cells 1, 2, ...
        std::vector<int32_t> cellOf;       // per record, in file order
    } recordCells;

    // Clustering and optimisation.
    ClusterTable clusters;
    // What the reassignment passes know of every cell's nearest centre, kept from the
    // first reassignment to the second so that the second starts from it; only for speed,
    // owned by the optimisation stage and opaque here.
    std::shared_ptr<void> nearestCentres;
    int64_t beginningNoise = 0;
    int64_t currentNoise = 0;
    // Kept from wirecenter to wirecenter: the fraction the divisive method last set.
    float lineFillFraction = 0;

    // Results.
    int64_t totalLines = 0;
    int64_t totalLineDistance = 0;
    double estimatedTotalCost = 0;
    double costPerLine = 0;

    PlotGeometry plot;

    // A name of the working folder, found ignoring case (FolderIndex::resolve).
    std::filesystem::path resolve(const std::string& name) const { return files->resolve(name); }
    // The location file of the wirecenter: the code followed by ".in".
    std::filesystem::path locationFile() const;
    std::filesystem::path clusterFileName() const;
    int32_t clusterCount() const { return clusters.size(); }
    int32_t cellCount() const { return cells.size(); }
    // Whether recordCells describes the `records` records under the run's grid and cells.
    bool recordCellsHold(std::size_t records) const {
        const RasterGrid& g = recordCells.grid;
        if (recordCells.cellOf.size() != records ||
            recordCells.cellIndices.size() != static_cast<std::size_t>(cells.size()) ||
            g.minX != grid.minX || g.maxX != grid.maxX || g.minY != grid.minY ||
            g.maxY != grid.maxY || g.rasterLength != grid.rasterLength ||
            g.columns != grid.columns || g.rows != grid.rows || g.cellTotal != grid.cellTotal) {
            return false;
        }
        for (int32_t k = 1; k <= cells.size(); ++k) {
            if (cells[k].gridIndex != recordCells.cellIndices[static_cast<std::size_t>(k - 1)]) {
                return false;
            }
        }
        return true;
    }
};

}  // namespace wc
