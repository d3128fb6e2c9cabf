// The location file "CODE.in": four header lines (the format line, the column names, the
// centre line, the record column names) and one comma-separated record per customer
// location. A wirecenter reads it once, into a LocationTable that every later pass uses;
// LocationReader gives the records one by one where a whole table is not wanted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/files.h"
#include "run/location_table.h"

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

// One record as read: the numbers typed, the texts pointing into the line they came from.
struct LocationRecord {
    std::string_view CBNum;
    double Lon = 0, Lat = 0, HH = 0;
    int16_t Bus = 0;
    double Bedrock = 0;
    std::string_view Hardness, Soil;
    double WaterTbl = 0, MinSlope = 0;
    float MaxSlope = 0;
    double Area = 0;
    // Bedrock to MaxSlope as the line holds them, with their commas: what the location
    // table keeps of the attributes.
    std::string_view attributeFields;

    double lines() const { return HH + Bus; }
};

// The attribute values of a record from its attribute fields (LocationRecord's
// attributeFields, once read without error): the numbers as the record's reading types
// them, the texts without their leading blanks.
struct AttributeValues {
    double Bedrock = 0;
    std::string_view Hardness, Soil;
    double WaterTbl = 0, MinSlope = 0;
    float MaxSlope = 0;
};
AttributeValues attributeValues(std::string_view attributeFields);
inline AttributeValues attributeValues(const LocationTable& table, std::size_t record) {
    return attributeValues(table.attributeFields(record));
}

// Reads one record line, field by field, without allocating; malformed records are run
// errors naming file, line and field.
void readLocationRecord(std::string_view line, LocationRecord& record, const std::string& file,
                        long lineNumber);
Location parseLocationRecord(std::string_view line, const std::string& file, long lineNumber);

class LocationReader {
public:
    // Opens the file and reads its four header lines.
    explicit LocationReader(const fs::path& path);
    // The same through a reader of the file already open, which may have read some of the
    // header lines (the format check reads the first): the rest are read.
    explicit LocationReader(LineReader&& lines);
    const LocationHeader& header() const { return header_; }
    // The next record in file order; false at the end of the file. The record's texts
    // point into the line and stay valid until the next call. After a run error the
    // reader may be asked again: it goes on with the line after the bad one.
    bool next(LocationRecord& record);
    bool next(Location& location);
    long lineNumber() const { return lines_.lineNumber(); }
    const std::string& displayName() const { return file_; }

private:
    // The next record when it is a common line read straight from the buffer (inline, for
    // the record loop of readLocationTable); false to have nextLine read it. Without
    // `values` the attribute numbers are only checked, not converted, and the record's
    // Bedrock, WaterTbl, MinSlope, MaxSlope, Hardness and Soil are left as they were.
    // `recent` tells attribute fields that repeat ones read before (readLocationTable's
    // texts), which are taken without their checks.
    template <bool values, typename Recent>
    bool nextCommon(LocationRecord& record, Recent& recent);
    // The common record lines that follow in the buffer, each handed to `take` as it is
    // read (Recent as for nextCommon), up to the first that is not common or the end of
    // the buffer. An error `take` raises ends the reading: the reader is not asked again.
    template <typename Recent, typename Take>
    void readCommonLines(Recent& recent, Take&& take);
    // The next record read line by line, and the blank lines among the records.
    bool nextLine(LocationRecord& record);
    void readHeader();
    friend LocationTable readLocationTable(LocationReader&& reader);

    LineReader lines_;
    std::string file_;
    LocationHeader header_;
    bool pendingBlank_ = false;
    long blankLine_ = 0;
    // heldLine_ is the next line, read before an error; it stays valid in the line
    // reader's buffer, which is not read again before it is taken.
    bool holding_ = false;
    std::string_view heldLine_;
};

// Reads the whole file into a table: the header, then every record, each projected around
// the centre line as it is read (a position that does not fit 32 bits is an error naming
// the record, as a malformed field is).
LocationTable readLocationTable(const fs::path& path);
// The same through a reader of the file already open (see LocationReader).
LocationTable readLocationTable(LineReader&& lines);

// The run's location table: the one read (or handed over by the old-format conversion)
// before, or else the location file of its code read now. `opened` is the file the list
// line names, open since the format check: when the code's ".in" name leads to the same
// path, the table is read through it, so that the file is opened once and what the format
// check saw is what is read.
struct WirecenterRun;
const LocationTable& locationTableOf(WirecenterRun& run, LineReader* opened = nullptr);

// One record projected around the file's centre as every pass takes it: a position beyond
// 32 bits is an overflow naming the record's line, or the centre line (line 3) when the
// centre is no position in degrees. The check before a run projects with it too.
ProjectedPoint projectRecord(const Projection& projection, const Location& location,
                             const fs::path& file, long recordLine);

// Adds one record to a table, projected with the table's projection. Errors name the
// table's file and the record's line.
void appendLocation(LocationTable& table, const LocationRecord& record);

// Writers used by the old-format conversion, which supplies every field as text.
// LocationFileBuilder writes the file and, as it goes, reads each line it writes into the
// table the raster stage then uses instead of reading the file back.
void writeLocationHeader(AtomicFileWriter& out, const std::string& code,
                         const std::string& swX, const std::string& swY,
                         const std::string& cenX, const std::string& cenY,
                         const std::string& company);
void writeLocation(AtomicFileWriter& out, const std::vector<std::string>& fields);

}  // namespace wc

namespace wc {

// Writes a location file through an AtomicFileWriter and keeps the table that reading the
// written file would give. A line the reader would not take as it stands (a control
// character in a text, an overlong line) makes the table be dropped: the file is then read
// back as usual, so the result never depends on which way the records came.
class LocationFileBuilder {
public:
    explicit LocationFileBuilder(const fs::path& target);
    void header(const std::string& code, const std::string& swX, const std::string& swY,
                const std::string& cenX, const std::string& cenY, const std::string& company);
    // One record line and the record read from it (readLocationRecord).
    void record(std::string_view line, const LocationRecord& record);
    // Commits the file; the table of its records, or nullopt when it must be read back.
    std::optional<LocationTable> commit();
    const fs::path& target() const { return out_.target(); }

private:
    // Writes a line; true when the table may take it as it stands.
    bool writeLine(std::string_view line);
    AtomicFileWriter out_;
    LocationTable table_;
    bool tableValid_ = true;
    long lineNumber_ = 0;
};

}  // namespace wc
