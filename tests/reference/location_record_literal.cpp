/*
 * Turns one line of text into a location record, or throws a RunError carrying the file and line
 * number. The line is cut into views first and the views are then converted in field order, so the
 * first bad field decides which error is raised. The record is filled along the way: an error in a
 * late field leaves the earlier ones already written. Numbers take one path: leading blanks off,
 * empty read as 0, the rest handed to the strict parser.
 */
#include "reference/location_record_literal.h"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "common/numbers.h"
#include "common/run_error.h"
#include "reference/numbers_literal.h"

namespace wcref {

namespace {

using wc::ErrorKind;
using wc::RunError;

// Indexed by field position, so the order must match the indexes passed to number() below.
const char* const kNames[12] = {"CBNum",    "Lon",      "Lat",      "HH",
                                "Bus",      "Bedrock",  "Hardness", "Soil",
                                "WaterTbl", "MinSlope", "MaxSlope", "Area"};

// Blanks and tabs in front of a field are no part of it.
std::string_view leadingBlanksOff(std::string_view field) {
    while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) {
        field.remove_prefix(1);
    }
    return field;
}

[[noreturn]] void notANumber(std::string_view field, int index, const std::string& file,
                             long line) {
    throw RunError(ErrorKind::BadRecord,
                   std::string("field ") + kNames[index] + " " + wc::quotedText(field) +
                       " is not a number",
                   file, line);
}

double number(std::string_view field, int index, const std::string& file, long line) {
    const std::string_view text = leadingBlanksOff(field);
    if (text.empty()) return 0.0;
    const std::optional<double> value = parseNumberLiteral(text);
    if (!value) notANumber(field, index, file, line);
    return *value;
}

float single(std::string_view field, const std::string& file, long line) {
    const std::string_view text = leadingBlanksOff(field);
    if (text.empty()) return 0.0f;
    const std::optional<float> value = parseSingleOnceLiteral(text);
    if (!value) notANumber(field, 10, file, line);
    const double wide = *parseNumberLiteral(text);
    // The range is judged on the double, before rounding to single: 3.4028235e38 is refused
    // although strtof would round it to the largest float. Text too big even for a double, such as
    // 1e400, is infinite here, passes this test and is returned as infinity.
    if (std::isfinite(wide) && std::fabs(wide) > std::numeric_limits<float>::max()) {
        throw RunError(ErrorKind::Overflow, "field MaxSlope is outside the single range", file,
                       line);
    }
    if (std::isinf(wide)) return static_cast<float>(wide);
    return *value;
}

}  // namespace

void readLocationRecordLiteral(std::string_view line, wc::LocationRecord& record,
                               const std::string& file, long lineNumber) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = line.find(',', start);
        // With no comma left, npos as the length takes the rest of the line. An empty line thus
        // gives one empty field, and a trailing comma adds an empty last one.
        fields.push_back(line.substr(start, comma == std::string_view::npos ? comma
                                                                             : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (fields.size() != 12) {
        throw RunError(ErrorKind::BadRecord,
                       "record has " + std::to_string(fields.size()) +
                           " fields, a location needs 12",
                       file, lineNumber);
    }
    record.CBNum = leadingBlanksOff(fields[0]);
    record.Lon = number(fields[1], 1, file, lineNumber);
    record.Lat = number(fields[2], 2, file, lineNumber);
    record.HH = number(fields[3], 3, file, lineNumber);
    const double bus = number(fields[4], 4, file, lineNumber);
    // Rounding comes before the range test, with ties to even in the default mode: 32767.4 becomes
    // 32767 and passes, 32767.5 becomes 32768 and is refused.
    const double rounded = std::nearbyint(bus);
    if (!(rounded >= -32768 && rounded <= 32767)) {
        throw RunError(ErrorKind::Overflow,
                       "field Bus " + wc::quotedText(fields[4]) + " is outside -32768 to 32767",
                       file, lineNumber);
    }
    record.Bus = static_cast<int16_t>(rounded);
    record.Bedrock = number(fields[5], 5, file, lineNumber);
    record.Hardness = leadingBlanksOff(fields[6]);
    record.Soil = leadingBlanksOff(fields[7]);
    record.WaterTbl = number(fields[8], 8, file, lineNumber);
    record.MinSlope = number(fields[9], 9, file, lineNumber);
    record.MaxSlope = single(fields[10], file, lineNumber);
    record.Area = number(fields[11], 11, file, lineNumber);
}

}  // namespace wcref
