// The location file "CODE.in": four header lines (the format line, the column names, the
// centre line, the record column names) and one comma-separated record per customer
// location. The file is never held in memory: each consumer opens it anew and reads the
// records one by one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/files.h"

namespace wc {

struct LocationHeader {
    std::string Wc_code;
    double SwX = 0, SwY = 0, CenX = 0, CenY = 0;
    std::string Company;
};

struct Location {
    std::string CBNum;
    double Lon = 0, Lat = 0, HH = 0;
    int16_t Bus = 0;
    double Bedrock = 0;
    std::string Hardness, Soil;
    double WaterTbl = 0, MinSlope = 0;
    float MaxSlope = 0;
    double Area = 0;

    // The lines of the location.
    double lines() const { return HH + Bus; }
};

inline constexpr const char* kLocationColumns =
    "CBNum,Lon,Lat,HH,Bus,Bedrock,Hardness,Soil,WaterTbl,MinSlope,MaxSlope,Area";
inline constexpr const char* kHeaderColumns = "Wc_code, SwX, SwY, CenX, CenY, Company";

// True when the first line starts with "BLOCK" or "HOUSEHOLD" (exact, upper case).
bool isLocationFormat(std::string_view firstLine);

// Reads the centre line (line 3): fields 2 to 5 by the numeric scan, empty fields 0.
LocationHeader parseCentreLine(std::string_view line);

// Splits a line at its commas.
std::vector<std::string_view> splitFields(std::string_view line);

// Reads one record line; malformed records are run errors naming file, line and field.
Location parseLocationRecord(std::string_view line, const std::string& file, long lineNumber);

class LocationReader {
public:
    // Opens the file and reads its four header lines.
    explicit LocationReader(const fs::path& path);
    const LocationHeader& header() const { return header_; }
    // The next record in file order; false at the end of the file. After a run error the
    // reader may be asked again: it goes on with the line after the bad one.
    bool next(Location& location);
    long lineNumber() const { return lines_.lineNumber(); }
    std::string displayName() const { return lines_.displayName(); }

private:
    LineReader lines_;
    LocationHeader header_;
    bool pendingBlank_ = false;
    long blankLine_ = 0;
    bool holding_ = false;  // heldLine_ is the next line, read before an error
    std::string heldLine_;
};

// Writers used by the old-format conversion, which supplies every field as text.
void writeLocationHeader(AtomicFileWriter& out, const std::string& code,
                         const std::string& swX, const std::string& swY,
                         const std::string& cenX, const std::string& cenY,
                         const std::string& company);
void writeLocation(AtomicFileWriter& out, const std::vector<std::string>& fields);

}  // namespace wc
