// The raster stage: the bounds of the projected locations, the raster grown until at most
// 3000 cells hold lines, the populated cells and the effective distance limit.
#include "raster/raster_stage.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "common/numbers.h"
#include "common/run_error.h"
#include "common/text_line.h"
#include "input/location_file.h"
#include "run/plot_moments.h"
#include "run/run_settings.h"
#include "run/wirecenter_run.h"

namespace wc {

namespace {

// A raster cell while it is being filled. The sums of lines x x and lines x y are kept as
// whole values in doubles (exact up to 2^53) rather than 32-bit integers: they overflow 32
// bits on valid large wirecenters while their means always fit.
struct CellSums {
    double lines = 0;
    double xLines = 0;
    double yLines = 0;
    // For the message when the sums do not fit: the record line at which they first left
    // the range a cell's lines and centroid can take (0 while they are within it), and
    // the line of the cell's last record.
    long firstOutOfRange = 0;
    long lastRecord = 0;
};

// Adds a value to a whole-number accumulator as the record's integer fields take it:
// the sum is rounded to a whole number, ties to even.
inline double accumulate(double sum, double value) { return std::nearbyint(sum + value); }

// Only raster cells that hold a location are stored, found by their index in an open
// hash table sized for the records: a dense table of cellTotal records would grow with the
// extent, not the data. Raster indices start at 1, so 0 marks a free slot.
class SparseRaster {
public:
    explicit SparseRaster(std::size_t records) {
        std::size_t capacity = 16;
        while (capacity < 2 * records) capacity *= 2;
        keys_.assign(capacity, 0);
        sums_.resize(capacity);
    }
    CellSums& operator[](int32_t index) {
        const std::size_t mask = keys_.size() - 1;
        // Fibonacci hashing spreads neighbouring indices over the table.
        std::size_t slot = (static_cast<uint32_t>(index) * 2654435769u) & mask;
        while (keys_[slot] != index) {
            if (keys_[slot] == 0) {
                keys_[slot] = index;
                break;
            }
            slot = (slot + 1) & mask;
        }
        return sums_[slot];
    }
    // The populated cells' indices (lines above 0), ascending.
    std::vector<int32_t> populatedIndices() const {
        std::vector<int32_t> indices;
        for (std::size_t slot = 0; slot < keys_.size(); ++slot) {
            if (keys_[slot] != 0 && sums_[slot].lines > 0) indices.push_back(keys_[slot]);
        }
        std::sort(indices.begin(), indices.end());
        return indices;
    }

private:
    std::vector<int32_t> keys_;
    std::vector<CellSums> sums_;
};

// Runs a step that works on a setting's value: the error names the setting.
template <typename F>
auto ofSetting(const char* caption, const std::string& text, F&& step) {
    try {
        return step();
    } catch (const RunError& error) {
        throw RunError(error.kind(), std::string(caption) + " " + quotedText(text) + ": " +
                                         error.message(),
                       error.file(), error.line());
    }
}

// The same for a step that works on the whole file (cell sums): the error names the file.
template <typename F>
auto ofFile(const std::string& file, F&& step) {
    try {
        return step();
    } catch (const RunError& error) {
        if (!error.file().empty()) throw;
        throw RunError(error.kind(), error.message(), file);
    }
}

// The location table of the wirecenter: the one the old-format conversion handed over, or
// the location file read now. A record the conversion wrote that the reading would refuse
// fails here, where the reading would.
const LocationTable& takeLocations(WirecenterRun& run) {
    const LocationTable& table = locationTableOf(run);
    if (table.failure) std::rethrow_exception(table.failure);
    return table;
}

// The bounds pass: the smallest and largest projected positions.
RasterGrid boundsOf(const LocationTable& table) {
    RasterGrid bounds;
    bounds.maxX = bounds.maxY = INT32_MIN;
    bounds.minX = bounds.minY = INT32_MAX;
    for (const ProjectedPoint& p : table.points) {
        if (p.x > bounds.maxX) bounds.maxX = p.x;
        if (p.x < bounds.minX) bounds.minX = p.x;
        if (p.y > bounds.maxY) bounds.maxY = p.y;
        if (p.y < bounds.minY) bounds.minY = p.y;
    }
    return bounds;
}


// Fills the cells of one raster step and returns the populated ones in index order.
CellTable populatedCells(const LocationTable& table, const RasterGrid& grid) {
    SparseRaster raster(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const double lines = table.lines[i];
        const ProjectedPoint p = table.points[i];
        CellSums& cell = raster[cellIndexOf(grid, p.x, p.y)];
        cell.yLines = accumulate(cell.yLines, lines * p.y);
        cell.xLines = accumulate(cell.xLines, lines * p.x);
        cell.lines = accumulate(cell.lines, lines);
        cell.lastRecord = table.lineOf(i);
        if (cell.firstOutOfRange == 0 &&
            (!(std::fabs(cell.lines) <= INT32_MAX) || !std::isfinite(cell.xLines) ||
             !std::isfinite(cell.yLines)))
            cell.firstOutOfRange = table.lineOf(i);
    }
    const std::vector<int32_t> indices = raster.populatedIndices();
    CellTable cells;
    cells.reserve(static_cast<int>(indices.size()));
    for (int32_t index : indices) {
        const CellSums& sums = raster[index];
        RasterCell cell;
        cell.gridIndex = index;
        try {
            cell.lines = roundTo<int32_t>(sums.lines);
            cell.x = roundTo<int32_t>(sums.xLines / sums.lines);
            cell.y = roundTo<int32_t>(sums.yLines / sums.lines);
        } catch (const RunError& error) {
            // The record that took the sums out of range is the one to mend.
            throw RunError(error.kind(),
                           "this record takes the lines or the centroid of its raster cell " +
                               trimmedNumberText(index) + " out of range: " + error.message(),
                           table.file,
                           sums.firstOutOfRange ? sums.firstOutOfRange : sums.lastRecord);
        }
        cells.push_back(cell);
    }
    return cells;
}

struct SizedRaster {
    RasterGrid grid;
    CellTable cells;
};

// Raster sizing: grow the cell side by the raster size until at most 3000 cells hold lines.
SizedRaster sizeRaster(const LocationTable& table, const RasterGrid& bounds,
                       const RunSettings& settings) {
    const int32_t step = ofSetting("Raster Size", settings.raster_size,
                                   [&] { return roundTo<int32_t>(numericScan(settings.raster_size)); });
    if (step <= 0) {
        throw RunError(ErrorKind::DivisionByZero,
                       "Raster Size \"" + settings.raster_size + "\" must be a positive number");
    }
    int32_t rasterLength = 0;
    SizedRaster sized;
    while (true) {
        rasterLength = ofSetting("Raster Size", settings.raster_size, [&] {
            return checkedInt32(static_cast<int64_t>(rasterLength) + step);
        });
        sized.grid = ofFile(table.file, [&] { return sizedGrid(bounds, rasterLength); });
        sized.cells = populatedCells(table, sized.grid);
        if (sized.cells.size() <= kMaxPopulatedCells) break;
    }
    if (sized.cells.empty()) {
        throw RunError(ErrorKind::BadRecord, "no customer location of the file has lines",
                       table.file);
    }
    return sized;
}

// Spread pass: the largest distance of a location from its cell's centroid, plus the side
// of its block. A location whose cell holds no lines has no centroid and is left out.
int64_t largestSpread(const LocationTable& table, const RasterGrid& grid,
                      const CellTable& cells) {
    int64_t largest = INT32_MIN;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const ProjectedPoint p = table.points[i];
        const RasterCell* cell = findCell(cells, cellIndexOf(grid, p.x, p.y));
        if (cell == nullptr) continue;
        int64_t d = rectilinearDistance(p.x, p.y, cell->x, cell->y);
        const double area = table.area[i];
        if (area > 0) {
            try {
                d += roundTo<int32_t>(std::sqrt(area * 1000 * kFeetPerMetre * kFeetPerMetre));
            } catch (const RunError& error) {
                throw RunError(error.kind(), error.message(), table.file, table.lineOf(i));
            }
        }
        if (d > largest) largest = d;
    }
    return largest;
}

}  // namespace

void buildRaster(WirecenterRun& run, const RunSettings& settings) {
    PanelView& view = run.view;
    view.logLine(textLine("Wirecenter: ", run.code));
    view.logLine("Rasterizing customer locations.");

    const LocationTable& table = takeLocations(run);
    run.projection = table.projection;
    const RasterGrid bounds = boundsOf(table);
    const int32_t count = static_cast<int32_t>(table.size());
    run.locationCount = count;
    view.logLine(textLine("The number of customer locations: ", count));
    if (count == 0) {
        throw RunError(ErrorKind::BadRecord, "the location file holds no customer locations",
                       table.file);
    }

    SizedRaster sized = sizeRaster(table, bounds, settings);
    const int64_t spread = largestSpread(table, sized.grid, sized.cells);
    run.effectiveDistanceLimit = ofSetting("Distance Limit", settings.distance_limit, [&] {
        return roundTo<int32_t>(numericScan(settings.distance_limit) - static_cast<double>(spread));
    });
    view.logLine(textLine("The effective distLimit: ", run.effectiveDistanceLimit));

    run.lineLimit = ofSetting("Line Limit", settings.line_limit,
                              [&] { return roundTo<int32_t>(numericScan(settings.line_limit)); });

    run.grid = sized.grid;
    run.cells = std::move(sized.cells);
    view.logLine(textLine("The number of raster cells: ", run.grid.cellTotal));
    view.logLine(textLine("The number of populated raster cells: ", run.cells.size()));

    if (settings.make_plot) plotPopulatedCells(run);
}

}  // namespace wc
