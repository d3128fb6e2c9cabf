// The records of one location file as the stages use them, read once per wirecenter. The
// bounds pass, every raster sizing step, the spread pass, the attributes and the location
// section all go through this table instead of reading the file again: the file does not
// change during a run, so they see what a fresh reading would give. Each field is held as
// the record types it (the positions already projected, which every pass does the same
// way); the attribute fields are kept as their text, for the attributes, the one place
// that writes them.
//
// Memory: 32 bytes per record (kBytesPerRecord) plus the attribute fields' text.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "common/geometry.h"

namespace wc {

// Where the attribute fields of one record are kept: Bedrock, Hardness, Soil, WaterTbl,
// MinSlope and MaxSlope as the line wrote them, with their commas, in LocationTable::texts.
// They were checked when the record was read; only the few records that give a cluster its
// attributes have their numbers converted (input's attributeValues), so the table keeps
// the text, not the values.
struct LocationAttributes {
    uint32_t textOffset = 0;
    uint32_t length = 0;
};

struct LocationTable {
    // The file's name, for messages, and the file line of the first record.
    std::string file;
    long firstLine = 5;

    Projection projection;  // around the centre line's CenX and CenY

    // One entry per record, in file order, as separate columns: the raster sizing steps
    // only walk the positions and the lines.
    std::vector<ProjectedPoint> points;
    std::vector<double> lines;  // HH + Bus
    std::vector<double> area;
    std::vector<LocationAttributes> attributes;
    std::string texts;

    // Set when the records were handed over by the old-format conversion and one of them
    // fails as the reading of the file would: the table then holds the records before it,
    // and the stage that takes the table raises this failure where the reading would.
    std::exception_ptr failure;

    std::size_t size() const { return points.size(); }
    long lineOf(std::size_t record) const { return firstLine + static_cast<long>(record); }
    // The six attribute fields of a record as written, joined by their commas.
    std::string_view attributeFields(std::size_t record) const {
        const LocationAttributes& a = attributes[record];
        return std::string_view(texts).substr(a.textOffset, a.length);
    }
};

inline constexpr std::size_t kBytesPerRecord = sizeof(ProjectedPoint) + sizeof(double) +
                                               sizeof(double) + sizeof(LocationAttributes);

}  // namespace wc
