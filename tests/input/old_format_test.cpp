#include "input/old_format.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "app/run_driver.h"
#include "common/files.h"
#include "common/numbers.h"
#include "common/random.h"
#include "common/run_error.h"
#include "input/location_file.h"
#include "generator.h"
#include "output/subcentres.h"
#include "run/raster_grid.h"
#include "support/old_format_support.h"
#include "support/test_support.h"

namespace {

using wc::ErrorKind;
using wc::RunError;
namespace fs = std::filesystem;
using wctest::OldBlockLine;
using wctest::TempFolder;
using wctest::TestRun;

// Starts a wirecenter for the list line as the driver does and converts its file.
void convert(TestRun& t, const std::string& listLine, const wc::RunSettings& settings = {}) {
    wc::startWirecenter(t.run, listLine);
    wc::convertOldFormat(t.run, settings);
}

// Writes the old file under `name`, converts it from the list line `name` and returns the
// whole location file.
std::string convertFile(const TempFolder& folder, const std::string& name,
                        const std::vector<OldBlockLine>& lines,
                        const wc::RunSettings& settings = {}) {
    wctest::writeFile(folder / name, wctest::oldFormatText(lines));
    TestRun t(folder.path());
    convert(t, name, settings);
    return wctest::readFile(t.run.locationFile());
}

std::vector<wc::Location> records(const fs::path& file) {
    wc::LocationReader reader(file);
    std::vector<wc::Location> all;
    wc::Location location;
    while (reader.next(location)) all.push_back(location);
    return all;
}

OldBlockLine block(std::string number, std::string lon, std::string lat, std::string households,
                   std::string businesses, std::string area) {
    OldBlockLine line;
    line.number = std::move(number);
    line.lon = std::move(lon);
    line.lat = std::move(lat);
    line.households = std::move(households);
    line.businesses = std::move(businesses);
    line.area = std::move(area);
    return line;
}

std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Small blocks only, so no draws: every byte of the result follows from the old file.
// The '#' fill between the fields is never read.
TEST(OldFormat, GoldenFileOfSmallBlocks) {
    // clang-format off
    // Each line in two halves: columns 1 to 62 (number, position, lines, area), then 63 to
    // 175 (SwX, SwY, company, attributes).
    const std::string old =
        "120010001001001##-100.50   #     40.25#    2.5#      1#1.5    "
        "-99.9     ##39.9      ##########OTHER CO            ###############12      #H2  #LOAM    #3.5    #0      #7.25   \r\n"
        "120010001001002##-99.5     #40.75     #0      #1.5    #23.2257"
        "          ##          ##########                    ###############        #    #        #       #       #       \r\n"
        "120010001001003##-90       #30        #0      #0      #.2     "
        "          ##          ##########                    ###############1       #A   #X       #1      #1      #1      \r\n"
        " 1200100010004 ##-100.25   #40.5      #      3#      0#       "
        "-100.2    ##40.4      ##########ACME TEL CO         ###############  7     #S   #CLAY    #10     #1.5    #12     \r\n";
    // clang-format on
    // Lines: 2.5 households round to 2 (ties to even) + 1; 1.5 businesses round to 2;
    // the third block has none and is dropped; 3 + 0. CenX = (-100.5 x 3 - 99.5 x 2 -
    // 100.25 x 3) / 8 = -100.15625, CenY = (40.25 x 3 + 40.75 x 2 + 40.5 x 3) / 8 =
    // 40.46875, written with a blank in place of a sign. SwX, SwY, company: last line.
    const std::string expected =
        "BLOCK\r\n"
        "Wc_code, SwX, SwY, CenX, CenY, Company\r\n"
        "GOLD0001,-100.2,40.4,-100.15625, 40.46875,ACME TEL CO\r\n"
        "CBNum,Lon,Lat,HH,Bus,Bedrock,Hardness,Soil,WaterTbl,MinSlope,MaxSlope,Area\r\n"
        "120010001001001,-100.50,40.25,2,1,12,H2,LOAM,3.5,0,7.25,1.5\r\n"
        "120010001001002,-99.5,40.75,0,2,,,,,,,23.2257\r\n"
        "1200100010004,-100.25,40.5,3,0,7,S,CLAY,10,1.5,12,\r\n";

    TempFolder folder;
    wctest::writeFile(folder / "gold0001.in", old);
    TestRun t(folder.path());
    convert(t, "GOLD0001.IN");

    EXPECT_EQ(t.view.log, std::vector<std::string>{"Reformatting input file, old file in *.in1."});
    EXPECT_EQ(wctest::readFile(t.run.locationFile()), expected);
    EXPECT_EQ(wctest::readFile(wc::resolveName(folder.path(), "GOLD0001.in1")), old);
    // The conversion replaced the old file of the same name; nothing else was left behind.
    EXPECT_EQ(filesIn(folder.path()), (std::vector<std::string>{"GOLD0001.in1", "gold0001.in"}));
}

TEST(OldFormat, AreaThresholdAndSubBlocksOfADividedBlock) {
    // 23.2257 thousand square metres are about 249999.4 square feet: at most the limit of
    // 500 x 500, copied. 23.2258 (about 250000.4) is divided: u = 2, sub-blocks 250 feet
    // either side of the block's own position, each written with the sub-block area.
    TempFolder folder;
    convertFile(folder, "AREA0001.in",
                {block("SMALL", "-100", "40", "3", "1", "23.2257"),
                 block("LARGE", "-100", "40", "40", "4", "23.2258")});
    const std::vector<wc::Location> all = records(folder / "AREA0001.in");
    ASSERT_GE(all.size(), 2u);

    std::vector<std::string> lines = wctest::readLines(folder / "AREA0001.in");
    EXPECT_EQ(lines[4], "SMALL,-100,40,3,1,,,,,,,23.2257");

    const wc::Projection projection = wc::makeProjection(-100, 40);
    std::map<std::pair<int, int>, int> subBlocks;
    double households = 0, businesses = 0;
    for (std::size_t i = 1; i < all.size(); ++i) {
        EXPECT_EQ(all[i].CBNum, "LARGE");  // every sub-block repeats the block's number
        EXPECT_EQ(lines[4 + i].substr(lines[4 + i].rfind(',') + 1), "23.22576");
        wc::ProjectedPoint p = wc::projectLocation(projection, all[i].Lon, all[i].Lat);
        subBlocks[{p.x, p.y}] += 1;
        households += all[i].HH;
        businesses += all[i].Bus;
    }
    EXPECT_EQ(households, 40);
    EXPECT_EQ(businesses, 4);
    for (const auto& [position, count] : subBlocks) {
        EXPECT_EQ(count, 1);
        EXPECT_TRUE(std::abs(position.first) == 250 && std::abs(position.second) == 250)
            << position.first << " " << position.second;
    }
    // 44 draws over 4 sub-blocks leave none empty (with this generator).
    EXPECT_EQ(subBlocks.size(), 4u);
}

TEST(OldFormat, SubBlocksPerSideRoundTiesToEven) {
    EXPECT_EQ(wc::subBlocksPerSide(750.0 * 750.0, 500), 2);    // 1.5 + 1 = 2.5 -> 2
    EXPECT_EQ(wc::subBlocksPerSide(800.0 * 800.0, 500), 3);    // 1.6 + 1 = 2.6 -> 3
    EXPECT_EQ(wc::subBlocksPerSide(1250.0 * 1250.0, 500), 4);  // 3.5 -> 4
    EXPECT_EQ(wc::subBlocksPerSide(250000.4, 500), 2);
}

// The records a divided block at the centre (-100, 40) should give: the scatter redone
// with `draws`, one line "CBNum x y HH Bus" per sub-block with lines, in number order.
std::vector<std::string> scatteredBlock(wc::RandomGenerator& draws, const std::string& number,
                                        int households, int businesses, int64_t u, int side) {
    std::map<int64_t, std::pair<int, int>> bySubBlock;  // l -> households, businesses
    auto pick = [&] {
        return static_cast<int64_t>(std::floor(1 + draws.draw() * double(u) * double(u)));
    };
    for (int n = 0; n < households; ++n) bySubBlock[pick()].first += 1;
    for (int n = 0; n < businesses; ++n) bySubBlock[pick()].second += 1;
    const double origin = -static_cast<double>((u - 1) * side) / 2;
    std::vector<std::string> lines;
    for (const auto& [l, counts] : bySubBlock) {
        const auto x = std::nearbyint(origin + static_cast<double>((l - 1) % u * side));
        const auto y = std::nearbyint(origin + static_cast<double>((l - 1) / u * side));
        lines.push_back(number + " " + wc::trimmedNumberText(x) + " " + wc::trimmedNumberText(y) +
                        " " + std::to_string(counts.first) + " " + std::to_string(counts.second));
    }
    return lines;
}

// The records of a location file in the same form, positions projected back to feet.
std::vector<std::string> writtenBlocks(const fs::path& file) {
    const wc::Projection projection = wc::makeProjection(-100, 40);
    std::vector<std::string> written;
    for (const wc::Location& location : records(file)) {
        wc::ProjectedPoint p = wc::projectLocation(projection, location.Lon, location.Lat);
        written.push_back(location.CBNum + " " + std::to_string(p.x) + " " + std::to_string(p.y) +
                          " " + wc::trimmedNumberText(location.HH) + " " +
                          std::to_string(location.Bus));
    }
    return written;
}

TEST(OldFormat, ScatterDrawsOncePerLineAndContinuesIntoTheNextBlock) {
    // Two divided blocks at the centre itself, side a little under 1.6 sub-blocks (u = 3,
    // sub-block centres -500, 0, 500). The first has 10 households and no businesses: ten
    // draws. The second continues with draws 11 to 17 for households, 18 to 20 for
    // businesses, and nothing else draws.
    TempFolder folder;
    wctest::writeFile(folder / "DRAW0001.in",
                      wctest::oldFormatText({block("A", "-100", "40", "10", "0", "59.4579"),
                                             block("B", "-100", "40", "7", "3", "59.4579")}));
    TestRun t(folder.path());
    convert(t, "DRAW0001.in");

    wc::RandomGenerator fresh;
    std::vector<std::string> expected = scatteredBlock(fresh, "A", 10, 0, 3, 500);
    for (const std::string& line : scatteredBlock(fresh, "B", 7, 3, 3, 500)) {
        expected.push_back(line);
    }
    EXPECT_EQ(t.run.random.draw(), fresh.draw()) << "the conversion made other draws";
    EXPECT_EQ(writtenBlocks(t.run.locationFile()), expected);
}

TEST(OldFormat, VeryFineGridOfSubBlocks) {
    // A sub-block side of 1 foot under a block of about 4.3 million square feet: u = 2076,
    // more sub-blocks than are worth a table. The centres start at -1037.5 and so round
    // ties to even (-1038, -1036, -1036, -1034, ...).
    wc::RunSettings settings;
    settings.distance_limit = "36";
    TempFolder folder;
    wctest::writeFile(folder / "FINE0001.in",
                      wctest::oldFormatText({block("F", "-100", "40", "6", "2", "400")}));
    TestRun t(folder.path());
    convert(t, "FINE0001.in", settings);
    ASSERT_EQ(wc::subBlocksPerSide(400 * 1000 * wc::kFeetPerMetre * wc::kFeetPerMetre, 1), 2076);
    wc::RandomGenerator fresh;
    EXPECT_EQ(writtenBlocks(t.run.locationFile()), scatteredBlock(fresh, "F", 6, 2, 2076, 1));
    const std::string first = wctest::readLines(t.run.locationFile())[4];
    const double area = 1 / wc::kFeetPerMetre * (1 / wc::kFeetPerMetre) / 1000;
    EXPECT_EQ(first.substr(first.rfind(',') + 1), wc::trimmedNumberText(area));
}

TEST(OldFormat, FewLinesOnAFineGridGiveWhatManyLinesDo) {
    // A sub-block side of 100 feet under a block about 9900 feet across: u = 100. With 8
    // lines the counts are kept for the touched sub-blocks only, with 1902 in a table of
    // all 10000; both give the records of the plain scatter.
    wc::RunSettings settings;
    settings.distance_limit = "3600";
    ASSERT_EQ(wc::subBlocksPerSide(9105.43 * 1000 * wc::kFeetPerMetre * wc::kFeetPerMetre, 100),
              100);
    for (int households : {6, 1900}) {
        SCOPED_TRACE(households);
        TempFolder folder;
        wctest::writeFile(folder / "FEW00001.in",
                          wctest::oldFormatText({block("W", "-100", "40",
                                                       std::to_string(households), "2",
                                                       "9105.43")}));
        TestRun t(folder.path());
        convert(t, "FEW00001.in", settings);
        wc::RandomGenerator fresh;
        EXPECT_EQ(writtenBlocks(t.run.locationFile()),
                  scatteredBlock(fresh, "W", households, 2, 100, 100));
    }
}

// A file whose large blocks draw numbers, and small ones around them.
std::vector<OldBlockLine> mixedBlocks() {
    return {block("1001", "-100.01", "40.02", "12", "3", "80"),
            block("1002", "-100.03", "40.01", "4", "0", "2.5"),
            block("1003", "-99.98", "39.99", "25", "7", "150"),
            block("1004", "-100.00", "40.00", "1", "1", "0")};
}

TEST(OldFormat, ConvertingAgainAfterRestoringFromTheCopyGivesTheSameFile) {
    TempFolder folder;
    const std::string first = convertFile(folder, "AGAIN001.in", mixedBlocks());
    wc::copyFile(folder / "AGAIN001.in1", folder / "AGAIN001.in");
    TestRun t(folder.path());
    convert(t, "AGAIN001.in");
    EXPECT_EQ(wctest::readFile(folder / "AGAIN001.in"), first);
}

// An old file with CR-only line ends (saved on classic Mac OS) converts line by line, to
// the same location file as with CRLF: never as one block.
TEST(OldFormat, CrOnlyLineEndsConvertAsCrLfDo) {
    TempFolder crlf, cr;
    const std::string expected = convertFile(crlf, "LINEEND1.in", mixedBlocks());
    std::string text = wctest::oldFormatText(mixedBlocks());
    std::string crOnly;
    for (char c : text)
        if (c != '\n') crOnly += c;
    wctest::writeFile(cr / "LINEEND1.in", crOnly);
    TestRun t(cr.path());
    convert(t, "LINEEND1.in");
    EXPECT_EQ(wctest::readFile(cr / "LINEEND1.in"), expected);
    EXPECT_EQ(records(cr / "LINEEND1.in").size(), records(crlf / "LINEEND1.in").size());
}

TEST(OldFormat, SingleFileRunAndThirdOfAListGiveTheSameFile) {
    const std::string old = wctest::oldFormatText(mixedBlocks());

    // Single-file mode through the whole driver; the stages after the raster may not be
    // there yet, the conversion is done before them.
    TempFolder single;
    wctest::writeFile(single / "LISTC003.in", old);
    wc::RunSettings settings;
    settings.use_indFile = true;
    settings.wc_code = "listc003";
    wc::RecordingView view;
    try {
        wc::runJob(settings, single.path(), view, [] { return 0.0; });
    } catch (const RunError& error) {
        if (error.kind() != ErrorKind::NotAvailable) throw;
    }
    const std::string alone = wctest::readFile(wc::resolveName(single.path(), "LISTC003.in"));
    ASSERT_EQ(alone.substr(0, 7), "BLOCK\r\n");

    // A list of three old-format files, the first two drawing numbers of their own, taken
    // one after the other through the same run state.
    TempFolder list;
    wctest::writeFile(list / "LISTA001.in",
                      wctest::oldFormatText({block("A", "-90", "35", "300", "20", "400")}));
    wctest::writeFile(list / "LISTB002.in",
                      wctest::oldFormatText({block("B", "-91", "36", "17", "0", "90")}));
    wctest::writeFile(list / "LISTC003.in", old);
    TestRun t(list.path());
    for (const std::string line : {"LISTA001.in", "LISTB002.in", "LISTC003.in"}) convert(t, line);
    EXPECT_EQ(wctest::readFile(list / "LISTC003.in"), alone);
}

TEST(OldFormat, ListLineNamingTheCopyItselfKeepsTheData) {
    // The list line names the ".in1" file (in another letter case than on disk): the copy
    // would be the file itself, so it is left alone and read as it is.
    const std::string old = wctest::oldFormatText(mixedBlocks());
    TempFolder folder;
    wctest::writeFile(folder / "self0001.IN1", old);
    auto inode = [&] {
        struct stat status {};
        ::stat((folder / "self0001.IN1").c_str(), &status);
        return status.st_ino;
    };
    const auto before = inode();
    TestRun t(folder.path());
    convert(t, "SELF0001.in1");

    EXPECT_EQ(wctest::readFile(folder / "self0001.IN1"), old);
    EXPECT_EQ(inode(), before) << "the old file was rewritten";
    EXPECT_EQ(filesIn(folder.path()), (std::vector<std::string>{"SELF0001.in", "self0001.IN1"}));

    TempFolder other;
    EXPECT_EQ(wctest::readFile(folder / "SELF0001.in"),
              convertFile(other, "SELF0001.in", mixedBlocks()));
}

TEST(OldFormat, BlankSwXSwYAndAShortLastLine) {
    // The last line ends inside the area field: the area is what is there, and SwX, SwY,
    // company and the attributes are empty texts. A line that ends before the longitude
    // has neither position nor lines and is dropped.
    TempFolder folder;
    OldBlockLine first = block("7", "-100.5", "40.5", "2", "0", "1");
    first.SwX = "-99";
    first.SwY = "41";
    first.company = "NOT LAST";
    first.bedrock = "5";
    const std::string text = wctest::oldFormatText({first, block("8", "", "", "", "", "")}) +
                             block("9", "-100.5", "40.5", "1", "1", "1.25").text().substr(0, 58);
    wctest::writeFile(folder / "SHORT001.in", text);
    TestRun t(folder.path());
    convert(t, "SHORT001.in");
    std::vector<std::string> lines = wctest::readLines(folder / "SHORT001.in");
    EXPECT_EQ(lines, (std::vector<std::string>{"BLOCK", "Wc_code, SwX, SwY, CenX, CenY, Company",
                                               "SHORT001,,,-100.5, 40.5,", wc::kLocationColumns,
                                               "7,-100.5,40.5,2,0,5,,,,,,1",
                                               "9,-100.5,40.5,1,1,,,,,,,1.2"}));
}

TEST(OldFormat, FailuresNameTheFileAndTheSettingAndLeaveNoHalfFile) {
    struct Case {
        const char* name;
        std::vector<OldBlockLine> blocks;
        std::string distanceLimit, divideFactor;
        ErrorKind kind;
        std::string mentions;
        long line;
    };
    const std::vector<Case> cases = {
        {"no lines",
         {block("1", "-100", "40", "0", "0", "1"), block("2", "-99", "41", "", "", "")},
         "18000",
         "36",
         ErrorKind::DivisionByZero,
         "no lines",
         0},
        {"empty file", {}, "18000", "36", ErrorKind::DivisionByZero, "no lines", 0},
        {"divide factor 0",
         {block("1", "-100", "40", "5", "0", "1")},
         "18000",
         "0",
         ErrorKind::DivisionByZero,
         "Block divide factor \"0\"",
         0},
        {"divide factor not a number",
         {block("1", "-100", "40", "5", "0", "1")},
         "18000",
         "x",
         ErrorKind::DivisionByZero,
         "Block divide factor \"x\"",
         0},
        // A distance limit of 0 makes every block with an area a large one, which a
        // sub-block side of 0 cannot divide; the first such block ends the run.
        {"distance limit 0",
         {block("1", "-100", "40", "5", "0", "0"), block("2", "-100", "40", "5", "0", "1")},
         "0",
         "36",
         ErrorKind::DivisionByZero,
         "Distance limit \"0\"",
         2},
        {"businesses out of range",
         {block("1", "-100", "40", "5", "40000", "1")},
         "18000",
         "36",
         ErrorKind::Overflow,
         "businesses \"40000\"",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string old = wctest::oldFormatText(c.blocks);
        wctest::writeFile(folder / "FAIL0001.in", old);
        wc::RunSettings settings;
        settings.distance_limit = c.distanceLimit;
        settings.block_divide_factor = c.divideFactor;
        TestRun t(folder.path());
        try {
            convert(t, "FAIL0001.in", settings);
            ADD_FAILURE() << "no error";
        } catch (const RunError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.file(), "FAIL0001.in");
            EXPECT_EQ(error.line(), c.line);
            EXPECT_NE(error.message().find(c.mentions), std::string::npos) << error.message();
        }
        // The old file is still whole under its own name, the copy beside it, and no
        // temporary file is left.
        EXPECT_EQ(wctest::readFile(folder / "FAIL0001.in"), old);
        EXPECT_EQ(filesIn(folder.path()),
                  (std::vector<std::string>{"FAIL0001.in", "FAIL0001.in1"}));
    }
}

}  // namespace

namespace {

// The table the conversion hands to the raster stage, field by field against the table of
// the written file read back.
void expectSameTable(const wc::LocationTable& handed, const wc::LocationTable& read) {
    EXPECT_EQ(handed.file, read.file);
    EXPECT_EQ(handed.firstLine, read.firstLine);
    EXPECT_EQ(handed.projection.CenX, read.projection.CenX);
    EXPECT_EQ(handed.projection.CenY, read.projection.CenY);
    EXPECT_EQ(handed.projection.lonFeet, read.projection.lonFeet);
    ASSERT_EQ(handed.size(), read.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(handed.points[i].x, read.points[i].x) << i;
        EXPECT_EQ(handed.points[i].y, read.points[i].y) << i;
        EXPECT_EQ(handed.lines[i], read.lines[i]) << i;
        EXPECT_EQ(handed.area[i], read.area[i]) << i;
        EXPECT_EQ(wc::attributeText(handed, i), wc::attributeText(read, i)) << i;
    }
}

TEST(OldFormatHandOver, TheRecordsAreThoseOfTheWrittenFile) {
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        TempFolder folder;
        const wcgen::Shape shape = static_cast<wcgen::Shape>(seed % 3);
        wcgen::writeWirecenter(folder.path(), {.seed = seed, .shape = shape, .targetCells = 150},
                               wcgen::FileFormat::oldFormat, "HANDOVER.in");
        TestRun t(folder.path());
        convert(t, "HANDOVER.in");
        ASSERT_TRUE(t.run.locations.has_value()) << seed;
        EXPECT_FALSE(t.run.locations->failure);
        expectSameTable(*t.run.locations, wc::readLocationTable(t.run.locationFile()));
    }
}

TEST(OldFormatHandOver, ARecordTheReadingRefusesFailsWhereTheReadingWould) {
    // The second block lies 10000 degrees east of the centre: its record converts, but its
    // position in feet does not fit 32 bits when the record is read.
    const std::vector<OldBlockLine> lines = {block("1", "-100.0", "40.0", "100000", "0", "1"),
                                             block("2", "9900.0", "40.0", "1", "0", "1"),
                                             block("3", "-100.02", "40.02", "2", "0", "1")};
    TempFolder folder;
    wctest::writeFile(folder / "HANDOVER.in", wctest::oldFormatText(lines));
    TestRun t(folder.path());
    convert(t, "HANDOVER.in");
    ASSERT_TRUE(t.run.locations.has_value());
    ASSERT_TRUE(t.run.locations->failure);
    EXPECT_EQ(t.run.locations->size(), 1u);
    std::string handed, read;
    try {
        std::rethrow_exception(t.run.locations->failure);
    } catch (const RunError& e) {
        handed = e.what();
    }
    try {
        wc::readLocationTable(t.run.locationFile());
    } catch (const RunError& e) {
        read = e.what();
    }
    EXPECT_EQ(handed, read);
    EXPECT_NE(read.find("HANDOVER.in:6"), std::string::npos) << read;
}

TEST(OldFormatHandOver, ALineWithAControlCharacterIsReadBackInstead) {
    std::vector<OldBlockLine> lines = {block("1", "-100.0", "40.0", "3", "1", "1")};
    lines[0].hardness = "a\x01b";
    TempFolder folder;
    wctest::writeFile(folder / "HANDOVER.in", wctest::oldFormatText(lines));
    TestRun t(folder.path());
    convert(t, "HANDOVER.in");
    EXPECT_FALSE(t.run.locations.has_value());
}

}  // namespace
