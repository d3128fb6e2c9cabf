#include "output/subcentres.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <random>
#include <string>

#include "common/run_error.h"
#include "input/location_file.h"
#include "raster/raster_stage.h"
#include "reference/results_reference.h"
#include "support/output_support.h"
#include "support/test_support.h"

namespace {

using wctest::FeetLocation;

struct SubCentres {
    int32_t x1, y1, x2, y2;
    bool operator==(const SubCentres&) const = default;
};

std::ostream& operator<<(std::ostream& os, const SubCentres& s) {
    return os << "(" << s.x1 << "," << s.y1 << ") (" << s.x2 << "," << s.y2 << ")";
}

// One cluster holding all the cells, centred where given; returns its sub-centres.
SubCentres subCentresOf(const std::vector<FeetLocation>& cellList, int32_t cx, int32_t cy) {
    wc::CellTable cells = wctest::makeCells(cellList);
    for (wc::RasterCell& c : cells) c.cluster = 1;
    wc::ClusterTable clusters(1);
    clusters[1].x = cx;
    clusters[1].y = cy;
    wc::computeSubCentres(clusters, cells);
    return {clusters[1].x1, clusters[1].y1, clusters[1].x2, clusters[1].y2};
}

TEST(SubCentres, WorkedCases) {
    struct Case {
        const char* what;
        std::vector<FeetLocation> cells;
        int32_t cx, cy;
        SubCentres expected;
    };
    const Case cases[] = {
        {"one cell: both at the centre", {{0, 0, 7}}, 5, 5, {5, 5, 5, 5}},
        {"two cells: their positions in list order, lines aside",
         {{10, 20, 1}, {30, 40, 100}}, 30, 40, {10, 20, 30, 40}},
        {"three cells on a row: 1000 seeds, nothing moves",
         {{0, 0, 1}, {100, 0, 1}, {1000, 0, 1}}, 367, 0, {50, 0, 1000, 0}},
        {"one cell moves, then none; 257.5 rounds to 258 on the way",
         {{0, 0, 1}, {10, 0, 1}, {20, 0, 1}, {1000, 0, 1}, {1010, 0, 1}}, 408, 0,
         {10, 0, 1005, 0}},
        {"equally far cells: the first seeds", {{-100, 0, 1}, {100, 0, 1}, {0, 0, 1}}, 0, 0,
         {50, 0, -100, 0}},
        {"equal gains: the first moves, after which the second gains nothing",
         {{300, 0, 3}, {400, 300, 1}, {700, 100, 1}, {600, 300, 1}}, 433, 117,
         {400, 25, 500, 300}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(subCentresOf(c.cells, c.cx, c.cy), c.expected) << c.what;
    }
}

TEST(SubCentres, EachClusterFromItsOwnCellsInCellOrder) {
    // Two two-cell clusters interleaved in the cell table.
    wc::CellTable cells = wctest::makeCells({{1, 1, 5}, {2, 2, 5}, {3, 3, 5}, {4, 4, 5}});
    cells[1].cluster = 2;
    cells[2].cluster = 1;
    cells[3].cluster = 2;
    cells[4].cluster = 1;
    wc::ClusterTable clusters(2);
    wc::computeSubCentres(clusters, cells);
    EXPECT_EQ((SubCentres{clusters[1].x1, clusters[1].y1, clusters[1].x2, clusters[1].y2}),
              (SubCentres{2, 2, 4, 4}));
    EXPECT_EQ((SubCentres{clusters[2].x1, clusters[2].y1, clusters[2].x2, clusters[2].y2}),
              (SubCentres{1, 1, 3, 3}));
}

TEST(SubCentres, SumsBeyond32BitsStayExact) {
    // lines x x of the main group is about 6E+12: far outside 32 bits, while every mean fits.
    const SubCentres s = subCentresOf(
        {{3000000, 0, 1000000}, {3000100, 0, 1000000}, {3010000, 0, 1000000}}, 3003367, 0);
    EXPECT_EQ(s, (SubCentres{3000050, 0, 3010000, 0}));
}

TEST(SubCentres, CellNamingNoClusterIsRefused) {
    wc::CellTable cells = wctest::makeCells({{0, 0, 1}});
    cells[1].cluster = 2;
    wc::ClusterTable clusters(1);
    EXPECT_THROW(wc::computeSubCentres(clusters, cells), wc::RunError);
}

// Random tables, on scattered positions (near one another, and far apart) and on regular
// grids where distances tie everywhere, compared with the step-by-step form.
struct SubCentresBothWays {
    wc::ClusterTable fast, literal;
};

// The cells of `list` parted among `clusters` clusters (cell k opens cluster k, the rest
// at random), each centred on its cells, and the sub-centres worked out by the fast form
// and by the step-by-step one.
SubCentresBothWays subCentresBothWays(const std::vector<FeetLocation>& list, int clusters,
                                      std::mt19937& random) {
    wc::CellTable cells = wctest::makeCells(list);
    for (int g = 1; g <= cells.size(); ++g) {
        cells[g].cluster = g <= clusters ? g : 1 + static_cast<int>(random() % clusters);
    }
    SubCentresBothWays both{wc::ClusterTable(clusters), {}};
    for (int k = 1; k <= clusters; ++k) {
        const wc::Centre centre = wc::lineWeightedCentre(cells, k);
        both.fast[k].x = centre.x;
        both.fast[k].y = centre.y;
    }
    both.literal = both.fast;
    wc::computeSubCentres(both.fast, cells);
    wcref::computeSubCentres(both.literal, cells);
    return both;
}

TEST(SubCentres, SameAsTheStepByStepForm) {
    std::mt19937 random(20261222);
    for (int trial = 0; trial < 400; ++trial) {
        const bool grid = trial % 2 == 0;
        const int count = 1 + static_cast<int>(random() % (trial < 390 ? 40 : 1500));
        const int side = 1 + static_cast<int>(std::sqrt(count)) + static_cast<int>(random() % 3);
        std::vector<FeetLocation> list;
        for (int i = 0; i < count; ++i) {
            if (grid) {
                list.push_back({(i % side) * 500, (i / side) * 500,
                                1 + static_cast<int>(random() % 3)});
            } else if (trial % 4 == 1) {
                list.push_back({static_cast<int>(random() % 40001) - 20000,
                                static_cast<int>(random() % 40001) - 20000,
                                1 + static_cast<int>(random() % 300)});
            } else {
                // Far apart: distances of up to 2^30 feet, where the step-by-step form's
                // 32-bit distances still hold them.
                list.push_back({static_cast<int32_t>(random()) >> 3,
                                static_cast<int32_t>(random()) >> 3,
                                1 + static_cast<int>(random() % 300)});
            }
        }
        // Every cluster holds at least one cell, as in a final table.
        const int clusters = std::min(count, 1 + static_cast<int>(random() % 6));
        const SubCentresBothWays both = subCentresBothWays(list, clusters, random);
        ASSERT_EQ(both.fast, both.literal) << "trial " << trial;
    }
}

// Cells a few feet or a few hundred feet apart around an offset from 2^21 to 2^26 feet,
// either side:
// gains are weighed four at a time in single precision while every coordinate of a
// cluster lies within 2^22 feet, and in 64 bits otherwise. Near and beyond that bound
// single precision would round odd coordinates, and with them the gains, so a wrong
// bound shows as another choice of cell.
TEST(SubCentres, NearAndBeyondTheBoundOfSinglePrecisionAsTheStepByStepForm) {
    std::mt19937 random(20261226);
    for (int trial = 0; trial < 300; ++trial) {
        const int count = 3 + static_cast<int>(random() % 40);
        const int32_t reach = 1 << (21 + trial % 6);
        const int32_t offsetX = (trial & 8 ? -1 : 1) * (reach - static_cast<int32_t>(random() % 300));
        const int32_t offsetY = (trial & 16 ? -1 : 1) * (reach - static_cast<int32_t>(random() % 300));
        // Half of them on a grid of one foot, where gains differ by a foot or tie.
        const int side = 2 + static_cast<int>(random() % 6);
        std::vector<FeetLocation> list;
        for (int i = 0; i < count; ++i) {
            if (trial % 2 == 0) {
                list.push_back({offsetX + i % side, offsetY + i / side,
                                1 + static_cast<int>(random() % 5)});
            } else {
                list.push_back({offsetX + static_cast<int>(random() % 601) - 300,
                                offsetY + static_cast<int>(random() % 601) - 300,
                                1 + static_cast<int>(random() % 5)});
            }
        }
        const int clusters = std::min(count, 1 + static_cast<int>(random() % 3));
        const SubCentresBothWays both = subCentresBothWays(list, clusters, random);
        ASSERT_EQ(both.fast, both.literal) << "trial " << trial << ", offset " << offsetX;
    }
}

template <typename Real>
std::string shortest(Real value) {
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Large clusters, on grids where gains tie everywhere and centres often stay where they
// are after a move, and on scattered cells where they move far: the first of equal gains
// must move, in whichever block of four cells it lies.
TEST(SubCentres, LargeGroupsAsTheStepByStepForm) {
    std::mt19937 random(20261225);
    for (int trial = 0; trial < 300; ++trial) {
        const int count = 25 + static_cast<int>(random() % 300);
        const int side = 1 + static_cast<int>(std::sqrt(count)) + static_cast<int>(random() % 4);
        const int step = trial % 3 == 0 ? 1 : 500;
        std::vector<FeetLocation> list;
        for (int i = 0; i < count; ++i) {
            if (trial % 4 != 3) {
                list.push_back({(i % side) * step, (i / side) * step,
                                1 + static_cast<int>(random() % (trial % 2 ? 2 : 9))});
            } else {
                list.push_back({static_cast<int>(random() % 20001) - 10000,
                                static_cast<int>(random() % 20001) - 10000,
                                1 + static_cast<int>(random() % 300)});
            }
        }
        const int clusters = 1 + static_cast<int>(random() % 3);
        const SubCentresBothWays both = subCentresBothWays(list, clusters, random);
        ASSERT_EQ(both.fast, both.literal) << "trial " << trial;
    }
}

// The attribute numbers are written once per value and reused by their bits: a float and
// a double with the same bits, and values that share a place in the table of texts, each
// keep their own text. Each cluster's text is what its record gives alone.
TEST(AttributeText, ValuesMetBeforeAreWrittenAsTheyWouldBeAlone) {
    wc::LocationTable table;
    std::vector<int32_t> clusterOf;
    const int count = 300;
    wc::ClusterTable clusters(count);
    std::mt19937_64 random(99);
    const double subnormal = std::bit_cast<double>(uint64_t{0x3F800000});  // 1.0f's bits
    for (int i = 0; i < count; ++i) {
        table.points.push_back({i * 100, 0});
        table.lines.push_back(1);
        table.area.push_back(0);
        // The table keeps the fields' text: each value written with the digits that read
        // back to its bits.
        double minSlope = std::bit_cast<double>(random());  // any finite bits
        while (!std::isfinite(minSlope)) minSlope = std::bit_cast<double>(random());
        const std::string fields =
            shortest(i % 7 == 0 ? subnormal : static_cast<double>(random() % 40) / 4) + ",H,S," +
            shortest(i % 5 == 0 ? -0.0 : static_cast<double>(random() % 1000) / 100) + "," +
            shortest(minSlope) + "," +
            shortest(i % 3 == 0 ? 1.0f : static_cast<float>(random() % 30) / 3);
        table.attributes.push_back({static_cast<uint32_t>(table.texts.size()),
                                    static_cast<uint32_t>(fields.size())});
        table.texts += fields;
        clusterOf.push_back(i + 1);
        clusters[i + 1].x = i * 100;
    }
    wc::takeOverAttributes(clusters, table, clusterOf);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(clusters[i + 1].attributes, wc::attributeText(table, i)) << i;
}

TEST(RasterOrder, EntriesByRasterIndexAsTheDenseTable) {
    std::mt19937 random(7);
    for (int trial = 0; trial < 300; ++trial) {
        wc::RasterGrid grid;
        grid.columns = 1 + static_cast<int>(random() % 30);
        grid.rows = 1 + static_cast<int>(random() % 30);
        grid.cellTotal = grid.columns * grid.rows;
        wc::CellTable cells;
        for (int i = 1; i <= grid.cellTotal; ++i) {
            if (random() % 4 != 0 && !(trial % 10 == 0)) continue;
            wc::RasterCell c;
            c.x = static_cast<int>(random() % 1000);
            c.y = -static_cast<int>(random() % 1000);
            c.lines = 1 + static_cast<int>(random() % 9);
            c.gridIndex = i;
            c.cluster = 1 + static_cast<int>(random() % 5);
            cells.push_back(c);
        }
        const wc::RasterOrderTable table = wc::spreadCellsToRaster(cells, grid);
        const wc::Table1<wc::RasterCell> dense = wcref::spreadCellsToRaster(cells, grid);
        ASSERT_EQ(table.size(), dense.size());
        for (int i = 1; i <= grid.cellTotal; ++i) ASSERT_EQ(table[i], dense[i]) << i;
    }
}

TEST(RasterOrder, IndicesOutsideTheRasterAndDisorderAreRefused) {
    wc::RasterGrid grid;
    grid.columns = 3;
    grid.rows = 2;
    grid.cellTotal = 6;
    wc::CellTable cells = wctest::makeCells({{0, 0, 1}, {1, 1, 1}});
    cells[2].gridIndex = 6;
    const wc::RasterOrderTable table = wc::spreadCellsToRaster(cells, grid);
    EXPECT_EQ(table[6], cells[2]);
    EXPECT_EQ(table[5], wc::RasterCell{});
    EXPECT_THROW(table[0], wc::RunError);
    EXPECT_THROW(table[7], wc::RunError);

    cells[2].gridIndex = 1;  // two cells at one index
    EXPECT_THROW(wc::spreadCellsToRaster(cells, grid), wc::RunError);
    cells[2].gridIndex = 7;  // beyond the raster
    EXPECT_THROW(wc::spreadCellsToRaster(cells, grid), wc::RunError);
}

TEST(AttributeText, NumbersRewrittenTextsAsRead) {
    struct Case {
        std::string Bedrock, Hardness, Soil, WaterTbl, MinSlope, MaxSlope, expected;
    };
    const Case cases[] = {
        {"24", "B", "CL", "90", "0.50", "8", "24,B,CL,90,.5,8"},
        {"07", "H 2", "sandy loam", "-0.25", "07", "3.30", "7,H 2,sandy loam,-.25,7,3.3"},
        {"", "", "", "", "", "", "0,,,0,0,0"},
        {"1.10", "x", "y", "1e3", "-0", "0.1", "1.1,x,y,1000,0,.1"},
        // MaxSlope is rounded once, from its text to single precision: through a double
        // it would be 9999999.5 and round to 1E+07.
        {"1", "x", "y", "1", "1", "9999999.4999999999999", "1,x,y,1,1,9999999"},
    };
    for (const Case& c : cases) {
        wctest::LocationLine line = wctest::feetLine(0, 0, 1);
        line.Bedrock = c.Bedrock;
        line.Hardness = c.Hardness;
        line.Soil = c.Soil;
        line.WaterTbl = c.WaterTbl;
        line.MinSlope = c.MinSlope;
        line.MaxSlope = c.MaxSlope;
        const wc::Location loc = wc::parseLocationRecord(line.text(), "T.in", 5);
        EXPECT_EQ(wc::attributeText(loc), c.expected);
    }
}

// A wirecenter of two clusters: cells around (0, 0) and (5000, 0), raster 500.
class Attributes : public ::testing::Test {
protected:
    wctest::TempFolder folder;
    wctest::TestRun t{folder.path()};
    wc::RunSettings settings;

    void rasterise(const std::vector<wctest::LocationLine>& records,
                   const std::vector<int>& clusterOfCell) {
        t.run.code = "ATTRIB01";
        wctest::writeFile(folder / "ATTRIB01.in", wctest::feetFileText("ATTRIB01", records));
        wctest::rasteriseAndCluster(t.run, settings, clusterOfCell);
    }
    void takeOver() {
        const wc::RasterOrderTable raster = wc::spreadCellsToRaster(t.run.cells, t.run.grid);
        wc::takeOverAttributes(t.run.clusters, raster, wc::readLocationTable(t.run.locationFile()));
    }
};

wctest::LocationLine tagged(int x, int y, int lines, const std::string& soil) {
    wctest::LocationLine line = wctest::feetLine(x, y, lines);
    line.Soil = soil;
    return line;
}

TEST_F(Attributes, NearestLocationToTheCentreFirstInFileOnTies) {
    // Cell 1 holds four locations, centroid (0, 0); cell 2 one, at (5000, 0). Locations b
    // and c are both 100 feet from the centre; b comes first in the file. The location
    // with no lines still counts, since its raster cell holds lines.
    rasterise({tagged(-250, 0, 1, "a"), tagged(100, 0, 1, "b"), tagged(0, 100, 0, "c"),
               tagged(150, 0, 1, "d"), tagged(5000, 0, 3, "e")},
              {1, 2});
    ASSERT_EQ(t.run.cells.size(), 2);
    ASSERT_EQ(t.run.clusters[1].x, 0);
    takeOver();
    EXPECT_EQ(t.run.clusters[1].attributes, "1,A,b,2,0,5");
    EXPECT_EQ(t.run.clusters[2].attributes, "1,A,e,2,0,5");

    // Moving the centre onto c, which has no lines, makes c the nearest.
    t.run.clusters[1].y = 100;
    takeOver();
    EXPECT_EQ(t.run.clusters[1].attributes, "1,A,c,2,0,5");
}

TEST_F(Attributes, LocationsInCellsWithoutLinesArePassedOver) {
    // The location at (-450, 0) is nearest to cluster 1's centre but its cell holds no lines.
    rasterise({tagged(-450, 0, 0, "empty"), tagged(100, 0, 2, "near"), tagged(400, 0, 2, "far")},
              {1});
    ASSERT_EQ(t.run.cells.size(), 1);
    t.run.clusters[1].x = -450;
    takeOver();
    EXPECT_EQ(t.run.clusters[1].attributes, "1,A,near,2,0,5");
}

}  // namespace
