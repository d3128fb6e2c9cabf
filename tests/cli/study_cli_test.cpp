// The study commands as a planner calls them: the check before a run on the malformed
// inputs of the reliability tests (every file and line named, exit 1, nothing written),
// the warning on a setting's text that is not wholly a number, the table of a run and of
// a folder, and the export's exit status when a cluster file is missing.
#include <gtest/gtest.h>

#include <sstream>

#include "support/batch_support.h"
#include "support/old_format_support.h"
#include "support/reliability_support.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using wctest::TempFolder;

const std::string kHeader =
    "BLOCK\r\nWc_code, SwX, SwY, CenX, CenY, Company\r\nBADINPUT,,,-100,40,\r\n"
    "CBNum,Lon,Lat,HH,Bus,Bedrock,Hardness,Soil,WaterTbl,MinSlope,MaxSlope,Area\r\n";
// A valid record has 12 fields in the order of the header's last line: here 3 households and 1
// business.
const std::string kRecord1 = "1,-100,40,3,1,1,A,S,2,0,5,0\r\n";
const std::string kRecord2 = "2,-100.001,40.001,2,0,1,A,S,2,0,5,0\r\n";

std::string oldFile(const std::vector<std::pair<std::string, std::string>>& lines) {
    std::vector<wctest::OldBlockLine> blocks;
    int number = 1;
    for (const auto& [households, businesses] : lines) {
        blocks.push_back({.number = std::to_string(number++), .lon = "-100.0", .lat = "40.0",
                          .households = households, .businesses = businesses, .area = "1"});
    }
    return wctest::oldFormatText(blocks);
}

// A malformed input of the reliability tests, and the places the check must name.
struct Malformed {
    std::string file;
    std::string text;
    std::vector<std::string> places;  // "FILE:LINE" or a text the report must hold
};

std::vector<Malformed> malformedInputs() {
    const std::string longText(200000, 'x');
    return {
        {"ELEVEN01.in", kHeader + kRecord1 + "2,-100,40,1,0,1,A,S,2,0,5\r\n",
         {"ELEVEN01.in:6: bad record: record has 11 fields"}},
        // Two bad records and a blank line in one file: each is reported.
        {"SEVERAL1.in",
         kHeader + "1,W100,40,3,1,1,A,S,2,0,5,0\r\n" + kRecord2 + "\r\n" +
             "3,-100,40,3,40000,1,A,S,2,0,5,0\r\n" + "4,-100,40,1,0,1,A,S,2,0,5,12 acres\r\n",
         {"SEVERAL1.in:5: bad record: field Lon", "SEVERAL1.in:7: bad record: blank line",
          "SEVERAL1.in:8: overflow: field Bus", "SEVERAL1.in:9: bad record: field Area"}},
        {"HEADER01.in", "BLOCK\r\nWc_code\r\n", {"HEADER01.in:2: bad record"}},
        {"NOREC001.in", kHeader, {"NOREC001.in: bad record: the location file holds no"}},
        {"NOLINES1.in", kHeader + "1,-100,40,0,0,1,A,S,2,0,5,0\r\n",
         {"NOLINES1.in: bad record: no customer location of the file has lines"}},
        {"NULBYTE1.in", kHeader + std::string("1,-100,4") + '\0' + "0,3,1,1,A,S,2,0,5,0\r\n",
         {"NULBYTE1.in:5: bad record: field Lat"}},
        {"LONGLINE.in", kHeader + kRecord1 + longText + "\r\n" + kRecord2, {"LONGLINE.in:6:"}},
        {"OLDBAD01.in", oldFile({{"3", "1"}, {"1", "40000"}, {"3e9", "0"}}),
         {"OLDBAD01.in:2: overflow: businesses", "OLDBAD01.in:3: overflow: households"}},
        {"OLDNONE1.in", oldFile({{"0", "0"}}), {"OLDNONE1.in: division by zero"}},
    };
}

TEST(Check, NamesEveryFileAndLineExitsOneAndWritesNothing) {
    TempFolder dir;
    std::string list;
    const std::vector<Malformed> inputs = malformedInputs();
    // The list follows the order of the inputs, one line each, and the list line expected for
    // MISSING1 below depends on it.
    for (const Malformed& m : inputs) {
        wctest::writeFile(dir / m.file, m.text);
        list += m.file + "\r\n";
    }
    wctest::writeFile(dir / "GOOD0001.in", kHeader + kRecord1 + kRecord2);
    list += "GOOD0001.in\r\nMISSING1.in\r\nab/cd123.in\r\n";
    wctest::writeFile(dir / "infiles.lst", list);
    // The picture is taken once the inputs and the list are in place, so a later difference can
    // only come from the check itself.
    const wctest::FolderPicture before = wctest::pictureOf(dir.path());

    // The single quotes keep "1000 cells" together as one argument in the shell.
    const auto r = wctest::runWcluster(
        dir.path(), "--check --distance-limit 18,000 --line-limit 2k --max-pop-cells '1000 cells'");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    // The problems are looked for on standard output: for a check they are the result asked for,
    // not an error message.
    for (const Malformed& m : inputs) {
        for (const std::string& place : m.places) EXPECT_NE(r.out.find(place), std::string::npos) << place << "\n" << r.out;
    }
    // A wirecenter without problems must not be mentioned, not even as passed.
    EXPECT_EQ(r.out.find("GOOD0001"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("infiles.lst:" + std::to_string(inputs.size() + 2) +
                         ": wirecenter MISSING1: MISSING1.in: file not found"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("wirecenter AB/CD123: bad name"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--distance-limit \"18,000\" is read as 18\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--line-limit \"2k\" is read as 2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--max-pop-cells \"1000 cells\" is not a number"), std::string::npos);
    // One line at the end with the count of every problem listed above it.
    std::istringstream lines(r.out);
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);) all.push_back(line);
    ASSERT_FALSE(all.empty());
    // The 9 inputs and the 3 names added after them make 12 wirecenters. The closing line is not a
    // problem itself, hence the minus 1. This holds only while each problem takes exactly one
    // line, so a message that wraps would fail here.
    EXPECT_EQ(all.back(), std::to_string(inputs.size() + 3) + " wirecenters checked: " +
                              std::to_string(all.size() - 1) + " problems");

    const wctest::FolderChanges changes = wctest::changesBetween(before, wctest::pictureOf(dir.path()));
    // The first added name is read only when the expectation fails, so an empty set is never
    // dereferenced.
    EXPECT_TRUE(changes.added.empty()) << *changes.added.begin();
    EXPECT_TRUE(changes.changedOrRemoved.empty());
}

TEST(Check, ACleanStudyPassesAndSettingsAreReadStrictly) {
    TempFolder dir;
    wctest::writeFile(dir / "GOOD0001.in", kHeader + kRecord1 + kRecord2);
    // With -f the check needs no infiles.lst; this folder has none.
    const auto clean = wctest::runWcluster(dir.path(), "--check -f good0001");
    EXPECT_EQ(clean.status, 0) << clean.out;
    EXPECT_EQ(clean.out, "1 wirecenter checked: 0 problems\n");
    // Naming a wirecenter with -f must not leave a list file behind.
    EXPECT_FALSE(fs::exists(dir / "tmp.lst"));

    struct Case {
        std::string options, report;
    };
    // The wirecenter is the clean one from above, so the setting alone causes the failure. For
    // example, 500.5 is cut to 500, and 3e9 exceeds 2147483647, the largest 32-bit signed value.
    const std::vector<Case> cases = {
        {"--raster-size 500.5", "--raster-size \"500.5\" is read as 500"},
        {"--raster-size 0", "--raster-size \"0\" is read as 0: the raster needs a positive"},
        {"--line-fill 50%", "--line-fill \"50%\" is read as 50"},
        {"--opt-time ''", "--opt-time \"\" is read as 0"},
        {"--raster-size 3e9", "--raster-size \"3e9\" is beyond the 32-bit range"},
    };
    for (const Case& c : cases) {
        const auto r = wctest::runWcluster(dir.path(), "--check -f good0001 " + c.options);
        // The check fails on a doubtful setting, while a real run, in the next test, only warns
        // and goes on.
        EXPECT_EQ(r.status, 1) << c.options;
        EXPECT_NE(r.out.find(c.report), std::string::npos) << c.options << "\n" << r.out;
    }
}

TEST(SettingWarning, ATextThatIsNotWhollyANumberIsNamedAndTheRunIsUnchanged) {
    TempFolder a, b;
    // Each run gets its own folder with the same input, so neither can see or overwrite the
    // other's cluster file.
    for (const TempFolder* dir : {&a, &b}) wctest::writeFile(*dir / "GOOD0001.in", kHeader + kRecord1 + kRecord2);
    const auto warned = wctest::runWcluster(a.path(), "-q -f good0001 --distance-limit 18,000");
    // Reading "18,000" stops at the comma, so a plain 18 must give the same result without the
    // warning.
    const auto plain = wctest::runWcluster(b.path(), "-q -f good0001 --distance-limit 18");
    EXPECT_EQ(warned.status, 0);
    EXPECT_EQ(warned.err, "wcluster: --distance-limit \"18,000\" is read as 18\n");
    EXPECT_EQ(plain.err, "");
    // The runs take place at different moments, so time lines are masked before the files are
    // compared.
    EXPECT_EQ(wctest::maskTimeLines(wctest::readFile(a / "GOOD0001.clu")),
              wctest::maskTimeLines(wctest::readFile(b / "GOOD0001.clu")));
}

TEST(StudyCommands, SummaryOfAFolderAndOfARunAndTheExportsExitStatus) {
    TempFolder dir;
    // Three generated wirecenters and one missing file make a list of four; the missing one sits
    // second, so work remains after the failure.
    const auto lines = wctest::writeBatchList(dir.path(), wctest::batchRecipes(3, 30, 90), 0,
                                              {{2, "MISSING1.in"}});
    // Without --keep-going the run would end at the missing file. The status is still 1, because
    // one wirecenter failed.
    const auto run = wctest::runWcluster(
        dir.path(), "-q --keep-going --opt-passes 1 --method agglomerative --summary " +
                       (dir / "run.csv").string());
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> table = wctest::readLines(dir / "run.csv");
    // One header row plus a row for each list line, failed ones included, so table[2] belongs to
    // MISSING1.
    ASSERT_EQ(table.size(), lines.size() + 1);
    EXPECT_NE(table[0].find(",method,optimization,full_optimization"), std::string::npos);
    EXPECT_NE(table[1].find(",done,"), std::string::npos) << table[1];
    EXPECT_NE(table[1].find(",agglomerative,auto,yes"), std::string::npos) << table[1];
    EXPECT_NE(table[2].find("MISSING1,MISSING1.in,failed,"), std::string::npos) << table[2];
    // The table ends its lines with a bare line feed, unlike the input files with their carriage
    // returns.
    EXPECT_EQ(wctest::readFile(dir / "run.csv").find('\r'), std::string::npos);

    const auto summary = wctest::runWcluster(dir.path(), "summary");
    EXPECT_EQ(summary.status, 0) << summary.err;
    std::istringstream rows(summary.out);
    std::string header;
    std::getline(rows, header);
    // The method and optimization columns belong to a run, so the summary of a folder leaves them
    // out.
    EXPECT_EQ(header.find(",method"), std::string::npos);
    // The folder's header must be the start of the run's header, so the shared columns keep the
    // same order and run columns may only be added at the end.
    EXPECT_EQ(table[0].substr(0, header.size()), header);

    const auto exported = wctest::runWcluster(dir.path(), "export -o " + (dir / "s.gpkg").string());
    // The export reports the gap through its status and message but still writes the file with the
    // wirecenters it has.
    EXPECT_EQ(exported.status, 1);
    EXPECT_NE(exported.err.find("MISSING1"), std::string::npos) << exported.err;
    EXPECT_NE(exported.err.find("1 of 4 wirecenters left out"), std::string::npos) << exported.err;
    EXPECT_TRUE(fs::exists(dir / "s.gpkg"));
}

}  // namespace
