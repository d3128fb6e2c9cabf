// The records of one location file as the stages use them, read once per wirecenter. The
// bounds pass, every raster sizing step, the spread pass, the attributes and the location
// section all go through this table instead of reading the file again: the file does not
// change during a run, so they see what a fresh reading would give. Each field is held as
// the record types it (the positions already projected, which every pass does the same
// way); the texts are kept only for the attributes, the one place that writes them.
//
// Memory: 64 bytes per record (kBytesPerRecord) plus the Hardness and Soil texts.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "common/geometry.h"

namespace wc {

// The attribute values of one record: what the attribute pass writes of it.
struct LocationAttributes {
    double Bedrock = 0;
    double WaterTbl = 0;
    double MinSlope = 0;
    float MaxSlope = 0;
    uint32_t textOffset = 0;  // Hardness, then Soil, in LocationTable::texts
    uint32_t hardnessLength = 0;
    uint32_t soilLength = 0;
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
    std::string_view hardness(std::size_t record) const {
        const LocationAttributes& a = attributes[record];
        return std::string_view(texts).substr(a.textOffset, a.hardnessLength);
    }
    std::string_view soil(std::size_t record) const {
        const LocationAttributes& a = attributes[record];
        return std::string_view(texts).substr(a.textOffset + a.hardnessLength, a.soilLength);
    }
};

inline constexpr std::size_t kBytesPerRecord = sizeof(ProjectedPoint) + sizeof(double) +
                                               sizeof(double) + sizeof(LocationAttributes);

}  // namespace wc
