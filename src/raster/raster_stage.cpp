// The raster stage: the bounds of the projected locations, the raster grown until at most
// 3000 cells hold lines, the populated cells and the effective distance limit.
#include "raster/raster_stage.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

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

// Only raster cells that hold a location are stored, found by their index: a dense table
// of cellTotal records would grow with the extent, not the data.
using SparseRaster = std::unordered_map<int32_t, CellSums>;

// Runs an arithmetic step for the record just read; an overflow in it names the record.
template <typename F>
auto atRecord(const LocationReader& reader, F&& step) {
    try {
        return step();
    } catch (const RunError& error) {
        if (!error.file().empty()) throw;
        throw RunError(error.kind(), error.message(), reader.displayName(), reader.lineNumber());
    }
}

// The same for a step that works on a setting's value: the error names the setting.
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
auto ofFile(const std::filesystem::path& file, F&& step) {
    try {
        return step();
    } catch (const RunError& error) {
        if (!error.file().empty()) throw;
        throw RunError(error.kind(), error.message(), file.filename().string());
    }
}

// A record that cannot be placed around a centre that is no position in degrees (a NaN, an
// infinity, a value beyond a full turn, or a centre whose longitude scale is no number)
// is the centre line's fault: the error names line 3, not the record.
RunError centreLineError(const Projection& projection, const std::filesystem::path& file,
                         long recordLine, const RunError& error) {
    constexpr long kCentreLine = 3;
    const bool centreIsAPosition = std::fabs(projection.CenX) <= 360 &&
                                   std::fabs(projection.CenY) <= 360 &&
                                   std::isfinite(projection.lonFeet);
    if (centreIsAPosition) return error;
    return RunError(error.kind(),
                    "the centre line's CenX " + messageNumberText(projection.CenX) + " and CenY " +
                        messageNumberText(projection.CenY) +
                        " are no position in degrees to place the records around (the feet "
                        "east of it, per degree, are " +
                        messageNumberText(projection.lonFeet / 360) + "; the record on line " +
                        std::to_string(recordLine) + " gives " + error.message() + ")",
                    file.filename().string(), kCentreLine);
}

}  // namespace

ProjectedPoint projectRecord(const Projection& projection, const Location& location,
                             const std::filesystem::path& file, long recordLine) {
    try {
        return projectLocation(projection, location.Lon, location.Lat);
    } catch (const RunError& error) {
        const RunError named = centreLineError(projection, file, recordLine, error);
        if (!named.file().empty()) throw named;
        throw RunError(named.kind(), named.message(), file.filename().string(), recordLine);
    }
}

namespace {

// Fills the cells of one raster step and returns the populated ones in index order.
CellTable populatedCells(const WirecenterRun& run, const std::filesystem::path& file,
                          const RasterGrid& grid) {
    SparseRaster raster;
    LocationReader reader(file);
    Location loc;
    while (reader.next(loc)) {
        double lines = loc.lines();
        ProjectedPoint p = projectLocation(run.projection, loc.Lon, loc.Lat);
        CellSums& cell = raster[cellIndexOf(grid, p.x, p.y)];
        cell.yLines = accumulate(cell.yLines, lines * p.y);
        cell.xLines = accumulate(cell.xLines, lines * p.x);
        cell.lines = accumulate(cell.lines, lines);
        cell.lastRecord = reader.lineNumber();
        if (cell.firstOutOfRange == 0 &&
            (!(std::fabs(cell.lines) <= INT32_MAX) || !std::isfinite(cell.xLines) ||
             !std::isfinite(cell.yLines)))
            cell.firstOutOfRange = reader.lineNumber();
    }
    std::vector<int32_t> indices;
    indices.reserve(raster.size());
    for (const auto& [index, cell] : raster) {
        if (cell.lines > 0) indices.push_back(index);
    }
    std::sort(indices.begin(), indices.end());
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
                           file.filename().string(),
                           sums.firstOutOfRange ? sums.firstOutOfRange : sums.lastRecord);
        }
        cells.push_back(cell);
    }
    return cells;
}

}  // namespace

void buildRaster(WirecenterRun& run, const RunSettings& settings) {
    PanelView& view = run.view;
    view.logLine(textLine("Wirecenter: ", run.code));
    view.logLine("Rasterizing customer locations.");

    const std::filesystem::path file = run.locationFile();

    // Bounds pass, around the centre of the file's header.
    RasterGrid bounds;
    bounds.maxX = bounds.maxY = INT32_MIN;
    bounds.minX = bounds.minY = INT32_MAX;
    int32_t count = 0;
    {
        LocationReader reader(file);
        run.projection = makeProjection(reader.header().CenX, reader.header().CenY);
        Location loc;
        while (reader.next(loc)) {
            ++count;
            const ProjectedPoint p = projectRecord(run.projection, loc, file, reader.lineNumber());
            if (p.x > bounds.maxX) bounds.maxX = p.x;
            if (p.x < bounds.minX) bounds.minX = p.x;
            if (p.y > bounds.maxY) bounds.maxY = p.y;
            if (p.y < bounds.minY) bounds.minY = p.y;
        }
    }
    run.locationCount = count;
    view.logLine(textLine("The number of customer locations: ", count));
    if (count == 0) {
        throw RunError(ErrorKind::BadRecord, "the location file holds no customer locations",
                       file.filename().string());
    }

    // Raster sizing: grow the cell side until at most 3000 cells hold lines.
    int32_t step = ofSetting("Raster Size", settings.raster_size,
                             [&] { return roundTo<int32_t>(numericScan(settings.raster_size)); });
    if (step <= 0) {
        throw RunError(ErrorKind::DivisionByZero,
                       "Raster Size \"" + settings.raster_size + "\" must be a positive number");
    }
    int32_t rasterLength = 0;
    RasterGrid grid;
    CellTable cells;
    while (true) {
        rasterLength = ofSetting("Raster Size", settings.raster_size, [&] {
            return checkedInt32(static_cast<int64_t>(rasterLength) + step);
        });
        grid = ofFile(file, [&] { return sizedGrid(bounds, rasterLength); });
        cells = populatedCells(run, file, grid);
        if (cells.size() <= kMaxPopulatedCells) break;
    }
    if (cells.empty()) {
        throw RunError(ErrorKind::BadRecord, "no customer location of the file has lines",
                       file.filename().string());
    }

    // Spread pass: the largest distance of a location from its cell's centroid, plus the
    // side of its block. A location whose cell holds no lines has no centroid and is left
    // out.
    int64_t largestSpread = INT32_MIN;
    {
        LocationReader reader(file);
        Location loc;
        while (reader.next(loc)) {
            ProjectedPoint p = projectLocation(run.projection, loc.Lon, loc.Lat);
            const RasterCell* cell = findCell(cells, cellIndexOf(grid, p.x, p.y));
            if (cell == nullptr) continue;
            int64_t d = rectilinearDistance(p.x, p.y, cell->x, cell->y);
            if (loc.Area > 0) {
                d += atRecord(reader, [&] {
                    return roundTo<int32_t>(std::sqrt(loc.Area * 1000 * kFeetPerMetre * kFeetPerMetre));
                });
            }
            if (d > largestSpread) largestSpread = d;
        }
    }
    run.effectiveDistanceLimit = ofSetting("Distance Limit", settings.distance_limit, [&] {
        return roundTo<int32_t>(numericScan(settings.distance_limit) -
                            static_cast<double>(largestSpread));
    });
    view.logLine(textLine("The effective distLimit: ", run.effectiveDistanceLimit));

    run.lineLimit = ofSetting("Line Limit", settings.line_limit,
                              [&] { return roundTo<int32_t>(numericScan(settings.line_limit)); });

    run.grid = grid;
    run.cells = std::move(cells);
    view.logLine(textLine("The number of raster cells: ", grid.cellTotal));
    view.logLine(textLine("The number of populated raster cells: ", run.cells.size()));

    if (settings.make_plot) plotPopulatedCells(run);
}

}  // namespace wc
