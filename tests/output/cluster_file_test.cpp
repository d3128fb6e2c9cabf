/*
 * Runs the output stage on a wirecenter of four locations and compares the cluster file it leaves
 * with text worked out beforehand. The fixture writes a location file, rasterises it, assigns the
 * clusters by hand and computes the totals; a test then changes the run, the settings or the clock
 * and writes again. The totals are kept in the run, so they have to be computed again once the
 * noise changes. The folder listing is checked as well as the text, because a failed write has to
 * leave an earlier file as it was.
 */
#include "output/cluster_file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/run_driver.h"
#include "common/numbers.h"
#include "common/run_error.h"
#include "output/cost.h"
#include "support/output_support.h"
#include "support/test_support.h"

namespace {

using wctest::LocationLine;

// Four locations around (-100, 40), raster 500: bounds x -1200..3400, y -700..900, so 10
// columns and 4 rows. The first two share raster cell 1 (15 lines, centroid -1167, -683);
// the third has no lines and a cell of its own (28); the fourth fills cell 40.
std::vector<LocationLine> smallWirecenter() {
    // Nearer to the centroid of the shared cell than the next record, about 33 and 17 feet off
    // against 67 and 33, so cluster 1 takes its attributes from here.
    LocationLine a = wctest::feetLine(-1200, -700, 10);
    a.Bedrock = "24";
    a.Hardness = "B";
    a.Soil = "CL";
    a.WaterTbl = "90";
    a.MinSlope = "0.50";
    a.MaxSlope = "8";
    LocationLine b = wctest::feetLine(-1100, -650, 5);
    b.Soil = "not nearest";
    LocationLine c = wctest::feetLine(2600, 300, 0);
    LocationLine d = wctest::feetLine(3400, 900, 20);
    // In the cluster line the empty Bedrock, WaterTbl and MaxSlope come out as 0, the empty
    // Hardness and Soil stay empty, and "07" is written as 7.
    d.Bedrock = "";
    d.Hardness = "";
    d.Soil = "";
    d.WaterTbl = "";
    d.MinSlope = "07";
    d.MaxSlope = "";
    return {a, b, c, d};
}

class ClusterFile : public ::testing::Test {
protected:
    wctest::TempFolder folder;
    double clockReading = 0;
    wc::RecordingView view;
    // Declared after folder and view, because members are initialised in declaration order and the
    // run takes both. The clock captures this, so a value assigned to clockReading later is the
    // one the run reads.
    wc::WirecenterRun run{view, folder.path(), [this] { return clockReading; }};
    wc::RunSettings settings;

    void SetUp() override {
        run.code = "CLUFILE1";
        wctest::writeFile(folder / "CLUFILE1.in", wctest::feetFileText("CLUFILE1", smallWirecenter()));
        // One cluster number for each populated cell in raster order: cell 1 goes to cluster 1 and
        // cell 40 to cluster 2. The location without lines populates no cell, so it takes no
        // number.
        wctest::rasteriseAndCluster(run, settings, {1, 2});
        run.beginningNoise = 1000;
        run.currentNoise = 750;
        run.lineFillFraction = 0.5f;
        // Needs the clusters, the raster length and the current noise in place: 35 lines times
        // half of 500, plus 750, is a line distance of 9500.
        wc::computeTotals(run);
    }
    std::vector<std::string> write() {
        wc::writeResults(run, settings);
        return wctest::readLines(folder / "CLUFILE1.clu");
    }
    std::vector<std::string> folderEntries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder.path()))
            names.push_back(e.path().filename().string());
        // Directory iteration has no set order. Upper case sorts before lower case here, which
        // puts CLUFILE1.in ahead of clufile1.CLU in the expected lists.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ClusterFile, WholeFileOfASmallWirecenter) {
    ASSERT_EQ(run.grid.cellTotal, 40);
    ASSERT_EQ(run.cells.size(), 2);
    // Worked from literal counts instead of run.costPerLine, so a wrong total in the run makes the
    // cost line differ.
    const std::string cost =
        wc::printForm(wc::fixed4(wc::estimateCost(2, 35, 750 + 35 * 250) / 35));
    const std::vector<std::string> expected = {
        "Wirecenter Code: CLUFILE1",
        "Number of Customer Locations:  4 ",
        "Block Divide Factor: 36",
        "Raster Length (in feet):  500 ",
        "Number of Populated Raster Cells:  2 ",
        "Number of Lines:  35 ",
        "Number of Clusters:  2 ",
        "Effective Distance Limit:  17900 ",
        "Line Limit in Cluster:  2000 ",
        "Line Limit Fill %:  .5 ",
        "Run-time in Minutes:  0 ",
        "Minutes spent optimizing:  0 ",
        "Before Noise:  1000 ",
        "After Noise:  750 ",
        "Percent Change:  25 ",
        "Estimated Cost per Line: " + cost,
        "",
        "Cluster, X, Y, Lines, X1, Y1, X2, Y2, Bedrock, Hardness, Soil, WaterTbl, MinSlope, "
        "MaxSlope",
        "1,-1167,-683,15,-1167,-683,-1167,-683,24,B,CL,90,.5,8",
        "2,3400,900,20,3400,900,3400,900,0,,,0,7,0",
        "",
        "X, Y, Cluster",
        "",
        "-1200,-700,1",
        "-1100,-650,1",
        "3400,900,2",
    };
    // The location without lines counts among the 4 customer locations but gets no line of its own
    // at the end.
    EXPECT_EQ(write(), expected);

    // CRLF throughout, nothing after the last location line.
    const std::string text = wctest::readFile(folder / "CLUFILE1.clu");
    std::size_t crlf = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line feed at " << i;
            ++crlf;
        }
    }
    EXPECT_EQ(crlf, expected.size());
    EXPECT_TRUE(text.ends_with("3400,900,2\r\n"));

    EXPECT_EQ(view.log.back(), "Writing CLUFILE1.clu");
    // A working file left behind by the writer would show up as an extra entry.
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"CLUFILE1.clu", "CLUFILE1.in"}));
}

// The location lines take each cluster's number and line end as one piece formed ahead;
// the numbers the run's clusters do not reach, which only a caller of its own can give,
// are written as numbers still, whatever their length.
TEST_F(ClusterFile, LocationLinesOfClustersWithAndWithoutAFormedPiece) {
    wc::writeResults(run, settings);
    // One number per location, in record order. 0 and -5 give no line, so the last two lines
    // belong to the first two records.
    const std::vector<int32_t> clusters = {999999, 1000000, 0, -5};
    wc::writeClusterFile(run, settings, clusters);
    std::vector<std::string> lines = wctest::readLines(folder / "CLUFILE1.clu");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"-1200,-700,999999", "-1100,-650,1000000"}));
    // The third location is written this time although it has no lines: the cluster number handed
    // in decides.
    wc::writeClusterFile(run, settings, std::vector<int32_t>{2147483647, 2, 1, 10});
    lines = wctest::readLines(folder / "CLUFILE1.clu");
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
              (std::vector<std::string>{"-1200,-700,2147483647", "-1100,-650,2",
                                        "2600,300,1", "3400,900,10"}));
}

TEST_F(ClusterFile, SummaryLinesFollowTheRunAndTheSettings) {
    struct Case {
        const char* what;
        int64_t before, after;
        float fill;
        std::string blockDivideFactor;
        double clock, start, optimizeSeconds;
        std::vector<std::string> lines;  // summary lines 10 to the cost line's label
    };
    // Second case: (126.45 - 3.45) / 60 is 2.05 minutes, and -234 / 1000 is -23.4 percent, its
    // minus sign taking the place of the leading space. Third case: 2 / 3 becomes .6667 before
    // scaling, hence 66.67 and not 66.6667.
    const Case cases[] = {
        {"no percent line when the beginning noise is 0", 0, 0, 0.0f, "36", 0, 0, 0,
         {"Line Limit Fill %:  0 ", "Run-time in Minutes:  0 ", "Minutes spent optimizing:  0 ",
          "Before Noise:  0 ", "After Noise:  0 ", "Estimated Cost per Line: "}},
        {"a rise in noise is a negative change; times in minutes", 1000, 1234, 0.33f,
         "  3 6x", 126.45, 3.45, 90,
         {"Line Limit Fill %:  .33 ", "Run-time in Minutes:  2.05 ",
          "Minutes spent optimizing:  1.5 ", "Before Noise:  1000 ", "After Noise:  1234 ",
          "Percent Change: -23.4 ", "Estimated Cost per Line: "}},
        {"the percentage is rounded to four decimals first", 3, 1, 0.5f, "", 10, 0, 0.006,
         {"Line Limit Fill %:  .5 ", "Run-time in Minutes:  .1667 ",
          "Minutes spent optimizing:  .0001 ", "Before Noise:  3 ", "After Noise:  1 ",
          "Percent Change:  66.67 ", "Estimated Cost per Line: "}},
    };
    for (const Case& c : cases) {
        run.beginningNoise = c.before;
        run.currentNoise = c.after;
        run.lineFillFraction = c.fill;
        settings.block_divide_factor = c.blockDivideFactor;
        clockReading = c.clock;
        run.startTime = c.start;
        run.optimizeSeconds = c.optimizeSeconds;
        // Even with no noise the distance is 35 x 250 = 8750, so the cost still has its logarithm.
        wc::computeTotals(run);
        const std::vector<std::string> lines = write();
        EXPECT_EQ(lines[2], "Block Divide Factor: " + c.blockDivideFactor) << c.what;
        // Index 9 is the fill line. The slice follows the length of the expected list, since
        // without a percent line the cost line moves up by one.
        std::vector<std::string> got(lines.begin() + 9, lines.begin() + 9 + c.lines.size());
        // The cost itself varies with the noise, so only its label is compared.
        got.back() = got.back().substr(0, std::string("Estimated Cost per Line: ").size());
        EXPECT_EQ(got, c.lines) << c.what;
        EXPECT_EQ(lines[9 + c.lines.size()], "") << c.what;
    }
}

TEST_F(ClusterFile, FailurePartWayLeavesThePreviousFileOrNone) {
    // A record outside the raster, added after the raster was built, ends the attribute
    // pass after the summary has been written. The run's records are dropped, so that the
    // output stage reads the changed file.
    std::vector<LocationLine> records = smallWirecenter();
    records.push_back(wctest::feetLine(100000, 0, 1));
    wctest::writeFile(folder / "CLUFILE1.in", wctest::feetFileText("CLUFILE1", records));
    run.locations.reset();

    EXPECT_THROW(wc::writeResults(run, settings), wc::RunError);
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"CLUFILE1.in"}));

    wctest::writeFile(folder / "clufile1.CLU", "previous\r\n");
    try {
        wc::writeResults(run, settings);
        FAIL() << "no error";
    } catch (const wc::RunError& e) {
        EXPECT_EQ(e.file(), "CLUFILE1.in");
        EXPECT_EQ(e.line(), 9);
    }
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"CLUFILE1.in", "clufile1.CLU"}));
    EXPECT_EQ(wctest::readFile(folder / "clufile1.CLU"), "previous\r\n");
}

TEST_F(ClusterFile, ReplacesAnEarlierFileWhateverTheCaseOfItsName) {
    wctest::writeFile(folder / "clufile1.CLU", "previous\r\n");
    wc::writeResults(run, settings);
    // Where file names are case-sensitive, a second CLUFILE1.clu could appear beside the old file;
    // the listing shows that the existing name was reused.
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"CLUFILE1.in", "clufile1.CLU"}));
    EXPECT_EQ(wctest::readLines(folder / "clufile1.CLU").front(), "Wirecenter Code: CLUFILE1");
}

}  // namespace
