// The location file: its four header lines, the centre line and one record per customer
// location, read with the type rules of each field and written back in the same form.
#include "input/location_file.h"

#include <cmath>
#include <limits>
#include <optional>

#include "common/numbers.h"
#include "common/run_error.h"

namespace wc {

namespace {

const char* const kFieldNames[12] = {"CBNum",    "Lon",      "Lat",      "HH",
                                     "Bus",      "Bedrock",  "Hardness", "Soil",
                                     "WaterTbl", "MinSlope", "MaxSlope", "Area"};

std::string_view skipLeadingBlanks(std::string_view field) {
    std::size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
    return field.substr(i);
}

double recordNumber(std::string_view field, int index, const std::string& file, long line) {
    std::string_view text = skipLeadingBlanks(field);
    // An empty field counts as 0; a field of blanks likewise.
    if (text.empty()) return 0.0;
    std::optional<double> value = parseNumber(text);
    if (!value) {
        throw RunError(ErrorKind::BadRecord,
                       std::string("field ") + kFieldNames[index] + " " + quotedText(field) +
                           " is not a number",
                       file, line);
    }
    return *value;
}

}  // namespace

bool isLocationFormat(std::string_view firstLine) {
    // A UTF-8 byte-order mark (files saved by spreadsheets carry one) is not part of the
    // format word; without this such a location file would be taken for an old block file
    // and "converted" into nonsense.
    if (firstLine.substr(0, 3) == "\xEF\xBB\xBF") firstLine.remove_prefix(3);
    return firstLine.substr(0, 5) == "BLOCK" || firstLine.substr(0, 9) == "HOUSEHOLD";
}

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) {
            fields.push_back(line.substr(start));
            break;
        }
        fields.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
    return fields;
}

LocationHeader parseCentreLine(std::string_view line) {
    std::vector<std::string_view> fields = splitFields(line);
    LocationHeader header;
    auto field = [&](std::size_t i) -> std::string_view {
        return i < fields.size() ? fields[i] : std::string_view{};
    };
    header.Wc_code = std::string(field(0));
    header.SwX = numericScan(field(1));
    header.SwY = numericScan(field(2));
    header.CenX = numericScan(field(3));
    header.CenY = numericScan(field(4));
    header.Company = std::string(skipLeadingBlanks(field(5)));
    return header;
}

Location parseLocationRecord(std::string_view line, const std::string& file, long lineNumber) {
    std::vector<std::string_view> fields = splitFields(line);
    if (fields.size() != 12) {
        throw RunError(ErrorKind::BadRecord,
                       "record has " + std::to_string(fields.size()) +
                           " fields, a location needs 12",
                       file, lineNumber);
    }
    Location loc;
    loc.CBNum = std::string(skipLeadingBlanks(fields[0]));
    loc.Lon = recordNumber(fields[1], 1, file, lineNumber);
    loc.Lat = recordNumber(fields[2], 2, file, lineNumber);
    loc.HH = recordNumber(fields[3], 3, file, lineNumber);
    double bus = recordNumber(fields[4], 4, file, lineNumber);
    const std::optional<int16_t> roundedBus = tryRoundTo<int16_t>(bus);
    if (!roundedBus) {
        throw RunError(ErrorKind::Overflow,
                       "field Bus " + quotedText(fields[4]) + " is outside -32768 to 32767",
                       file, lineNumber);
    }
    loc.Bus = *roundedBus;
    loc.Bedrock = recordNumber(fields[5], 5, file, lineNumber);
    loc.Hardness = std::string(skipLeadingBlanks(fields[6]));
    loc.Soil = std::string(skipLeadingBlanks(fields[7]));
    loc.WaterTbl = recordNumber(fields[8], 8, file, lineNumber);
    loc.MinSlope = recordNumber(fields[9], 9, file, lineNumber);
    double maxSlope = recordNumber(fields[10], 10, file, lineNumber);
    if (std::isfinite(maxSlope) && std::fabs(maxSlope) > std::numeric_limits<float>::max()) {
        throw RunError(ErrorKind::Overflow, "field MaxSlope is outside the single range", file,
                       lineNumber);
    }
    loc.MaxSlope = static_cast<float>(maxSlope);
    loc.Area = recordNumber(fields[11], 11, file, lineNumber);
    return loc;
}

LocationReader::LocationReader(const fs::path& path) : lines_(path) {
    std::string line;
    for (int i = 1; i <= 4; ++i) {
        if (!lines_.next(line)) {
            throw RunError(ErrorKind::BadRecord,
                           "the location file ends inside its four header lines",
                           lines_.displayName(), lines_.lineNumber());
        }
        if (i == 3) header_ = parseCentreLine(line);
    }
}

bool LocationReader::next(Location& location) {
    std::string line;
    while (holding_ || lines_.next(line)) {
        if (holding_) {
            line = std::move(heldLine_);
            holding_ = false;
        }
        if (pendingBlank_) {
            // A blank line followed by more lines is a blank line in the middle. The line
            // just read is kept for the next call, so a reader that goes on after the error
            // (the check before a run) sees every record.
            pendingBlank_ = false;
            heldLine_ = std::move(line);
            holding_ = true;
            throw RunError(ErrorKind::BadRecord, "blank line among the records",
                           lines_.displayName(), blankLine_);
        }
        if (line.empty()) {
            // Editors add a single empty line at the end of a file; accept that one only.
            pendingBlank_ = true;
            blankLine_ = lines_.lineNumber();
            continue;
        }
        location = parseLocationRecord(line, lines_.displayName(), lines_.lineNumber());
        return true;
    }
    return false;
}

void writeLocationHeader(AtomicFileWriter& out, const std::string& code, const std::string& swX,
                         const std::string& swY, const std::string& cenX,
                         const std::string& cenY, const std::string& company) {
    out.writeLine("BLOCK");
    out.writeLine(kHeaderColumns);
    out.writeLine(code + "," + swX + "," + swY + "," + cenX + "," + cenY + "," + company);
    out.writeLine(kLocationColumns);
}

void writeLocation(AtomicFileWriter& out, const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) line += ',';
        line += fields[i];
    }
    out.writeLine(line);
}

}  // namespace wc
