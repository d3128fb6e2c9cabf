#include "raster/raster_stage.h"

#include <gtest/gtest.h>

#include "common/run_error.h"
#include "run/run_settings.h"
#include "support/test_support.h"

namespace {

using wctest::FeetLocation;
using wctest::TempFolder;
using wctest::TestRun;

struct RasterFixture {
    TempFolder dir;
    TestRun t{dir.path()};
    wc::RunSettings settings;

    void build(const std::string& fileText) {
        wctest::writeFile(dir / "TEST0001.in", fileText);
        t.run.code = "TEST0001";
        wc::buildRaster(t.run, settings);
    }
    void buildFeet(const std::vector<FeetLocation>& locations) {
        build(wctest::locationFileInFeet("TEST0001", locations));
    }
};

TEST(RasterStage, LogLinesAndFirstStepEnough) {
    RasterFixture f;
    f.buildFeet({{0, 0, 5}, {100, 100, 5}, {1200, 0, 10}, {0, 900, 1}});
    EXPECT_EQ(f.t.run.grid.rasterLength, 500);
    EXPECT_EQ(f.t.run.grid.columns, 3);
    EXPECT_EQ(f.t.run.grid.rows, 2);
    ASSERT_EQ(f.t.run.cells.size(), 3);
    // Cell 1 holds the first two locations: the line-weighted mean (50, 50).
    EXPECT_EQ(f.t.run.cells[1], (wc::RasterCell{50, 50, 10, 1, 0}));
    EXPECT_EQ(f.t.run.cells[2], (wc::RasterCell{1200, 0, 10, 3, 0}));
    EXPECT_EQ(f.t.run.cells[3], (wc::RasterCell{0, 900, 1, 4, 0}));
    // Largest spread: (100, 100) and (0, 0) lie 100 feet from (50, 50).
    EXPECT_EQ(f.t.run.effectiveDistanceLimit, 18000 - 100);
    EXPECT_EQ(f.t.run.lineLimit, 2000);
    EXPECT_EQ(f.t.view.log, (std::vector<std::string>{
                                "Wirecenter: TEST0001",
                                "Rasterizing customer locations.",
                                "The number of customer locations:  4 ",
                                "The effective distLimit:  17900 ",
                                "The number of raster cells:  6 ",
                                "The number of populated raster cells:  3 ",
                            }));
}

TEST(RasterStage, ThreeThousandCellsStopTheSizingAndOneMoreGrowsIt) {
    for (int count : {3000, 3001}) {
        std::vector<FeetLocation> row;
        for (int i = 0; i < count; ++i) row.push_back({500 * i, 0, 1});
        RasterFixture f;
        f.buildFeet(row);
        EXPECT_EQ(f.t.run.grid.rasterLength, count == 3000 ? 500 : 1000);
        EXPECT_EQ(f.t.run.cells.size(), count == 3000 ? 3000 : 1501);
    }
}

TEST(RasterStage, EdgesAndBoundariesFallEastAndNorth) {
    RasterFixture f;
    // x = 500 lies on the boundary of columns 1 and 2: it belongs to column 2.
    f.buildFeet({{0, 0, 1}, {500, 0, 1}, {1000, 1000, 1}});
    EXPECT_EQ(f.t.run.grid.columns, 3);
    EXPECT_EQ(f.t.run.grid.rows, 3);
    ASSERT_EQ(f.t.run.cells.size(), 3);
    EXPECT_EQ(f.t.run.cells[1].gridIndex, 1);
    EXPECT_EQ(f.t.run.cells[2].gridIndex, 2);
    EXPECT_EQ(f.t.run.cells[3].gridIndex, 9);  // last column, last row
}

TEST(RasterStage, AllLocationsOnOnePoint) {
    RasterFixture f;
    f.buildFeet({{10, 20, 3}, {10, 20, 4}});
    EXPECT_EQ(f.t.run.grid.cellTotal, 1);
    ASSERT_EQ(f.t.run.cells.size(), 1);
    EXPECT_EQ(f.t.run.cells[1], (wc::RasterCell{10, 20, 7, 1, 0}));
    EXPECT_EQ(f.t.run.effectiveDistanceLimit, 18000);
}

TEST(RasterStage, ZeroLineLocations) {
    RasterFixture f;
    // The zero-line location in a cell of its own is counted but populates nothing and,
    // having no centroid, takes no part in the spread; the one at (400, 0) shares the
    // first cell and measures 400 feet from its centroid.
    f.buildFeet({{0, 0, 2}, {400, 0, 0}, {3000, 3000, 0}, {600, 0, 1}});
    EXPECT_EQ(f.t.run.locationCount, 4);
    ASSERT_EQ(f.t.run.cells.size(), 2);
    EXPECT_EQ(f.t.run.cells[1], (wc::RasterCell{0, 0, 2, 1, 0}));
    EXPECT_EQ(f.t.run.effectiveDistanceLimit, 18000 - 400);
}

TEST(RasterStage, BlockSideAddsToTheSpreadAndTheLimitMayGoNegative) {
    RasterFixture f;
    f.settings.distance_limit = "100";
    std::string text = wctest::locationFileInFeet("TEST0001", {{0, 0, 1}});
    // Area 10 (thousand square metres): side sqrt(10000 * 3.2808...^2) = 328.08 -> 328.
    std::size_t at = text.rfind(",0\r\n");
    text.replace(at, 4, ",10\r\n");
    f.build(text);
    EXPECT_EQ(f.t.run.effectiveDistanceLimit, 100 - 328);
    EXPECT_EQ(f.t.view.log[3], "The effective distLimit: -228 ");
}

// A block side beyond 32 bits is the error of the first location in the file that has
// one, whichever has the largest area; a location whose cell holds no lines has no spread
// and no side.
TEST(RasterStage, BlockSideBeyondTheRangeNamesTheFirstLocationWithOne) {
    struct Case {
        std::vector<std::pair<int32_t, const char*>> linesAndAreas;
        long line;  // of the error; 0 for none
    };
    const Case cases[] = {
        {{{1, "10"}, {1, "1e30"}, {1, "1e35"}}, 6},
        {{{1, "1e35"}, {1, "10"}, {1, "1e30"}}, 5},
        {{{1, "10"}, {0, "1e35"}, {1, "20"}}, 0},
        {{{1, "10"}, {0, "1e35"}, {1, "1e20"}}, 7},
    };
    for (const Case& c : cases) {
        RasterFixture f;
        std::vector<FeetLocation> records;
        for (std::size_t i = 0; i < c.linesAndAreas.size(); ++i) {
            records.push_back({static_cast<int32_t>(1000 * i), 0, c.linesAndAreas[i].first});
        }
        std::string text = wctest::locationFileInFeet("TEST0001", records);
        // Each record's area, the last field, from the first record on.
        std::size_t at = text.find("MaxSlope,Area\r\n");
        for (const auto& [lines, area] : c.linesAndAreas) {
            at = text.find(",0\r\n", at);
            text.replace(at, 5, std::string(",") + area + "\r\n");
            at += 3;
        }
        SCOPED_TRACE(text);
        if (c.line == 0) {
            f.build(text);
            continue;
        }
        try {
            f.build(text);
            ADD_FAILURE() << "no error";
        } catch (const wc::RunError& e) {
            EXPECT_EQ(e.kind(), wc::ErrorKind::Overflow);
            EXPECT_EQ(e.line(), c.line);
        }
    }
}

TEST(RasterStage, Errors) {
    {
        RasterFixture f;
        EXPECT_THROW(f.build(wctest::locationFileInFeet("TEST0001", {})), wc::RunError);
    }
    {
        RasterFixture f;
        EXPECT_THROW(f.buildFeet({{0, 0, 0}, {10, 10, 0}}), wc::RunError);
    }
    for (const char* size : {"0", "-500", "abc", "0.4"}) {
        RasterFixture f;
        f.settings.raster_size = size;
        EXPECT_THROW(f.buildFeet({{0, 0, 1}}), wc::RunError) << size;
    }
}

// The sums of a cell out of range: the error names the record that first took them out
// of range, or, when only the centroid does not fit, the cell's last record. On one cell,
// and on rasters of many more cells than records (whose records are sorted by cell), where
// the cell has others before and after it.
TEST(RasterStage, SumsOutOfRangeNameTheRecordToMend) {
    struct Case {
        std::vector<FeetLocation> records;
        const char* rasterSize;
        long line;
        const char* cell;
    };
    const Case cases[] = {
        // 4e9 lines from the second record on; the third leaves them above the range.
        {{{0, 0, 2000000000}, {10, 0, 2000000000}, {20, 0, -1000000000}, {900, 0, 1}},
         "2100000000", 6, "raster cell 1 out of range"},
        // 1 line in all, but lines x x of 5e9: only the centroid leaves the range.
        {{{1000000000, 0, 3}, {-1000000000, 0, -2}, {0, 0, 0}}, "2100000000", 7,
         "raster cell 1 out of range"},
        // The same lines in 5-foot cells: cell 91 of 181, between cells 1 and 181.
        {{{0, 0, 2000000000},
          {450, 0, 2000000000},
          {900, 0, 1},
          {451, 0, 2000000000},
          {452, 0, -1000000000},
          {0, 0, 1}},
         "5", 8, "raster cell 91 out of range"},
        {{{900, 0, 1}, {450, 0, 1}, {451, 0, 2147483647}, {0, 0, 1}}, "5", 7,
         "raster cell 91 out of range"},
    };
    for (const Case& c : cases) {
        RasterFixture f;
        f.settings.raster_size = c.rasterSize;
        try {
            f.buildFeet(c.records);
            ADD_FAILURE() << "no error";
        } catch (const wc::RunError& error) {
            EXPECT_EQ(error.kind(), wc::ErrorKind::Overflow);
            EXPECT_EQ(error.line(), c.line) << error.message();
            EXPECT_NE(error.message().find(c.cell), std::string::npos) << error.message();
        }
    }
}

TEST(RasterStage, FarLocationKeepsMemorySmall) {
    // One mistyped coordinate thousands of miles away: the raster has hundreds of millions
    // of cells, of which only two hold locations.
    RasterFixture f;
    f.buildFeet({{0, 0, 1}, {20000000, 10000000, 1}});
    EXPECT_GT(static_cast<int64_t>(f.t.run.grid.columns) * f.t.run.grid.rows, 100000000LL);
    EXPECT_EQ(f.t.run.cells.size(), 2);
}

}  // namespace
