// The location-file reader on arbitrary bytes, and the raster stage behind it: reading
// must end every input with records or a run error, and the raster stage (projection,
// bounds, sizing, cell sums, spread) must end with a cell table or a run error, never a
// crash, a hang or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "app/recording_view.h"
#include "common/run_error.h"
#include "fuzz_folder.h"
#include "input/location_file.h"
#include "raster/raster_stage.h"
#include "run/run_settings.h"
#include "run/wirecenter_run.h"

namespace fs = std::filesystem;

namespace {

const fs::path& folder() { return wcfuzz::fuzzFolder("loc"); }

bool sameBits(const wc::LocationRecord& a, const wc::LocationRecord& b) {
    const double x[] = {a.Lon, a.Lat, a.HH, a.Bedrock, a.WaterTbl, a.MinSlope, a.Area};
    const double y[] = {b.Lon, b.Lat, b.HH, b.Bedrock, b.WaterTbl, b.MinSlope, b.Area};
    return a.CBNum == b.CBNum && a.Hardness == b.Hardness && a.Soil == b.Soil &&
           a.Bus == b.Bus && std::memcmp(x, y, sizeof x) == 0 &&
           std::memcmp(&a.MaxSlope, &b.MaxSlope, sizeof(float)) == 0;
}

// The reader takes common record lines straight from its buffer and every other line
// alone: both must give what readLocationRecord gives for the line, the same record or
// the same error on the same line. Files with blank lines among the records are left out
// (the reader reports those itself).
void sameAsEachLineAlone(const fs::path& path) {
    std::vector<std::string> lines;
    try {
        wc::LineReader reader(path);
        std::string line;
        while (reader.next(line)) lines.push_back(line);
    } catch (const wc::RunError&) {
        return;
    }
    if (lines.size() < 4) return;
    for (std::size_t i = 4; i < lines.size(); ++i) {
        if (lines[i].empty()) return;
    }
    wc::LocationReader reader(path);
    for (std::size_t i = 4; i < lines.size(); ++i) {
        const long number = static_cast<long>(i) + 1;
        wc::LocationRecord got, want;
        std::optional<wc::RunError> gotError, wantError;
        try {
            if (!reader.next(got)) std::abort();
        } catch (const wc::RunError& e) {
            gotError = e;
        }
        try {
            wc::readLocationRecord(lines[i], want, reader.displayName(), number);
        } catch (const wc::RunError& e) {
            wantError = e;
        }
        if (gotError.has_value() != wantError.has_value()) std::abort();
        if (gotError) {
            if (gotError->message() != wantError->message() || gotError->line() != number ||
                gotError->kind() != wantError->kind())
                std::abort();
        } else if (!sameBits(got, want) || reader.lineNumber() != number) {
            std::abort();
        }
    }
    wc::LocationRecord rest;
    if (reader.next(rest)) std::abort();
}

bool sameBits(const wc::AttributeValues& a, const wc::AttributeValues& b) {
    const double x[] = {a.Bedrock, a.WaterTbl, a.MinSlope};
    const double y[] = {b.Bedrock, b.WaterTbl, b.MinSlope};
    return a.Hardness == b.Hardness && a.Soil == b.Soil && std::memcmp(x, y, sizeof x) == 0 &&
           std::memcmp(&a.MaxSlope, &b.MaxSlope, sizeof(float)) == 0;
}

// The table read in one pass (which only checks the attribute numbers of common lines)
// against a table built record by record from the reader: the same records, with
// attribute values that are the reader's own, or the same first error on the same line.
void tableAsRecordByRecord(const fs::path& path) {
    wc::LocationTable want;
    std::optional<wc::RunError> wantError;
    std::vector<wc::AttributeValues> values;
    std::vector<std::pair<std::string, std::string>> texts;
    try {
        wc::LocationReader reader(path);
        want.file = reader.displayName();
        want.projection = wc::makeProjection(reader.header().CenX, reader.header().CenY);
        wc::LocationRecord record;
        while (reader.next(record)) {
            wc::appendLocation(want, record);
            const wc::AttributeValues& v = values.emplace_back(
                wc::AttributeValues{record.Bedrock, record.Hardness, record.Soil,
                                    record.WaterTbl, record.MinSlope, record.MaxSlope});
            texts.emplace_back(v.Hardness, v.Soil);
        }
    } catch (const wc::RunError& e) {
        wantError = e;
    }
    std::optional<wc::LocationTable> got;
    std::optional<wc::RunError> gotError;
    try {
        got = wc::readLocationTable(path);
    } catch (const wc::RunError& e) {
        gotError = e;
    }
    if (gotError.has_value() != wantError.has_value()) std::abort();
    if (gotError) {
        if (gotError->message() != wantError->message() || gotError->line() != wantError->line() ||
            gotError->kind() != wantError->kind())
            std::abort();
        return;
    }
    if (got->size() != want.size()) std::abort();
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (got->points[i].x != want.points[i].x || got->points[i].y != want.points[i].y ||
            std::memcmp(&got->lines[i], &want.lines[i], sizeof(double)) != 0 ||
            std::memcmp(&got->area[i], &want.area[i], sizeof(double)) != 0)
            std::abort();
        wc::AttributeValues v = values[i];
        v.Hardness = texts[i].first;
        v.Soil = texts[i].second;
        if (!sameBits(wc::attributeValues(*got, i), v) ||
            !sameBits(wc::attributeValues(want, i), v))
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path path = folder() / "FUZZLOC1.in";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    long records = 0;
    bool readable = true;
    try {
        wc::LocationReader reader(path);
        wc::Location loc;
        while (reader.next(loc)) {
            (void)loc.lines();
            ++records;
        }
    } catch (const wc::RunError&) {
        readable = false;
    }
    if (readable) {
        wc::RunSettings settings;
        wc::RecordingView view;
        wc::WirecenterRun run(view, folder(), [] { return 0.0; });
        run.code = "FUZZLOC1";
        try {
            wc::buildRaster(run, settings);
            // A finished raster stage has at least one and at most 3000 populated cells,
            // each inside the raster, in raster order.
            if (run.cells.size() < 1 || run.cells.size() > wc::kMaxPopulatedCells) std::abort();
            if (run.locationCount != records) std::abort();
            int32_t previous = 0;
            for (int i = 1; i <= run.cells.size(); ++i) {
                const wc::RasterCell& cell = run.cells[i];
                if (cell.gridIndex <= previous || cell.gridIndex > run.grid.cellTotal) std::abort();
                if (cell.lines <= 0) std::abort();
                previous = cell.gridIndex;
            }
        } catch (const wc::RunError&) {
        }
    }
    sameAsEachLineAlone(path);
    tableAsRecordByRecord(path);
    // Each line alone, as the format check and the centre-line reader see it.
    std::string text(reinterpret_cast<const char*>(data), size);
    (void)wc::isLocationFormat(text);
    (void)wc::parseCentreLine(text);
    return 0;
}
