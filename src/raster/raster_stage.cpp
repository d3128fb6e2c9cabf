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
};

// Adds a value to a whole-number accumulator as the record's integer fields take it:
// the sum is rounded to a whole number, ties to even.
inline double accumulate(double sum, double value) { return std::nearbyint(sum + value); }

inline void addRecord(CellSums& cell, double lines, ProjectedPoint p) {
    cell.yLines = accumulate(cell.yLines, lines * p.y);
    cell.xLines = accumulate(cell.xLines, lines * p.x);
    cell.lines = accumulate(cell.lines, lines);
}

// Whether the sums have left the range that a cell's lines and centroid can take.
inline bool outOfRange(const CellSums& cell) {
    return !(std::fabs(cell.lines) <= INT32_MAX) || !std::isfinite(cell.xLines) ||
           !std::isfinite(cell.yLines);
}

// One raster sizing step: every record's cell, the cells' sums, and the populated cells.
// The last step's record cells serve the spread pass.
class RasterStep {
public:
    explicit RasterStep(const LocationTable& table)
        : table_(table), exact_(sumsAreExact(table)) {}

    // Fills the cells of the raster `grid` and returns the populated ones in index order.
    CellTable populatedCells(const RasterGrid& grid) {
        const std::size_t n = table_.size();
        // The cells that hold a location, numbered from 0 in the order of their first
        // location; kept from step to step, so the steps after the first allocate nothing.
        slots_.reset(grid.cellTotal, n);
        sums_.clear();
        indexOf_.clear();
        recordSlot_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const ProjectedPoint p = table_.points[i];
            const int32_t index = cellIndexOf(grid, p.x, p.y);
            const int32_t slot = slots_.findOrAdd(index, static_cast<int32_t>(sums_.size()));
            if (static_cast<std::size_t>(slot) == sums_.size()) {
                sums_.emplace_back();
                indexOf_.push_back(index);
            }
            CellSums& sums = sums_[static_cast<std::size_t>(slot)];
            if (exact_) {
                sums.yLines += table_.lines[i] * p.y;
                sums.xLines += table_.lines[i] * p.x;
                sums.lines += table_.lines[i];
            } else {
                addRecord(sums, table_.lines[i], p);
            }
            recordSlot_[i] = slot;
        }

        // The populated slots in ascending raster index.
        std::vector<int32_t> order;
        order.reserve(sums_.size());
        if (slots_.dense()) {
            const std::vector<int32_t>& table = slots_.denseTable();
            for (std::size_t index = 1; index < table.size(); ++index) {
                const int32_t slot = table[index];
                if (slot != RasterIndexMap::kNone && sums_[static_cast<std::size_t>(slot)].lines > 0)
                    order.push_back(slot);
            }
        } else {
            for (std::size_t slot = 0; slot < sums_.size(); ++slot) {
                if (sums_[slot].lines > 0) order.push_back(static_cast<int32_t>(slot));
            }
            std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
                return indexOf_[static_cast<std::size_t>(a)] < indexOf_[static_cast<std::size_t>(b)];
            });
        }

        cellOfSlot_.assign(sums_.size(), 0);
        CellTable cells;
        cells.reserve(static_cast<int>(order.size()));
        for (const int32_t slot : order) {
            const CellSums& sums = sums_[static_cast<std::size_t>(slot)];
            RasterCell cell;
            cell.gridIndex = indexOf_[static_cast<std::size_t>(slot)];
            try {
                cell.lines = roundTo<int32_t>(sums.lines);
                cell.x = roundTo<int32_t>(sums.xLines / sums.lines);
                cell.y = roundTo<int32_t>(sums.yLines / sums.lines);
            } catch (const RunError& error) {
                // The record that took the sums out of range is the one to mend.
                throw RunError(error.kind(),
                               "this record takes the lines or the centroid of its raster cell " +
                                   trimmedNumberText(cell.gridIndex) + " out of range: " +
                                   error.message(),
                               table_.file, recordToMend(slot));
            }
            cells.push_back(cell);
            cellOfSlot_[static_cast<std::size_t>(slot)] = cells.size();
        }
        return cells;
    }

    // The number in the cell table of the last step of a record's cell; 0 where that cell
    // holds no lines.
    int cellOf(std::size_t record) const {
        return cellOfSlot_[static_cast<std::size_t>(recordSlot_[record])];
    }

private:
    // Whether every sum of every raster step is a whole number below 2^53 whatever cells
    // the records fall into: all lines whole, and the sum over the records of |lines|
    // times the larger of |x|, |y| and 1 below 2^52. Every product and partial sum is then
    // exact in a double, so rounding it to a whole number changes nothing and is left out.
    static bool sumsAreExact(const LocationTable& table) {
        double bound = 0;
        for (std::size_t i = 0; i < table.size(); ++i) {
            const double lines = table.lines[i];
            if (!isWholeNumber(lines)) return false;
            const ProjectedPoint p = table.points[i];
            const double far = std::max({1.0, std::fabs(static_cast<double>(p.x)),
                                         std::fabs(static_cast<double>(p.y))});
            bound += std::fabs(lines) * far;
        }
        return bound < 4503599627370496.0;  // 2^52
    }

    // The file line of the record at which the sums of a cell first left the range, or of
    // its last record when they never did: the cell's records summed again in file order.
    long recordToMend(int32_t slot) const {
        CellSums sums;
        long last = 0;
        for (std::size_t i = 0; i < table_.size(); ++i) {
            if (recordSlot_[i] != slot) continue;
            addRecord(sums, table_.lines[i], table_.points[i]);
            if (outOfRange(sums)) return table_.lineOf(i);
            last = table_.lineOf(i);
        }
        return last;
    }

    const LocationTable& table_;
    const bool exact_;
    RasterIndexMap slots_;
    std::vector<CellSums> sums_;       // by slot
    std::vector<int32_t> indexOf_;     // the raster index of each slot
    std::vector<int32_t> recordSlot_;  // the slot of each record
    std::vector<int> cellOfSlot_;      // the cell number of each slot, 0 when not populated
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


struct SizedRaster {
    RasterGrid grid;
    CellTable cells;
};

// Raster sizing: grow the cell side by the raster size until at most 3000 cells hold lines.
// `step` is left holding the last step, whose record cells the spread pass reads.
SizedRaster sizeRaster(const LocationTable& table, const RasterGrid& bounds,
                       const RunSettings& settings, RasterStep& rasterStep) {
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
        sized.cells = rasterStep.populatedCells(sized.grid);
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
int64_t largestSpread(const LocationTable& table, const CellTable& cells,
                      const RasterStep& lastStep) {
    int64_t largest = INT32_MIN;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const int g = lastStep.cellOf(i);
        if (g == 0) continue;
        const RasterCell& cell = cells[g];
        const ProjectedPoint p = table.points[i];
        int64_t d = rectilinearDistance(p.x, p.y, cell.x, cell.y);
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

    RasterStep lastStep(table);
    SizedRaster sized = sizeRaster(table, bounds, settings, lastStep);
    const int64_t spread = largestSpread(table, sized.cells, lastStep);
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
