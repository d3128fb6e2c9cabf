// Bad input from the field: every malformed file or setting ends the run with an error
// that names its kind, file and line, and the folder afterwards holds exactly what it held
// before plus the run's working list (and, for an old-format file, the copy it saves):
// no cluster file, no temporary file, no input changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "app/run_driver.h"
#include "app/study_check.h"
#include "common/run_error.h"
#include "input/location_file.h"
#include "support/old_format_support.h"
#include "support/reliability_support.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using wc::ErrorKind;
using wctest::TempFolder;

const std::string kHeader =
    "BLOCK\r\nWc_code, SwX, SwY, CenX, CenY, Company\r\nBADINPUT,,,-100,40,\r\n"
    "CBNum,Lon,Lat,HH,Bus,Bedrock,Hardness,Soil,WaterTbl,MinSlope,MaxSlope,Area\r\n";
const std::string kRecord1 = "1,-100,40,3,1,1,A,S,2,0,5,0\r\n";
const std::string kRecord2 = "2,-100.001,40.001,2,0,1,A,S,2,0,5,0\r\n";

struct Malformed {
    const char* name;
    std::string locationFile;  // BADINPUT.in; the run is for the typed code BADINPUT
    std::string list;          // when not empty: list mode with this infiles.lst
    std::function<void(wc::RunSettings&)> setting;
    ErrorKind kind;
    std::string file;
    long line;
    std::string inMessage;            // a part of the message
    std::set<std::string> alsoAdded;  // files the run may add besides tmp.lst
    // Makes the folder's special files (FIFOs, links) after the files are written.
    std::function<void(const fs::path&)> prepare = {};
    bool writesWorkingList = true;  // false when the list itself is refused
    std::set<std::string> alsoChanged = {};  // files the run may replace (a conversion)
};

// An old block file of two blocks, the second with the given households and businesses
// (and, when given, area, soil and longitude).
std::string oldFile(const std::string& households, const std::string& businesses,
                    const std::string& area = "1", const std::string& soil = "",
                    const std::string& lon = "-100.0") {
    wctest::OldBlockLine first{.number = "1", .lon = "-100.0", .lat = "40.0",
                               .households = "3", .businesses = "1", .area = "1"};
    wctest::OldBlockLine second = first;
    second.number = "2";
    second.households = households;
    second.businesses = businesses;
    second.area = area;
    second.soil = soil;
    second.lon = lon;
    return wctest::oldFormatText({first, second});
}

// Replaces a file of the folder by a FIFO, or by a symbolic link to `target`.
std::function<void(const fs::path&)> fifoAt(const std::string& name) {
    return [name](const fs::path& dir) {
        fs::remove(dir / name);
        ASSERT_EQ(::mkfifo((dir / name).c_str(), 0644), 0);
    };
}
std::function<void(const fs::path&)> linkAt(const std::string& name, const std::string& target) {
    return [name, target](const fs::path& dir) {
        fs::remove(dir / name);
        fs::create_symlink(target, dir / name);
    };
}

std::vector<Malformed> malformedCases() {
    // The first block outweighs the second so much that the centre stays near it, and the
    // second lies too far east for a 32-bit position in feet.
    wctest::OldBlockLine heavy{.number = "1", .lon = "-100.0", .lat = "40.0",
                               .households = "99999", .businesses = "0", .area = "1"};
    wctest::OldBlockLine far = heavy;
    far.number = "2";
    far.lon = "9999";
    far.households = "1";
    const std::string farBlock = wctest::oldFormatText({heavy, far});
    const std::string longText(60000, 'x');       // long, yet under the line bound
    const std::string tooLongText(200000, 'x');   // beyond it
    return {
        // Old block files: the copy is saved first, then the bad line is found in it.
        {"old format businesses 40000", oldFile("1", "40000"), "", {}, ErrorKind::Overflow,
         "BADINPUT.in", 2, "businesses", {"BADINPUT.in1"}},
        {"old format households beyond 32 bits", oldFile("3e9", "0"), "", {},
         ErrorKind::Overflow, "BADINPUT.in", 2, "households", {"BADINPUT.in1"}},
        // Limits against inflation: one 171-byte line must not grow into a huge file.
        {"old format households beyond the block limit", oldFile("1e7", "0"), "", {},
         ErrorKind::BadRecord, "BADINPUT.in", 2, "holds 10000000 households and 0 businesses",
         {"BADINPUT.in1"}},
        {"old format area beyond the sub-block grid", oldFile("10", "0", "9e9"), "", {},
         ErrorKind::BadRecord, "BADINPUT.in", 2, "sub-blocks of 500 feet", {"BADINPUT.in1"}},
        // A comma in a text of the old file would make a 13-field record: named at its
        // line of the old file, before the location file is written.
        {"old format comma in a text field", oldFile("1", "0", "1", "CLAY,RK"), "", {},
         ErrorKind::BadRecord, "BADINPUT.in", 2, "13 fields", {"BADINPUT.in1"}},
        // Found by the raster stage in the converted file, named at the old file's line
        // (the old data is now in the copy).
        {"old format longitude whose feet overflow", farBlock, "", {},
         ErrorKind::Overflow, "BADINPUT.in1", 2, "converted into line 6 of BADINPUT.in",
         {"BADINPUT.in1"}, {}, true, {"BADINPUT.in"}},
        // The copy the conversion keeps is the old file itself through a link.
        {"old format copy linked to the old file", oldFile("1", "0"), "", {},
         ErrorKind::FileAccess, "BADINPUT.in1", 0, "same file as BADINPUT.in through a link", {},
         linkAt("BADINPUT.in1", "BADINPUT.in")},
        {"old format copy hard-linked to the old file", oldFile("1", "0"), "", {},
         ErrorKind::FileAccess, "BADINPUT.in1", 0, "same file as BADINPUT.in through a link", {},
         [](const fs::path& dir) { fs::create_hard_link(dir / "BADINPUT.in", dir / "BADINPUT.in1"); }},
        // Only regular files are read: a FIFO would block for ever, a device never ends.
        {"FIFO as the location file", "", "", {}, ErrorKind::FileAccess, "BADINPUT.in", 0,
         "a FIFO", {}, fifoAt("BADINPUT.in")},
        {"link to /dev/zero as the location file", "", "", {}, ErrorKind::FileAccess,
         "BADINPUT.in", 0, "a character device", {}, linkAt("BADINPUT.in", "/dev/zero")},
        {"link to /dev/urandom as the location file", "", "", {}, ErrorKind::FileAccess,
         "BADINPUT.in", 0, "a character device", {}, linkAt("BADINPUT.in", "/dev/urandom")},
        {"folder as the location file", "", "", {}, ErrorKind::FileAccess, "BADINPUT.in", 0,
         "a folder", {}, [](const fs::path& dir) {
             fs::remove(dir / "BADINPUT.in");
             fs::create_directory(dir / "BADINPUT.in");
         }},
        {"FIFO as infiles.lst", kHeader + kRecord1, "BADINPUT.in\r\n", {}, ErrorKind::FileAccess,
         "infiles.lst", 0, "a FIFO", {}, fifoAt("infiles.lst"), false},
        {"link to /dev/zero as infiles.lst", kHeader + kRecord1, "BADINPUT.in\r\n", {},
         ErrorKind::FileAccess, "infiles.lst", 0, "a character device", {},
         linkAt("infiles.lst", "/dev/zero"), false},
        // The old file a conversion copies, and the copy it reads when the list names it.
        {"link to /dev/urandom as the listed old file", "", "OLDINPUT.in\r\n", {},
         ErrorKind::FileAccess, "OLDINPUT.in", 0, "a character device", {},
         linkAt("OLDINPUT.in", "/dev/urandom")},
        {"FIFO as the listed copy of an old file", "", "OLDINPUT.in1\r\n", {},
         ErrorKind::FileAccess, "OLDINPUT.in1", 0, "a FIFO", {}, fifoAt("OLDINPUT.in1")},
        // Centre lines that place no record: named at line 3, a NaN shown as NaN.
        {"centre line latitude 1e308",
         "BLOCK\r\nWc_code, SwX, SwY, CenX, CenY, Company\r\nBADINPUT,,,-100,1e308,\r\n"
         "CBNum,Lon,Lat,HH,Bus,Bedrock,Hardness,Soil,WaterTbl,MinSlope,MaxSlope,Area\r\n" +
             kRecord1,
         "", {}, ErrorKind::Overflow, "BADINPUT.in", 3, "per degree, are NaN", {}},
        {"centre line longitude 1e308",
         "BLOCK\r\nWc_code, SwX, SwY, CenX, CenY, Company\r\nBADINPUT,,,1e308,40,\r\n"
         "CBNum,Lon,Lat,HH,Bus,Bedrock,Hardness,Soil,WaterTbl,MinSlope,MaxSlope,Area\r\n" +
             kRecord1,
         "", {}, ErrorKind::Overflow, "BADINPUT.in", 3, "CenX 1E+308", {}},
        {"eleven fields", kHeader + kRecord1 + "2,-100,40,1,0,1,A,S,2,0,5\r\n", "", {},
         ErrorKind::BadRecord, "BADINPUT.in", 6, "11 fields", {}},
        {"thirteen fields", kHeader + "1,-100,40,3,1,1,A,S,2,0,5,0,9\r\n" + kRecord2, "", {},
         ErrorKind::BadRecord, "BADINPUT.in", 5, "13 fields", {}},
        {"text in Lon", kHeader + "1,W100,40,3,1,1,A,S,2,0,5,0\r\n", "", {},
         ErrorKind::BadRecord, "BADINPUT.in", 5, "Lon", {}},
        {"text in HH", kHeader + kRecord1 + "2,-100,40,three,0,1,A,S,2,0,5,0\r\n", "", {},
         ErrorKind::BadRecord, "BADINPUT.in", 6, "HH", {}},
        {"text in Area", kHeader + kRecord1 + "2,-100,40,1,0,1,A,S,2,0,5,12 acres\r\n", "", {},
         ErrorKind::BadRecord, "BADINPUT.in", 6, "Area", {}},
        {"Bus 40000", kHeader + "1,-100,40,3,40000,1,A,S,2,0,5,0\r\n", "", {},
         ErrorKind::Overflow, "BADINPUT.in", 5, "Bus", {}},
        {"Bus -40000", kHeader + kRecord1 + "2,-100,40,3,-40000,1,A,S,2,0,5,0\r\n", "", {},
         ErrorKind::Overflow, "BADINPUT.in", 6, "Bus", {}},
        // An empty first line is not the location format: the file is taken for an old
        // block file, saved as the copy, and has no lines to centre on.
        {"empty file", "", "", {}, ErrorKind::DivisionByZero, "BADINPUT.in", 0, "no lines",
         {"BADINPUT.in1"}},
        {"header ending early", "BLOCK\r\nWc_code\r\n", "", {}, ErrorKind::BadRecord,
         "BADINPUT.in", 2, "header", {}},
        {"header without records", kHeader, "", {}, ErrorKind::BadRecord, "BADINPUT.in", 0,
         "no customer locations", {}},
        {"records without lines",
         kHeader + "1,-100,40,0,0,1,A,S,2,0,5,0\r\n2,-100.001,40,0,0,1,A,S,2,0,5,0\r\n", "", {},
         ErrorKind::BadRecord, "BADINPUT.in", 0, "has lines", {}},
        {"blank line in the middle", kHeader + kRecord1 + "\r\n" + kRecord2, "", {},
         ErrorKind::BadRecord, "BADINPUT.in", 6, "blank line", {}},
        {"two blank lines at the end", kHeader + kRecord1 + "\r\n\r\n", "", {},
         ErrorKind::BadRecord, "BADINPUT.in", 6, "blank line", {}},
        {"non-ASCII degree sign in Lat", kHeader + "1,-100,40\xC2\xB0,3,1,1,A,S,2,0,5,0\r\n", "",
         {}, ErrorKind::BadRecord, "BADINPUT.in", 5, "Lat", {}},
        {"non-ASCII minus sign in Lon",
         kHeader + kRecord1 + "2,\xE2\x88\x92" "100,40,3,1,1,A,S,2,0,5,0\r\n", "", {},
         ErrorKind::BadRecord, "BADINPUT.in", 6, "Lon", {}},
        // A byte-order mark before "BLOCK" (a file saved by a spreadsheet) still marks the
        // location format: the bad record is found in it, no conversion runs, no copy.
        {"byte-order mark, then a bad record",
         "\xEF\xBB\xBF" + kHeader + "1,-100,40,3,1,1,A,S,2,0,5\r\n", "", {},
         ErrorKind::BadRecord, "BADINPUT.in", 5, "11 fields", {}},
        // The format word is told from the start of the file: a file that is the word
        // alone is of the location format, and so is one whose first line runs on far past
        // the word; one whose long first line has another word is an old block file.
        {"format word alone", "BLOCK", "", {}, ErrorKind::BadRecord, "BADINPUT.in", 1,
         "four header lines", {}},
        {"household word alone", "HOUSEHOLD", "", {}, ErrorKind::BadRecord, "BADINPUT.in", 1,
         "four header lines", {}},
        {"long first line after the format word",
         "BLOCK" + std::string(300, ' ') + kHeader.substr(5) + "1,-100,40,3,1,1,A,S,2,0,5\r\n",
         "", {}, ErrorKind::BadRecord, "BADINPUT.in", 5, "11 fields", {}},
        {"long first line without the format word",
         "BLOC" + std::string(300, ' ') + kHeader.substr(5) + kRecord1, "", {},
         ErrorKind::DivisionByZero, "BADINPUT.in", 0, "no lines", {"BADINPUT.in1"}},
        {"NUL bytes in a record", kHeader + std::string("1,-100,4") + '\0' + "0,3,1,1,A,S,2,0,5,0\r\n",
         "", {}, ErrorKind::BadRecord, "BADINPUT.in", 5, "Lat", {}},
        {"very long line without commas", kHeader + kRecord1 + longText + "\r\n", "", {},
         ErrorKind::BadRecord, "BADINPUT.in", 6, "1 fields", {}},
        {"very long text in Lon", kHeader + "1," + longText + ",40,3,1,1,A,S,2,0,5,0\r\n", "",
         {}, ErrorKind::BadRecord, "BADINPUT.in", 5, "Lon", {}},
        // Beyond 64 KiB a line is refused before it is held whole or split into fields.
        {"line beyond the line bound", kHeader + kRecord1 + tooLongText + "\r\n", "", {},
         ErrorKind::BadRecord, "BADINPUT.in", 6, "longer than 65536", {}},
        {"line of commas beyond the line bound",
         kHeader + kRecord1 + std::string(1 << 20, ',') + "\r\n", "", {},
         ErrorKind::BadRecord, "BADINPUT.in", 6, "longer than 65536", {}},
        {"file without line ends", tooLongText, "", {}, ErrorKind::BadRecord, "BADINPUT.in", 1,
         "longer than 65536", {}},
        // The first wirecenter's cluster file is complete and stays; the run ends at the
        // second.
        {"list line naming a missing file", kHeader + kRecord1 + kRecord2,
         "BADINPUT.in\r\nMISSING1.in\r\n", {}, ErrorKind::FileNotFound, "MISSING1.in", 0,
         "no such file", {"BADINPUT.clu"}},
        {"list line naming a missing file first", kHeader + kRecord1, "MISSING1.in\r\n", {},
         ErrorKind::FileNotFound, "MISSING1.in", 0, "no such file", {}},
        {"code containing a slash", kHeader + kRecord1, "ab/cd123.in\r\n", {},
         ErrorKind::BadName, "", 0, "AB/CD123", {}},
        {"code climbing out of the folder", kHeader + kRecord1, "../BADINPUT.in\r\n", {},
         ErrorKind::BadName, "", 0, "../BADIN", {}},
        // Converted where the full optimisation is chosen, after the clustering: still
        // nothing written.
        {"Max pop cells that is not a number", kHeader + kRecord1 + kRecord2, "",
         [](wc::RunSettings& s) { s.max_pop_cells = "1000 cells"; }, ErrorKind::TypeMismatch,
         "", 0, "Max pop cells", {}},
        {"Max pop cells that is empty", kHeader + kRecord1 + kRecord2, "",
         [](wc::RunSettings& s) {
             s.max_pop_cells = "";
             s.use_auto = false;
             s.use_reassign = true;  // converted whichever option is set
         },
         ErrorKind::TypeMismatch, "", 0, "Max pop cells", {}},
        {"Raster Size 0", kHeader + kRecord1, "", [](wc::RunSettings& s) { s.raster_size = "0"; },
         ErrorKind::DivisionByZero, "", 0, "Raster Size", {}},
        {"Raster Size that is not a number", kHeader + kRecord1, "",
         [](wc::RunSettings& s) { s.raster_size = "five hundred"; }, ErrorKind::DivisionByZero,
         "", 0, "Raster Size", {}},
        {"Raster Size beyond 32 bits", kHeader + kRecord1, "",
         [](wc::RunSettings& s) { s.raster_size = "3e9"; }, ErrorKind::Overflow, "", 0,
         "Raster Size", {}},
        // One degree apart: about 280000 by 364000 one-foot cells.
        {"Raster Size whose grid has too many cells",
         kHeader + kRecord1 + "2,-101,41,1,0,1,A,S,2,0,5,0\r\n", "",
         [](wc::RunSettings& s) { s.raster_size = "1"; }, ErrorKind::Overflow, "BADINPUT.in", 0,
         "32-bit cell number", {}},
        {"Line Limit beyond 32 bits", kHeader + kRecord1, "",
         [](wc::RunSettings& s) { s.line_limit = "2147483647.5"; }, ErrorKind::Overflow, "", 0,
         "Line Limit", {}},
        {"Distance Limit beyond 32 bits", kHeader + kRecord1, "",
         [](wc::RunSettings& s) { s.distance_limit = "1e10"; }, ErrorKind::Overflow, "", 0,
         "Distance Limit", {}},
        // 1e5 degrees east of the centre is about 3.6e10 feet: no 32-bit position.
        {"longitude whose feet overflow", kHeader + kRecord1 + "2,99900,40,1,0,1,A,S,2,0,5,0\r\n",
         "", {}, ErrorKind::Overflow, "BADINPUT.in", 6, "32-bit", {}},
        {"latitude whose feet overflow", kHeader + "1,-100,-1e300,1,0,1,A,S,2,0,5,0\r\n", "", {},
         ErrorKind::Overflow, "BADINPUT.in", 5, "32-bit", {}},
        {"infinite longitude", kHeader + kRecord1 + "2,inf,40,1,0,1,A,S,2,0,5,0\r\n", "", {},
         ErrorKind::BadRecord, "BADINPUT.in", 6, "Lon", {}},
        // Each record fits, the cell that holds both does not: the second record is named.
        {"lines of one cell beyond 32 bits",
         kHeader + "1,-100,40,2000000000,0,1,A,S,2,0,5,0\r\n2,-100,40,2000000000,0,1,A,S,2,0,5,0\r\n",
         "", {}, ErrorKind::Overflow, "BADINPUT.in", 6, "32-bit", {}},
        {"households 1e308", kHeader + kRecord1 + "2,-100.001,40.001,1e308,0,1,A,S,2,0,5,0\r\n",
         "", {}, ErrorKind::Overflow, "BADINPUT.in", 6, "raster cell", {}},
        {"block side beyond 32 bits", kHeader + "1,-100,40,1,0,1,A,S,2,0,5,1e300\r\n", "", {},
         ErrorKind::Overflow, "BADINPUT.in", 5, "32-bit", {}},
    };
}

// gtest would print the whole case, long texts and all.
void PrintTo(const Malformed& c, std::ostream* out) { *out << c.name; }

// Writes a case's files into `dir` and returns the settings its run uses: the single file
// BADINPUT when the case has no list.
wc::RunSettings laidOut(const Malformed& c, TempFolder& dir) {
    wctest::writeFile(dir / "BADINPUT.in", c.locationFile);
    wc::RunSettings settings;
    if (c.list.empty()) {
        settings.use_indFile = true;
        settings.wc_code = "BADINPUT";
    } else {
        wctest::writeFile(dir / "infiles.lst", c.list);
    }
    if (c.setting) c.setting(settings);
    if (c.prepare) c.prepare(dir.path());
    return settings;
}

class MalformedInput : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedInput, EndsWithTheExactErrorAndLeavesTheFolderAsItWas) {
    const Malformed& c = GetParam();
    TempFolder dir;
    const wc::RunSettings settings = laidOut(c, dir);
    const wctest::FolderPicture before = wctest::pictureOf(dir.path());

    wc::RecordingView view;
    try {
        wc::runJob(settings, dir.path(), view, [] { return 0.0; });
        FAIL() << "the run ended without an error";
    } catch (const wc::RunError& e) {
        EXPECT_EQ(wc::errorKindName(e.kind()), std::string(wc::errorKindName(c.kind))) << e.what();
        EXPECT_EQ(e.file(), c.file) << e.what();
        EXPECT_EQ(e.line(), c.line) << e.what();
        EXPECT_NE(e.message().find(c.inMessage), std::string::npos) << e.what();
        // The message stays readable however long the bad text is.
        EXPECT_LT(std::string(e.what()).size(), 400u) << e.what();
    }

    wctest::FolderChanges changes = wctest::changesBetween(before, wctest::pictureOf(dir.path()));
    std::set<std::string> added = c.alsoAdded;
    // The working list stays after an error, for the next run.
    if (c.writesWorkingList) added.insert("tmp.lst");
    EXPECT_EQ(changes.added, added);
    EXPECT_EQ(changes.changedOrRemoved, c.alsoChanged);
    // Nothing outside the working folder either.
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "BADINPUT.clu"));
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedInput, ::testing::ValuesIn(malformedCases()),
                         [](const ::testing::TestParamInfo<Malformed>& info) {
                             std::string name;
                             for (char ch : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

}  // namespace

namespace {

// A few of the cases through the real program, as a planner runs it: exit status 1, the
// message on standard error naming the wirecenter, file and line, and the folder as it was.
TEST(MalformedInputThroughTheProgram, ExitsWithTheErrorAndLeavesTheFolderAsItWas) {
    struct ProgramCase {
        const char* name;     // a case of the table
        std::string options;  // the settings it needs on the command line
        std::string inError;  // what standard error must show
    };
    const ProgramCase programCases[] = {
        {"eleven fields", "", "wirecenter BADINPUT: BADINPUT.in:6: bad record"},
        {"Bus 40000", "", "BADINPUT.in:5: overflow: field Bus \"40000\""},
        {"header without records", "", "BADINPUT.in: bad record"},
        {"code containing a slash", "", "bad name"},
        {"Raster Size 0", "--raster-size 0", "division by zero: Raster Size \"0\""},
        {"longitude whose feet overflow", "", "BADINPUT.in:6: overflow"},
    };
    const std::vector<Malformed> cases = malformedCases();
    for (const ProgramCase& p : programCases) {
        SCOPED_TRACE(p.name);
        auto it = std::find_if(cases.begin(), cases.end(),
                               [&](const Malformed& c) { return c.name == std::string(p.name); });
        ASSERT_NE(it, cases.end());
        TempFolder dir;
        TempFolder output;  // the program's standard output and error, kept apart
        wctest::writeFile(dir / "BADINPUT.in", it->locationFile);
        std::string command = std::string(WCLUSTER_BINARY) + " -q -C " + dir.path().string();
        if (it->list.empty()) {
            command += " -f BADINPUT";
        } else {
            wctest::writeFile(dir / "infiles.lst", it->list);
        }
        command += " " + p.options + " >" + (output / "out.txt").string() + " 2>" +
                   (output / "err.txt").string();
        const wctest::FolderPicture before = wctest::pictureOf(dir.path());
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string err = wctest::readFile(output / "err.txt");
        EXPECT_NE(err.find(p.inError), std::string::npos) << err;
        wctest::FolderChanges changes =
            wctest::changesBetween(before, wctest::pictureOf(dir.path()));
        EXPECT_EQ(changes.added, std::set<std::string>{"tmp.lst"});
        EXPECT_TRUE(changes.changedOrRemoved.empty());
    }
}

}  // namespace

namespace {

// The check before a run on the same inputs: every problem the run would stop at while
// reading (records, codes, names, settings) is reported with its file and line, and the
// check writes nothing at all, not even the working list or an old file's copy.
TEST(MalformedInputChecked, EveryReadingProblemIsReportedWithItsPlaceAndNothingIsWritten) {
    // Found by the raster's arithmetic on values that each read well: only the run finds them.
    const std::set<std::string> runOnly = {
        "lines of one cell beyond 32 bits", "households 1e308",
        "Raster Size whose grid has too many cells", "block side beyond 32 bits",
        "Distance Limit beyond 32 bits"};
    for (const Malformed& c : malformedCases()) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const wc::RunSettings settings = laidOut(c, dir);
        const wctest::FolderPicture before = wctest::pictureOf(dir.path());

        std::vector<std::string> reports;
        const wc::CheckResult result = wc::checkStudy(
            settings, dir.path(), [&](const std::string& line) { reports.push_back(line); },
            [](const std::string& caption) { return caption; });
        const wctest::FolderChanges changes =
            wctest::changesBetween(before, wctest::pictureOf(dir.path()));
        EXPECT_TRUE(changes.added.empty()) << *changes.added.begin();
        EXPECT_TRUE(changes.changedOrRemoved.empty());
        if (runOnly.count(c.name)) continue;

        EXPECT_EQ(result.problems, static_cast<int>(reports.size()));
        std::string all;
        for (const std::string& line : reports) all += line + "\n";
        // The run names a converted record at the old file's line in the copy it read
        // (CODE.in1); the check converts nothing and names the listed file itself.
        std::string file = c.file;
        if (file == "BADINPUT.in1" && c.line > 0) file = "BADINPUT.in";
        const std::string place =
            file.empty() ? c.inMessage
                         : file + (c.line > 0 ? ":" + std::to_string(c.line) : "") + ": ";
        EXPECT_NE(all.find(place), std::string::npos) << "wanted " << place << " in\n" << all;
    }
}

}  // namespace
