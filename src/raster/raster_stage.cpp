// The raster stage: the bounds of the projected locations, the raster grown until at most
// 3000 cells hold lines, the populated cells and the effective distance limit.
#include "raster/raster_stage.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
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
//
// The records are put in raster order by a stable radix sort of their raster indices
// (which keeps the records of one cell in file order, the order their sums are taken in),
// so the populated cells come out in index order without a table of every raster cell or
// a comparison sort: the time and memory follow the records, not the extent of the raster.
class RasterStep {
public:
    RasterStep(const LocationTable& table, bool exact) : table_(table), exact_(exact) {}

    // Fills the cells of the raster `grid` and returns the populated ones in index order.
    CellTable populatedCells(const RasterGrid& grid) {
        const std::size_t n = table_.size();
        if (exact_ && static_cast<std::size_t>(grid.cellTotal) <= kDenseRecords * n) {
            return denseCells(grid);
        }
        sortByRasterIndex(grid);
        recordCell_.resize(n);
        CellTable cells;
        cells.reserve(static_cast<int>(std::min<std::size_t>(n, kMaxPopulatedCells + 1)));
        std::size_t k = 0;
        while (k < n) {
            const std::size_t first = k;
            const uint32_t index = static_cast<uint32_t>(sorted_[k] >> 32);
            CellSums sums;
            const int number = cells.size() + 1;
            if (exact_) {
                do {
                    const std::size_t i = static_cast<uint32_t>(sorted_[k]);
                    const ProjectedPoint p = table_.points[i];
                    const double lines = table_.lines[i];
                    sums.yLines += lines * p.y;
                    sums.xLines += lines * p.x;
                    sums.lines += lines;
                    recordCell_[i] = number;
                } while (++k < n && static_cast<uint32_t>(sorted_[k] >> 32) == index);
            } else {
                do {
                    const std::size_t i = static_cast<uint32_t>(sorted_[k]);
                    addRecord(sums, table_.lines[i], table_.points[i]);
                    recordCell_[i] = number;
                } while (++k < n && static_cast<uint32_t>(sorted_[k] >> 32) == index);
            }
            if (!(sums.lines > 0)) {
                // Not populated: its records have no cell.
                for (std::size_t j = first; j < k; ++j) {
                    recordCell_[static_cast<uint32_t>(sorted_[j])] = 0;
                }
                continue;
            }
            cells.push_back(populatedCell(index, sums, [&] { return recordToMend(first, k); }));
        }
        return cells;
    }

    // The number in the cell table of the last step of a record's cell; 0 where that cell
    // holds no lines.
    int cellOf(std::size_t record) const { return recordCell_[record]; }
    // Every record's cell number, taken out of the step.
    std::vector<int32_t> takeRecordCells() { return std::move(recordCell_); }

private:
    // A raster of at most this many cells a record, when its sums are exact, is filled as
    // a table of every raster cell instead of by sorting the records.
    static constexpr std::size_t kDenseRecords = 2;

    // The sums of the cell of raster index `index` out of range: the record that took
    // them out of range (its file line `recordToMend`) is the one to mend.
    [[noreturn, gnu::noinline]] void cellOutOfRange(const RunError& error, uint32_t index,
                                                    long recordToMend) const {
        throw RunError(error.kind(),
                       "this record takes the lines or the centroid of its raster cell " +
                           trimmedNumberText(static_cast<int32_t>(index)) + " out of range: " +
                           error.message(),
                       table_.file, recordToMend);
    }

    // The populated cell of raster index `index` from its sums (lines above 0);
    // `recordToMend()` gives the line of the record to name when they do not fit.
    template <typename Mend>
    [[gnu::always_inline]] RasterCell populatedCell(uint32_t index, const CellSums& sums,
                                                    Mend&& recordToMend) const {
        RasterCell cell;
        cell.gridIndex = static_cast<int32_t>(index);
        try {
            cell.lines = roundTo<int32_t>(sums.lines);
            cell.x = roundTo<int32_t>(sums.xLines / sums.lines);
            cell.y = roundTo<int32_t>(sums.yLines / sums.lines);
        } catch (const RunError& error) {
            cellOutOfRange(error, index, recordToMend());
        }
        return cell;
    }

    // Room for a key a record in sorted_ and spare_.
    void keyRoom(std::size_t n) {
        if (keyCount_ != n) {
            // Left unset: the first pass writes every key before any is read.
            sorted_ = std::make_unique_for_overwrite<uint64_t[]>(n);
            spare_ = std::make_unique_for_overwrite<uint64_t[]>(n);
            keyCount_ = n;
        }
    }

    // A raster with few cells for its records and exact sums (every partial sum a whole
    // number below 2^52, so the order they are taken in does not matter): each record's
    // sums go straight to its raster cell in a table of every cell, which is walked in
    // index order. sorted_ holds each record's raster index.
    [[gnu::noinline]] CellTable denseCells(const RasterGrid& grid) {
        const std::size_t n = table_.size();
        const auto total = static_cast<std::size_t>(grid.cellTotal);
        keyRoom(n);
        dense_.assign(total + 1, CellSums{});
        denseNumber_.resize(total + 1);
        const CellIndexWithinBounds indexOf(grid);
        for (std::size_t i = 0; i < n; ++i) {
            const ProjectedPoint p = table_.points[i];
            const double lines = table_.lines[i];
            const uint32_t index = indexOf(p.x, p.y);
            sorted_[i] = index;
            CellSums& sums = dense_[index];
            sums.yLines += lines * p.y;
            sums.xLines += lines * p.x;
            sums.lines += lines;
        }
        CellTable cells;
        cells.reserve(static_cast<int>(std::min<std::size_t>(n, kMaxPopulatedCells + 1)));
        for (uint32_t index = 1; index <= total; ++index) {
            const CellSums& sums = dense_[index];
            // A cell whose records hold no lines in all is not populated: they have no cell.
            if (!(sums.lines > 0)) {
                denseNumber_[index] = 0;
                continue;
            }
            cells.raw().emplace_back(
                populatedCell(index, sums, [&] { return denseRecordToMend(index); }));
            denseNumber_[index] = cells.size();
        }
        recordCell_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            recordCell_[i] = denseNumber_[static_cast<uint32_t>(sorted_[i])];
        }
        return cells;
    }

    // recordToMend for denseCells: the records of raster index `index` in file order.
    long denseRecordToMend(uint32_t index) const {
        CellSums sums;
        long line = 0;
        for (std::size_t i = 0; i < table_.size(); ++i) {
            if (static_cast<uint32_t>(sorted_[i]) != index) continue;
            addRecord(sums, table_.lines[i], table_.points[i]);
            line = table_.lineOf(i);
            if (outOfRange(sums)) return line;
        }
        return line;
    }

    // sorted_: for every record, its raster index (high half) and its number (low half),
    // in ascending raster index and, within an index, in file order. The indices run from
    // 1 to cellTotal, below 2^31: one to three passes of a counting sort on their digits.
    void sortByRasterIndex(const RasterGrid& grid) {
        // Record numbers fill the low 32 bits: a table of 2^32 records (64 bytes each)
        // would not fit in memory.
        const std::size_t n = table_.size();
        keyRoom(n);
        // The positions are those the bounds were taken from.
        const CellIndexWithinBounds indexOf(grid);
        // The passes that cost least: each pass walks the records twice and its counters
        // once or twice, so fewer passes with more counters pay while the counters stay
        // fewer than the records (at most 2^kMaxDigitBits of them).
        const int bits = std::bit_width(static_cast<uint32_t>(grid.cellTotal));
        int passes = 0, digitBits = 0;
        double least = 0;
        for (int p = (bits + kMaxDigitBits - 1) / kMaxDigitBits; p <= 3; ++p) {
            const int b = std::max(1, (bits + p - 1) / p);
            const double cost = p * (4.0 * static_cast<double>(n) + static_cast<double>(1 << b));
            if (passes == 0 || cost < least) {
                passes = p;
                digitBits = b;
                least = cost;
            }
        }
        const uint32_t mask = (uint32_t{1} << digitBits) - 1;
        // The first pass's counts are taken as the indices are worked out.
        counts_.assign(static_cast<std::size_t>(mask) + 2, 0);
        for (std::size_t i = 0; i < n; ++i) {
            const ProjectedPoint p = table_.points[i];
            const uint32_t index = indexOf(p.x, p.y);
            sorted_[i] = (static_cast<uint64_t>(index) << 32) | i;
            ++counts_[(index & mask) + 1];
        }
        for (int pass = 0; pass < passes; ++pass) {
            const int shift = 32 + pass * digitBits;
            if (pass > 0) {
                counts_.assign(static_cast<std::size_t>(mask) + 2, 0);
                for (std::size_t i = 0; i < n; ++i) ++counts_[((sorted_[i] >> shift) & mask) + 1];
            }
            for (std::size_t d = 1; d < counts_.size(); ++d) counts_[d] += counts_[d - 1];
            for (std::size_t i = 0; i < n; ++i) {
                const uint64_t item = sorted_[i];
                spare_[counts_[(item >> shift) & mask]++] = item;
            }
            sorted_.swap(spare_);
        }
    }

    // The file line of the record at which the sums of a cell first left the range, or of
    // its last record when they never did: the cell's records (sorted_[first, last), in
    // file order) summed again.
    long recordToMend(std::size_t first, std::size_t last) const {
        CellSums sums;
        long line = 0;
        for (std::size_t k = first; k < last; ++k) {
            const std::size_t i = static_cast<uint32_t>(sorted_[k]);
            addRecord(sums, table_.lines[i], table_.points[i]);
            line = table_.lineOf(i);
            if (outOfRange(sums)) return line;
        }
        return line;
    }

    static constexpr int kMaxDigitBits = 16;

    const LocationTable& table_;
    const bool exact_;
    std::unique_ptr<uint64_t[]> sorted_;
    std::unique_ptr<uint64_t[]> spare_;
    std::size_t keyCount_ = 0;  // of sorted_ and spare_
    std::vector<uint32_t> counts_;
    std::vector<int32_t> recordCell_;  // the cell number of each record, 0 when not populated
    std::vector<CellSums> dense_;      // denseCells: the sums of every raster cell
    std::vector<int32_t> denseNumber_;  // denseCells: each raster cell's number, 0 for none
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
const LocationTable& takeLocations(WirecenterRun& run, LineReader* opened) {
    const LocationTable& table = locationTableOf(run, opened);
    if (table.failure) std::rethrow_exception(table.failure);
    return table;
}

// The bounds pass: the smallest and largest projected positions. It also tells whether
// every sum of every raster step is a whole number below 2^53 whatever cells the records
// fall into: all lines whole, and the sum of |lines| over the records times the largest
// of |x|, |y| and 1 over them below 2^52, which bounds the sum of every cell. Every
// product and partial sum is then exact in a double, so rounding it to a whole number
// changes nothing and is left out. (Where the bound fails the sums are rounded as they
// grow, which gives the same where they are exact: the bound only picks the shorter way.)
struct Bounds {
    RasterGrid grid;
    bool sumsAreExact = true;
    double largestArea = 0;  // of the records' areas; 0 when none is above 0
};

Bounds boundsOf(const LocationTable& table) {
    Bounds bounds;
    RasterGrid& grid = bounds.grid;
    grid.maxX = grid.maxY = INT32_MIN;
    grid.minX = grid.minY = INT32_MAX;
    double lineTotal = 0;
    bool whole = true;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const ProjectedPoint p = table.points[i];
        grid.maxX = std::max(grid.maxX, p.x);
        grid.minX = std::min(grid.minX, p.x);
        grid.maxY = std::max(grid.maxY, p.y);
        grid.minY = std::min(grid.minY, p.y);
        const double lines = table.lines[i];
        whole &= isWholeNumber(lines);
        if (table.area[i] > bounds.largestArea) bounds.largestArea = table.area[i];
        lineTotal += std::fabs(lines);
    }
    const double far = std::max({1.0, std::fabs(static_cast<double>(grid.minX)),
                                 std::fabs(static_cast<double>(grid.maxX)),
                                 std::fabs(static_cast<double>(grid.minY)),
                                 std::fabs(static_cast<double>(grid.maxY))});
    // A NaN or infinite lines value leaves the total NaN or infinite, which fails here.
    bounds.sumsAreExact = whole && lineTotal * far < 4503599627370496.0;  // 2^52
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

// The side of a location's block in feet, from its area in thousands of square metres.
inline double blockSideFeet(double area) {
    return std::sqrt(area * 1000 * kFeetPerMetre * kFeetPerMetre);
}

// Spread pass: the largest distance of a location from its cell's centroid, plus the side
// of its block. A location whose cell holds no lines has no centroid and is left out.
// The side grows with the area, so the side of the largest area bounds every location's:
// a location whose distance plus that bound does not pass the largest spread so far
// cannot pass it, and its own side is not worked out. Where even that bound does not fit,
// every side is worked out, so that the first location whose side does not fit is named.
int64_t largestSpread(const LocationTable& table, const CellTable& cells,
                      const RasterStep& lastStep, double largestArea) {
    const std::optional<int32_t> sideBound =
        largestArea > 0 ? tryRoundTo<int32_t>(blockSideFeet(largestArea)) : std::optional<int32_t>(0);
    int64_t largest = INT32_MIN;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const int g = lastStep.cellOf(i);
        if (g == 0) continue;
        const RasterCell& cell = cells[g];
        const ProjectedPoint p = table.points[i];
        int64_t d = rectilinearDistance(p.x, p.y, cell.x, cell.y);
        if (sideBound && d + *sideBound <= largest) continue;
        const double area = table.area[i];
        if (area > 0) {
            try {
                d += roundTo<int32_t>(blockSideFeet(area));
            } catch (const RunError& error) {
                throw RunError(error.kind(), error.message(), table.file, table.lineOf(i));
            }
        }
        if (d > largest) largest = d;
    }
    return largest;
}

}  // namespace

void buildRaster(WirecenterRun& run, const RunSettings& settings, LineReader* opened) {
    PanelView& view = run.view;
    view.logLine(textLine("Wirecenter: ", run.code));
    view.logLine("Rasterizing customer locations.");

    const LocationTable& table = takeLocations(run, opened);
    run.projection = table.projection;
    const Bounds bounds = boundsOf(table);
    const int32_t count = static_cast<int32_t>(table.size());
    run.locationCount = count;
    view.logLine(textLine("The number of customer locations: ", count));
    if (count == 0) {
        throw RunError(ErrorKind::BadRecord, "the location file holds no customer locations",
                       table.file);
    }

    RasterStep lastStep(table, bounds.sumsAreExact);
    SizedRaster sized = sizeRaster(table, bounds.grid, settings, lastStep);
    const int64_t spread = largestSpread(table, sized.cells, lastStep, bounds.largestArea);
    run.effectiveDistanceLimit = ofSetting("Distance Limit", settings.distance_limit, [&] {
        return roundTo<int32_t>(numericScan(settings.distance_limit) - static_cast<double>(spread));
    });
    view.logLine(textLine("The effective distLimit: ", run.effectiveDistanceLimit));

    run.lineLimit = ofSetting("Line Limit", settings.line_limit,
                              [&] { return roundTo<int32_t>(numericScan(settings.line_limit)); });

    run.grid = sized.grid;
    run.cells = std::move(sized.cells);
    run.recordCells.grid = run.grid;
    run.recordCells.cellIndices.resize(static_cast<std::size_t>(run.cells.size()));
    for (int32_t k = 1; k <= run.cells.size(); ++k) {
        run.recordCells.cellIndices[static_cast<std::size_t>(k - 1)] = run.cells[k].gridIndex;
    }
    run.recordCells.cellOf = lastStep.takeRecordCells();
    view.logLine(textLine("The number of raster cells: ", run.grid.cellTotal));
    view.logLine(textLine("The number of populated raster cells: ", run.cells.size()));

    if (settings.make_plot) plotPopulatedCells(run);
}

}  // namespace wc
