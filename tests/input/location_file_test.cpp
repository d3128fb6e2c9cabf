#include "input/location_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/run_error.h"
#include "reference/location_record_literal.h"
#include "support/test_support.h"

namespace {

using wc::ErrorKind;
using wc::RunError;
using wctest::TempFolder;
using wctest::writeFile;

const char* kHeader =
    "BLOCK\r\nWc_code, SwX, SwY, CenX, CenY, Company\r\n"
    "ABCD1234,-97.1,35.2,-97.5,35.25,Co\r\n"
    "CBNum,Lon,Lat,HH,Bus,Bedrock,Hardness,Soil,WaterTbl,MinSlope,MaxSlope,Area\r\n";

TEST(LocationFile, FormatLine) {
    struct Case {
        const char* line;
        bool location;
    };
    const Case cases[] = {{"BLOCK", true},       {"BLOCKS and more", true},
                          {"HOUSEHOLD", true},   {"HOUSEHOLDS,x", true},
                          {"block", false},      {"Household", false},
                          {"HOUSE", false},      {"", false},
                          {" BLOCK", false},     {"401091000      -97.5", false}};
    for (const Case& c : cases) EXPECT_EQ(wc::isLocationFormat(c.line), c.location) << c.line;
}

TEST(LocationFile, CentreLine) {
    struct Case {
        const char* line;
        double swX, swY, cenX, cenY;
    };
    const Case cases[] = {
        {"ABCD1234,-97.1,35.2,-97.5,35.25,Co", -97.1, 35.2, -97.5, 35.25},
        // Empty SwX and SwY give 0 and do not shift the fields after them.
        {"ABCD1234,,,-97.5,35.25,", 0, 0, -97.5, 35.25},
        // The conversion writes CenX and CenY with a leading blank when non-negative.
        {"ABCD1234,,, 97.5, 35.25,Co", 0, 0, 97.5, 35.25},
        // An empty CenY field reads as 0.
        {"ABCD1234,1,2,-97.5,,Co", 1, 2, -97.5, 0},
        // Without the sixth field CenY is read up to the end of the line.
        {"ABCD1234,1,2,-97.5,35.5", 1, 2, -97.5, 35.5},
    };
    for (const Case& c : cases) {
        wc::LocationHeader h = wc::parseCentreLine(c.line);
        EXPECT_EQ(h.SwX, c.swX) << c.line;
        EXPECT_EQ(h.SwY, c.swY) << c.line;
        EXPECT_EQ(h.CenX, c.cenX) << c.line;
        EXPECT_EQ(h.CenY, c.cenY) << c.line;
    }
}

TEST(LocationFile, ReadsRecordsWithTheirTypes) {
    TempFolder dir;
    writeFile(dir / "A.in", std::string(kHeader) +
                                "0001, -97.5,35.25,12,3, 0.50,H1,,07,,2.25,\r\n"
                                "0002,-97.4,35.3,1.5,-2,1,A,S,2,3,0.1,10.5\r\n");
    wc::LocationReader reader(dir / "A.in");
    EXPECT_DOUBLE_EQ(reader.header().CenX, -97.5);
    wc::Location loc;
    ASSERT_TRUE(reader.next(loc));
    EXPECT_EQ(loc.CBNum, "0001");
    EXPECT_DOUBLE_EQ(loc.Lon, -97.5);
    EXPECT_DOUBLE_EQ(loc.HH, 12);
    EXPECT_EQ(loc.Bus, 3);
    EXPECT_DOUBLE_EQ(loc.Bedrock, 0.5);
    EXPECT_EQ(loc.Hardness, "H1");
    EXPECT_EQ(loc.Soil, "");
    EXPECT_DOUBLE_EQ(loc.WaterTbl, 7);
    EXPECT_DOUBLE_EQ(loc.MinSlope, 0);
    EXPECT_FLOAT_EQ(loc.MaxSlope, 2.25f);
    EXPECT_DOUBLE_EQ(loc.Area, 0);
    EXPECT_DOUBLE_EQ(loc.lines(), 15);
    ASSERT_TRUE(reader.next(loc));
    EXPECT_EQ(loc.Bus, -2);
    EXPECT_DOUBLE_EQ(loc.lines(), -0.5);
    EXPECT_FALSE(reader.next(loc));
}

TEST(LocationFile, LfLineEndsAndOneTrailingEmptyLineAreAccepted) {
    TempFolder dir;
    writeFile(dir / "A.in", "BLOCK\nx\nA,,,-97.5,35.25,\nx\n1,-97.5,35.25,1,0,,,,,,,\n\n");
    wc::LocationReader reader(dir / "A.in");
    wc::Location loc;
    EXPECT_TRUE(reader.next(loc));
    EXPECT_FALSE(reader.next(loc));
}

// CR-only line ends read as line ends, as the old-format reader reads them.
TEST(LocationFile, CrOnlyLineEndsAreLineEnds) {
    TempFolder dir;
    writeFile(dir / "A.in", "BLOCK\rx\rA,,,-97.5,35.25,\rx\r1,-97.5,35.25,1,0,,,,,,,\r"
                            "2,-97.5,35.25,2,0,,,,,,,\r");
    wc::LocationReader reader(dir / "A.in");
    EXPECT_DOUBLE_EQ(reader.header().CenX, -97.5);
    wc::Location loc;
    ASSERT_TRUE(reader.next(loc));
    EXPECT_EQ(loc.CBNum, "1");
    ASSERT_TRUE(reader.next(loc));
    EXPECT_EQ(loc.CBNum, "2");
    EXPECT_EQ(reader.lineNumber(), 6);
    EXPECT_FALSE(reader.next(loc));
}

TEST(LocationFile, HeaderWithoutRecordsYieldsNone) {
    TempFolder dir;
    writeFile(dir / "A.in", kHeader);
    wc::LocationReader reader(dir / "A.in");
    wc::Location loc;
    EXPECT_FALSE(reader.next(loc));
}

TEST(LocationFile, MalformedInputNamesFileLineAndField) {
    struct Case {
        std::string body;
        ErrorKind kind;
        long line;
        std::string mentions;
    };
    const Case cases[] = {
        {"1,-97.5,35.25,1,0,,,,,,\r\n", ErrorKind::BadRecord, 5, "11 fields"},
        {"1,-97.5,35.25,1,0,,,,,,,,\r\n", ErrorKind::BadRecord, 5, "13 fields"},
        {"1,-97.5,35.25,1,0,,,,,,,\r\n1,-97.5,abc,1,0,,,,,,,\r\n", ErrorKind::BadRecord, 6,
         "Lat"},
        {"1,-97.5,35.25,1,40000,,,,,,,\r\n", ErrorKind::Overflow, 5, "Bus"},
        {"1,-97.5,35.25,1,0,,,,,,,\r\n\r\n1,-97.5,35.25,1,0,,,,,,,\r\n", ErrorKind::BadRecord,
         6, "blank line"},
        {"1,-97.5,35.25,1,0,,,,,,,\r\n\r\n\r\n", ErrorKind::BadRecord, 6, "blank line"},
        {"1,-97.5,35.25,12x,0,,,,,,,\r\n", ErrorKind::BadRecord, 5, "HH"},
        {"1,-97.5,35.25,1,0,,,,,,3.5e38,\r\n", ErrorKind::Overflow, 5, "MaxSlope"},
        {"1,-97.5,35.25,1,0,,,,,,1.5.2,\r\n", ErrorKind::BadRecord, 5, "MaxSlope"},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        writeFile(dir / "A.in", kHeader + c.body);
        try {
            wc::LocationReader reader(dir / "A.in");
            wc::Location loc;
            while (reader.next(loc)) {
            }
            ADD_FAILURE() << c.body;
        } catch (const RunError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.body;
            EXPECT_EQ(e.file(), "A.in");
            EXPECT_EQ(e.line(), c.line) << c.body;
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
        }
    }
}

// One field of a record line: mostly plain decimals as files hold them, often something
// else: blanks before, after or inside, signs, exponents with E and D, empty fields,
// leading zeros, 17 and more digits, the ends of the double and single ranges, the edges
// of the Bus range, and texts that are no number.
std::string recordField(std::mt19937_64& random) {
    static const char* const kOthers[] = {
        "", " ", "\t", " 5", "\t-2.5", "5 ", "1 5", "1e5", "1E-3", "1D2", "-1d-2", "2.5e+3 ",
        "+.5", "5.", ".", "-", "+", "-0", "-0.0", "00012.50", "0.1e", "e5", "1.5.2", "12x", "abc",
        "1,5", "1,", ",", "1.7976931348623157e308", "1.8e308", "1e309", "-1e400", "4.9e-324",
        "2.4703282292062327e-324", "1e-400", "3.4028234e38", "3.4028235e38", "3.5e38",
        "340282356779733661637539395458142568448", "3.4028235677973366e38",
        "340282350000000000000000000000000000000", "-340282346638528859811704183484516925440",
        "1e39", "-1e39",
        "32767", "32767.5", "32768", "-32768", "-32768.5", "-32769", "40000", "1e5",
        "9999999.4999999999999", "0.30000000000000004441", "123456789012345678901234567890",
        "0.000000000000000000000000000001", "9007199254740993", "1.00000000000000011102"};
    constexpr std::size_t kOtherCount = sizeof kOthers / sizeof kOthers[0];
    if (random() % 3 == 0) return kOthers[random() % kOtherCount];
    std::string field;
    if (random() % 5 == 0) field += random() % 2 ? '-' : '+';
    const std::size_t whole = random() % 6 == 0 ? 16 + random() % 6 : random() % 4;
    for (std::size_t i = 0; i < whole; ++i) field += static_cast<char>('0' + random() % 10);
    if (random() % 3 != 0) {
        field += '.';
        const std::size_t fraction = random() % 5 == 0 ? 12 + random() % 14 : random() % 7;
        for (std::size_t i = 0; i < fraction; ++i) field += static_cast<char>('0' + random() % 10);
    }
    return field;
}

TEST(LocationFile, RecordsReadAsTheirFieldRulesReadThem) {
    std::mt19937_64 random(1812);
    const std::string file = "GEN.in";
    auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (int i = 0; i < 50000; ++i) {
        // Twelve fields as a rule, sometimes one too few or too many.
        const int count = random() % 10 == 0 ? 10 + static_cast<int>(random() % 5) : 12;
        std::string line;
        for (int f = 0; f < count; ++f) {
            if (f) line += ',';
            line += recordField(random);
        }
        SCOPED_TRACE(line);
        wc::LocationRecord fast, literal;
        std::optional<RunError> fastError, literalError;
        try {
            wc::readLocationRecord(line, fast, file, 9);
        } catch (const RunError& e) {
            fastError = e;
        }
        try {
            wcref::readLocationRecordLiteral(line, literal, file, 9);
        } catch (const RunError& e) {
            literalError = e;
        }
        ASSERT_EQ(fastError.has_value(), literalError.has_value());
        if (fastError) {
            EXPECT_EQ(fastError->kind(), literalError->kind());
            EXPECT_EQ(fastError->message(), literalError->message());
            EXPECT_EQ(fastError->file(), literalError->file());
            EXPECT_EQ(fastError->line(), literalError->line());
            continue;
        }
        EXPECT_EQ(fast.CBNum, literal.CBNum);
        EXPECT_EQ(fast.Hardness, literal.Hardness);
        EXPECT_EQ(fast.Soil, literal.Soil);
        EXPECT_EQ(fast.Bus, literal.Bus);
        const double pairs[][2] = {{fast.Lon, literal.Lon},         {fast.Lat, literal.Lat},
                                   {fast.HH, literal.HH},           {fast.Bedrock, literal.Bedrock},
                                   {fast.WaterTbl, literal.WaterTbl},
                                   {fast.MinSlope, literal.MinSlope}, {fast.Area, literal.Area}};
        for (const auto& p : pairs) EXPECT_TRUE(same(p[0], p[1])) << p[0] << " " << p[1];
        EXPECT_EQ(std::memcmp(&fast.MaxSlope, &literal.MaxSlope, sizeof(float)), 0)
            << fast.MaxSlope << " " << literal.MaxSlope;
    }
}

// A field as location files hold them, close to the edges of what the reader takes in
// one pass: whole parts of up to 9 digits and fractions of up to 17, minus and now and
// then plus signs, empty fields; texts of letters and digits, sometimes with a blank in
// front, a blank or sign inside or a tab inside. Now and then one of the odd fields above.
std::string fileField(std::mt19937_64& random, bool text) {
    if (random() % 40 == 0) return recordField(random);
    if (random() % 12 == 0) return "";
    std::string field;
    if (text) {
        if (random() % 30 == 0) field += random() % 2 ? " " : "\t";
        const std::size_t length = 1 + random() % (random() % 4 == 0 ? 24 : 5);
        // Now and then a character below '-' other than the comma: the blank, + and the
        // like, which the one-pass reading must step over.
        for (std::size_t i = 0; i < length; ++i) {
            field += random() % 16 == 0 ? " !#&'*+"[random() % 7] : "ABCSILxyz0123456789-./"[random() % 22];
        }
        if (random() % 40 == 0) field.insert(random() % field.size(), "\t");
        return field;
    }
    if (random() % 4 == 0) field += random() % 20 == 0 ? '+' : '-';
    const std::size_t whole = random() % 6 == 0 ? random() % 10 : random() % 4;
    for (std::size_t i = 0; i < whole; ++i) field += static_cast<char>('0' + random() % 10);
    if (random() % 3 != 0) {
        field += '.';
        const std::size_t fraction = random() % 4 == 0 ? random() % 18 : random() % 7;
        for (std::size_t i = 0; i < fraction; ++i) field += static_cast<char>('0' + random() % 10);
    }
    return field;
}

std::string fileRecord(std::mt19937_64& random) {
    const int count = random() % 25 == 0 ? 11 + static_cast<int>(random() % 3) : 12;
    std::string line;
    for (int f = 0; f < count; ++f) {
        if (f) line += ',';
        line += fileField(random, f == 0 || f == 6 || f == 7);
    }
    return line;
}

// What the reader gives for one record line: the record, or its error.
struct Outcome {
    std::optional<wc::LocationRecord> record;
    std::optional<RunError> error;
};

// The records of a file through LocationReader, which reads common lines straight from
// its buffer and the rest line by line, against each line read alone by the plain form:
// the same records, bit for bit, and the same errors on the same lines. The reader goes
// on after an error, so every line is compared.
void expectLinesReadAlone(const std::filesystem::path& file, const std::vector<std::string>& lines) {
    wc::LocationReader reader(file);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const long lineNumber = 5 + static_cast<long>(i);
        SCOPED_TRACE("line " + std::to_string(lineNumber) + ": " + lines[i]);
        Outcome got, want;
        try {
            wc::LocationRecord record;
            ASSERT_TRUE(reader.next(record));
            got.record = record;
        } catch (const RunError& e) {
            got.error = e;
        }
        try {
            wc::LocationRecord record;
            wcref::readLocationRecordLiteral(lines[i], record, file.filename().string(),
                                             lineNumber);
            want.record = record;
        } catch (const RunError& e) {
            want.error = e;
        }
        ASSERT_EQ(got.error.has_value(), want.error.has_value());
        if (got.error) {
            EXPECT_EQ(got.error->kind(), want.error->kind());
            EXPECT_EQ(got.error->message(), want.error->message());
            EXPECT_EQ(got.error->line(), want.error->line());
            continue;
        }
        const wc::LocationRecord& a = *got.record;
        const wc::LocationRecord& b = *want.record;
        EXPECT_EQ(a.CBNum, b.CBNum);
        EXPECT_EQ(a.Hardness, b.Hardness);
        EXPECT_EQ(a.Soil, b.Soil);
        EXPECT_EQ(a.Bus, b.Bus);
        for (const auto& [x, y] : {std::pair{a.Lon, b.Lon}, {a.Lat, b.Lat}, {a.HH, b.HH},
                                   {a.Bedrock, b.Bedrock}, {a.WaterTbl, b.WaterTbl},
                                   {a.MinSlope, b.MinSlope}, {a.Area, b.Area}}) {
            EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << x << " " << y;
        }
        EXPECT_EQ(std::memcmp(&a.MaxSlope, &b.MaxSlope, sizeof(float)), 0)
            << a.MaxSlope << " " << b.MaxSlope;
        EXPECT_EQ(reader.lineNumber(), lineNumber);
    }
    wc::LocationRecord record;
    EXPECT_FALSE(reader.next(record));
}

const char* lineEnd(std::mt19937_64& random) {
    const unsigned pick = random() % 10;
    return pick < 7 ? "\r\n" : pick < 9 ? "\n" : "\r";
}

TEST(LocationFile, RecordsOfAFileReadAsEachLineAloneReadsThem) {
    TempFolder dir;
    std::mt19937_64 random(2718);
    // Several buffers' worth, so that lines run across the reader's buffer ends.
    std::vector<std::string> lines;
    std::string content = kHeader;
    while (content.size() < 3'000'000) {
        lines.push_back(fileRecord(random));
        content += lines.back() + lineEnd(random);
    }
    writeFile(dir / "G.in", content);
    expectLinesReadAlone(dir / "G.in", lines);
}

// A line whose end falls on either side of the end of the reader's 64 KiB buffer, with
// each kind of line end: a CR as the buffer's last byte with its LF in the next one, and
// a line cut anywhere near its end.
// The header and record lines, each ended by `end`, up to a line whose end falls `shift`
// bytes after the end of the reader's 64 KiB buffer; `lines` gets the record lines.
std::string linesToTheBufferEnd(const char* end, int shift, std::vector<std::string>& lines) {
    constexpr std::size_t kBuffer = 64 * 1024;
    const std::string record = "7,-97.5,35.25,12,3,1.5,S,SIL,0.50,07,25,14.25";
    std::string content = kHeader;
    while (content.size() + 2 * record.size() + 20 < kBuffer) {
        lines.push_back(record);
        content += record + end;
    }
    const long fill = static_cast<long>(kBuffer) + shift - 1 -
                      static_cast<long>(content.size() + record.size());
    EXPECT_GE(fill, 0);
    lines.push_back(std::string(static_cast<std::size_t>(std::max(fill, 0L)), '1') + record);
    return content + lines.back() + end;
}

TEST(LocationFile, LinesAtTheEndOfTheBufferReadAsAlone) {
    TempFolder dir;
    std::mt19937_64 random(31);
    for (const char* end : {"\r\n", "\n", "\r"}) {
        for (int shift = -14; shift <= 3; ++shift) {
            std::vector<std::string> lines;
            std::string content = linesToTheBufferEnd(end, shift, lines);
            for (int i = 0; i < 3; ++i) {
                lines.push_back(fileRecord(random));
                content += lines.back() + end;
            }
            SCOPED_TRACE(std::to_string(shift) + (end[0] == '\r' ? end[1] ? " CRLF" : " CR" : " LF"));
            writeFile(dir / "E.in", content);
            expectLinesReadAlone(dir / "E.in", lines);
        }
    }
}

// A last line without its line end, read where the buffer held a longer line before: the
// bytes left behind after the file's end must not complete it. Records of 64 bytes put
// each line of the second buffer over a whole line of the first.
TEST(LocationFile, LastLineWithoutItsEndIsNotCompletedByWhatTheBufferHeld) {
    TempFolder dir;
    const std::string record = "123456789012345678,-97.5,35.25,12,3,1.5,S,SIL,0.50,07,25,14.25";
    ASSERT_EQ(record.size() + 2, 64u);
    // Padded to a multiple of 64 with the centre line's company text.
    std::string header = "BLOCK\r\nWc_code, SwX, SwY, CenX, CenY, Company\r\nA,,,-97.5,35.25,";
    const std::string columns =
        "\r\nCBNum,Lon,Lat,HH,Bus,Bedrock,Hardness,Soil,WaterTbl,MinSlope,MaxSlope,Area\r\n";
    header += std::string(64 - (header.size() + columns.size()) % 64, 'x') + columns;
    for (const std::size_t cut : {record.size() - 1, record.size() - 3, std::size_t{20}}) {
        std::vector<std::string> lines;
        std::string content = header;
        while (content.size() < 64 * 1024 + 640) {
            lines.push_back(record);
            content += record + "\r\n";
        }
        lines.push_back(record.substr(0, cut));
        content += lines.back();
        writeFile(dir / "C.in", content);
        expectLinesReadAlone(dir / "C.in", lines);
    }
}

// The table of a file against its record lines read alone by the plain form and
// projected; returns how many of them have a Hardness or Soil text of more than 16 bytes.
std::size_t expectTableOfLines(const wc::LocationTable& table, const std::vector<std::string>& lines) {
    EXPECT_EQ(table.size(), lines.size());
    if (table.size() != lines.size()) return 0;
    std::size_t longTexts = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i) + ": " + lines[i]);
        wc::LocationRecord want;
        wcref::readLocationRecordLiteral(lines[i], want, "T.in", table.lineOf(i));
        const wc::AttributeValues a = wc::attributeValues(table, i);
        EXPECT_EQ(a.Hardness, want.Hardness);
        EXPECT_EQ(a.Soil, want.Soil);
        longTexts += want.Hardness.size() > 16 || want.Soil.size() > 16;
        const wc::ProjectedPoint p = wc::projectLocation(table.projection, want.Lon, want.Lat);
        EXPECT_EQ(table.points[i].x, p.x);
        EXPECT_EQ(table.points[i].y, p.y);
        for (const auto& [x, y] : {std::pair{table.lines[i], want.lines()},
                                   {table.area[i], want.Area}, {a.Bedrock, want.Bedrock},
                                   {a.WaterTbl, want.WaterTbl}, {a.MinSlope, want.MinSlope}}) {
            EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << x << " " << y;
        }
        EXPECT_EQ(std::memcmp(&a.MaxSlope, &want.MaxSlope, sizeof(float)), 0);
    }
    return longTexts;
}

// The whole table of a file against its lines read alone by the plain form and projected:
// the texts, which the table gathers its own way (16 bytes at a time from the reader's
// buffer, exactly from a line read whole), the positions, lines, areas and attributes.
// Long and empty texts, lines that leave the one-pass reading (odd fields, tabs) and
// lines across the reader's buffer ends, each kind of line end.
TEST(LocationFile, TableHoldsWhatEachLineReadAloneGives) {
    TempFolder dir;
    std::mt19937_64 random(4242);
    std::vector<std::string> lines;
    std::string content = kHeader;
    const wc::Projection centre = wc::makeProjection(-97.5, 35.25);
    while (content.size() < 400'000) {
        std::string line = fileRecord(random);
        try {
            wc::LocationRecord record;
            wcref::readLocationRecordLiteral(line, record, "T.in", 5);
            wc::projectLocation(centre, record.Lon, record.Lat);
        } catch (const RunError&) {
            continue;  // a table is read only up to its first bad record
        }
        lines.push_back(line);
        content += line + lineEnd(random);
    }
    writeFile(dir / "T.in", content);
    EXPECT_GT(expectTableOfLines(wc::readLocationTable(dir / "T.in"), lines), 100u);
}

// The table reads the common lines of its buffer in a run of its own: a line whose end
// falls on either side of the end of the reader's 64 KiB buffer, with each kind of line
// end (a CR as the buffer's last byte with its LF in the next one), then lines of the
// one-pass reading and others after it.
TEST(LocationFile, TableOfLinesAtTheEndOfTheBufferHoldsWhatEachLineAloneGives) {
    TempFolder dir;
    const std::string record = "7,-97.5,35.25,12,3,1.5,S,SIL,0.50,07,25,14.25";
    for (const char* end : {"\r\n", "\n", "\r"}) {
        for (int shift = -14; shift <= 3; ++shift) {
            std::vector<std::string> lines;
            std::string content = linesToTheBufferEnd(end, shift, lines);
            for (const std::string& next :
                 {record, std::string("8,-97.5,35.25,12,3, 1.5,S,SIL,0.50,07,25,14.25"), record}) {
                lines.push_back(next);
                content += next + end;
            }
            SCOPED_TRACE(std::to_string(shift) + (end[0] == '\r' ? end[1] ? " CRLF" : " CR" : " LF"));
            writeFile(dir / "E.in", content);
            expectTableOfLines(wc::readLocationTable(dir / "E.in"), lines);
        }
    }
}

// The table's error (or none) against the error of the line alone (or none), which is
// the file's sixth line.
void expectSameErrorOnLine6(const std::optional<RunError>& got,
                            const std::optional<RunError>& want) {
    ASSERT_EQ(got.has_value(), want.has_value()) << (got ? got->what() : want->what());
    if (got) {
        EXPECT_EQ(got->kind(), want->kind());
        EXPECT_EQ(got->message(), want->message());
        EXPECT_EQ(got->line(), 6);
    }
}

// The table passes over a common line's CBNum by one look at its first sixteen bytes for
// the comma and any control character before it: CBNum of every length from none to past
// the sixteen, with a control character, a blank or a byte above 0x7F at each place in it.
// A control character makes the line leave the one-pass reading; every line must give what
// it gives read alone.
TEST(LocationFile, TableReadsCbNumOfEveryLengthAsEachLineAloneDoes) {
    TempFolder dir;
    const std::string rest = ",-97.5,35.25,12,3,1.5,S,SIL,0.50,07,25,14.25";
    const std::string odd[] = {std::string(1, '\0'), "\t",    "\x01", "\x1f",
                               " ",                  "\x7f", "\x80", "\xff"};
    std::vector<std::string> lines;
    for (std::size_t length = 0; length <= 20; ++length) {
        const std::string plain = std::string("4820100010010009876543").substr(0, length);
        lines.push_back(plain + rest);
        for (std::size_t at = 0; at < length; ++at) {
            for (const std::string& c : odd) {
                lines.push_back(plain.substr(0, at) + c + plain.substr(at + 1) + rest);
            }
        }
    }
    std::string content = kHeader;
    for (const std::string& line : lines) content += line + "\r\n";
    writeFile(dir / "T.in", content);
    expectTableOfLines(wc::readLocationTable(dir / "T.in"), lines);
}

// A line that ends, by each kind of line end, within sixteen bytes and before any comma
// (a record of one field) is a record of its own, with its error on its line: the comma
// of the record after it is no end of its CBNum.
TEST(LocationFile, TableEndsARecordAtItsLineEndBeforeAnyComma) {
    TempFolder dir;
    const std::string record = "7,-97.5,35.25,12,3,1.5,S,SIL,0.50,07,25,14.25";
    for (const char* end : {"\r\n", "\n", "\r"}) {
        for (std::size_t length = 1; length <= 17; ++length) {
            const std::string shortLine = std::string("48201000100100098").substr(0, length);
            SCOPED_TRACE(std::to_string(length) +
                         (end[0] == '\r' ? end[1] ? " CRLF" : " CR" : " LF"));
            writeFile(dir / "S.in", kHeader + record + end + shortLine + end + record + end);
            std::optional<RunError> got, want;
            try {
                wc::readLocationTable(dir / "S.in");
            } catch (const RunError& e) {
                got = e;
            }
            try {
                wc::LocationRecord literal;
                wcref::readLocationRecordLiteral(shortLine, literal, "S.in", 6);
            } catch (const RunError& e) {
                want = e;
            }
            ASSERT_TRUE(want.has_value());
            expectSameErrorOnLine6(got, want);
        }
    }
}

// The table only checks the attribute numbers of a common line (Bedrock, WaterTbl,
// MinSlope, MaxSlope) and converts them when a cluster takes them: one odd field among
// common records must give the error the line read alone gives, on its line, or else the
// values it gives. The fields sit at the edges of that check: signs and points without
// digits, eight and nine digits on either side of the point, and the general reading's
// own cases.
TEST(LocationFile, TableChecksAttributeNumbersAsEachLineReadAloneDoes) {
    TempFolder dir;
    std::mt19937_64 random(77);
    std::vector<std::string> odd = {
        "", "-", ".", "-.", "+", "+5", "5.", ".5", "-.5", "-0", "-0.", "--1", "1-2", "5-",
        "12345678", "123456789", "-12345678", ".12345678", "1.123456789", "12345678.12345678",
        "99999999.99999999", "1 ", " 1", "1e5", "0x10", "1..2", "9999999.4999999999999",
        " 9999999.4999999999999", "9.9999994999999999999E6",
        "3.4028235e38", "3.5e38", "1e400", "340282356779733661637539395458142568448"};
    for (int i = 0; i < 60; ++i) odd.push_back(recordField(random));
    const std::vector<std::string> common = {"7", "-97.5", "35.25", "12", "3", "1.5",
                                             "S", "SIL", "0.50", "07", "25", "14.25"};
    auto join = [](const std::vector<std::string>& fields) {
        std::string line;
        for (const std::string& f : fields) line += (line.empty() ? "" : ",") + f;
        return line;
    };
    for (const std::size_t at : {5u, 8u, 9u, 10u}) {
        for (const std::string& field : odd) {
            std::vector<std::string> fields = common;
            fields[at] = field;
            const std::string line = join(fields);
            SCOPED_TRACE(line);
            writeFile(dir / "A.in", kHeader + join(common) + "\r\n" + line + "\r\n" +
                                        join(common) + "\r\n");
            std::optional<RunError> got, want;
            wc::LocationRecord literal;
            try {
                wcref::readLocationRecordLiteral(line, literal, "A.in", 6);
            } catch (const RunError& e) {
                want = e;
            }
            try {
                const wc::LocationTable table = wc::readLocationTable(dir / "A.in");
                ASSERT_EQ(table.size(), 3u);
                const wc::AttributeValues a = wc::attributeValues(table, 1);
                for (const auto& [x, y] :
                     {std::pair{a.Bedrock, literal.Bedrock}, {a.WaterTbl, literal.WaterTbl},
                      {a.MinSlope, literal.MinSlope}}) {
                    EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << x << " " << y;
                }
                EXPECT_EQ(std::memcmp(&a.MaxSlope, &literal.MaxSlope, sizeof(float)), 0)
                    << a.MaxSlope << " " << literal.MaxSlope;
            } catch (const RunError& e) {
                got = e;
            }
            expectSameErrorOnLine6(got, want);
        }
    }
}

// The table takes attribute fields that are the same bytes as fields it kept a little
// before without checking them again, and keeps their text once. Fields that only nearly
// repeat kept ones must still be read as their line alone reads them: the kept fields with
// a byte changed at the edges of each eight-byte word (so of each sixteen-byte piece the
// comparison takes), one byte more or less at the end,
// or followed by a text, a blank, a control character or the line's end instead of the
// comma. Kept fields of 5 to 33 bytes, around the words and the longest kept (32).
TEST(LocationFile, TableReadsNearRepeatsOfKeptAttributesAsEachLineAloneDoes) {
    TempFolder dir;
    const std::vector<std::string> kept = {
        ",,,,,", "1,A,B,,,", "1,A,B,2,3,4", "1.5,S,SIL,0.50,07,25", "1,AB,CD,2,3,4",  // 5-20
        "10,S,SIL,2,3,45", "10,SS,SIL,2,3,45", "10,SSSSSSSSSSSS,S,2,3,4",  // 15, 16, 23
        "10,SSSSSSSSSSSS,S,2,3,45",
        "10,SSSSSSSSSSSSS,SSSSSSSS,2,3,45", "10,SSSSSSSSSSSSS,SSSSSSSS,2,3,456"};  // 32, 33
    std::vector<std::string> lines;
    for (const std::string& fields : kept) {
        std::vector<std::string> variants = {fields, fields + "9", fields + ".",
                                             fields + "x", fields + " ", fields + "\t",
                                             fields + "\x01", fields.substr(0, fields.size() - 1)};
        for (std::size_t at : {0u, 7u, 8u, 15u, 16u, 23u, 24u, 31u, 32u}) {
            if (at >= fields.size()) continue;
            std::string changed = fields;
            changed[at] = changed[at] == ',' ? '.' : changed[at] == '9' ? '-' : '9';
            variants.push_back(changed);
        }
        for (const std::string& v : variants) {
            lines.push_back("7,-97.5,35.25,12,3," + fields + ",14.25");
            lines.push_back("8,-97.5,35.25,12,3," + v + ",14.25");
        }
        // The kept fields as the end of a line of eleven fields, and at the very end of
        // the file.
        lines.push_back("7,-97.5,35.25,12,3," + fields + ",14.25");
        lines.push_back("8,-97.5,35.25,12,3," + fields);
    }
    lines.push_back("7,-97.5,35.25,12,3," + kept[2] + ",14.25");
    lines.push_back("8,-97.5,35.25,12,3," + kept[2]);
    // Each line after a line of kept fields, alone in a file of three: the error or the
    // values its line alone gives.
    for (std::size_t i = 1; i < lines.size(); i += 2) {
        SCOPED_TRACE(lines[i]);
        const bool last = i + 1 == lines.size();
        const std::string content = kHeader + lines[i - 1] + "\r\n" + lines[i] +
                                    (last ? "" : "\r\n" + lines[i - 1] + "\r\n");
        writeFile(dir / "R.in", content);
        // Where each record's attribute fields start in the file, and the sixteen bytes
        // from there by which the table remembers them (the file's end as NULs).
        const std::size_t start[3] = {std::strlen(kHeader) + 19,
                                      std::strlen(kHeader) + lines[i - 1].size() + 2 + 19,
                                      std::strlen(kHeader) + lines[i - 1].size() + lines[i].size() + 4 + 19};
        const auto key = [&](int r) { return (content + std::string(32, '\0')).substr(start[r], 16); };
        std::optional<RunError> got, want;
        wc::LocationRecord literal;
        try {
            wcref::readLocationRecordLiteral(lines[i], literal, "R.in", 6);
        } catch (const RunError& e) {
            want = e;
        }
        try {
            const wc::LocationTable table = wc::readLocationTable(dir / "R.in");
            ASSERT_EQ(table.size(), last ? 2u : 3u);
            const wc::AttributeValues a = wc::attributeValues(table, 1);
            EXPECT_EQ(a.Hardness, literal.Hardness);
            EXPECT_EQ(a.Soil, literal.Soil);
            for (const auto& [x, y] :
                 {std::pair{a.Bedrock, literal.Bedrock}, {a.WaterTbl, literal.WaterTbl},
                  {a.MinSlope, literal.MinSlope}, {table.area[1], literal.Area}}) {
                EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << x << " " << y;
            }
            EXPECT_EQ(std::memcmp(&a.MaxSlope, &literal.MaxSlope, sizeof(float)), 0);
            // Fields of up to 32 bytes that repeat the first record's, remembered by the
            // same sixteen bytes, are kept once (a near repeat may take their place among
            // those kept).
            EXPECT_EQ(table.attributeFields(0), lines[i - 1].substr(19, lines[i - 1].size() - 25));
            const bool same = table.attributeFields(1) == table.attributeFields(0);
            if (same && table.attributeFields(0).size() <= 32 && key(1) == key(0)) {
                EXPECT_EQ(table.attributes[1].textOffset, table.attributes[0].textOffset);
            }
            if (same && !last && table.attributeFields(0).size() <= 32 && key(2) == key(1)) {
                EXPECT_EQ(table.attributes[2].textOffset, table.attributes[1].textOffset);
            }
        } catch (const RunError& e) {
            got = e;
        }
        expectSameErrorOnLine6(got, want);
    }
}

TEST(LocationFile, WriterJoinsFieldsWithCommasAndCrlf) {
    TempFolder dir;
    {
        wc::AtomicFileWriter out(dir / "B.in");
        wc::writeLocationHeader(out, "B", "", "", " 1.5", "-2", "Co");
        wc::writeLocation(out, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"});
        out.commit();
    }
    EXPECT_EQ(wctest::readFile(dir / "B.in"),
              "BLOCK\r\nWc_code, SwX, SwY, CenX, CenY, Company\r\nB,,, 1.5,-2,Co\r\n"
              "CBNum,Lon,Lat,HH,Bus,Bedrock,Hardness,Soil,WaterTbl,MinSlope,MaxSlope,Area\r\n"
              "1,2,3,4,5,6,7,8,9,10,11,12\r\n");
}

}  // namespace
