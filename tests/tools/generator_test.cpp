/*
 * Checks the wirecenter generator against its own promises and against the engine that reads its
 * files. Recipes of seed, shape, target cell count and code are turned into location files or
 * old-format files, and the tests read these back with the engine's parsers, its raster stage or
 * fixed column positions. They cover repeatability, the exact number of populated cells, the
 * layout of both formats and the typical size of each shape. The seeds are fixed, so a failure can
 * be reproduced from the values in its message.
 */
#include "generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

#include "common/numbers.h"
#include "input/location_file.h"
#include "raster/raster_stage.h"
#include "run/run_settings.h"
#include "support/test_support.h"

namespace {

using wcgen::Shape;
using wcgen::WirecenterRecipe;

const Shape kShapes[] = {Shape::urban, Shape::suburban, Shape::rural};

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Only CRLF ends a line here. Text that ends in CRLF gives no empty last entry, a blank line
    // in the middle is kept as an empty string, and a tail without a line end still counts as a
    // line.
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The text at 1-based character positions, shorter when the line ends earlier, trimmed.
std::string columns(const std::string& line, std::size_t first, std::size_t length) {
    // Short lines are legal, and substr would throw for a start beyond the end of the text. For
    // first = 18 and length = 10 the field covers characters 18 to 27; a line of 17 characters
    // gives an empty field.
    if (line.size() < first) return "";
    std::string text = line.substr(first - 1, length);
    std::size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return text.substr(b, text.find_last_not_of(' ') - b + 1);
}

TEST(Generator, SameSeedSameBytesOtherSeedOtherBytes) {
    for (Shape shape : kShapes) {
        // The empty code makes the generator use the default one for the shape and seed, which the
        // file name check below relies on.
        WirecenterRecipe recipe{11, shape, 250, ""};
        std::string location = wcgen::generateLocationFile(recipe);
        std::string old = wcgen::generateOldFormatFile(recipe);
        EXPECT_EQ(location, wcgen::generateLocationFile(recipe)) << wcgen::shapeName(shape);
        EXPECT_EQ(old, wcgen::generateOldFormatFile(recipe)) << wcgen::shapeName(shape);
        WirecenterRecipe other = recipe;
        other.seed = 12;
        // The code is pinned to that of seed 11, so the files must differ in their contents and
        // not just in the code on the centre line.
        other.code = wcgen::defaultCode(shape, 11);
        EXPECT_NE(location, wcgen::generateLocationFile(other)) << wcgen::shapeName(shape);

        // The folder form writes the same bytes.
        wctest::TempFolder dir;
        std::filesystem::path path = wcgen::writeWirecenter(dir.path(), recipe);
        EXPECT_EQ(path.filename().string(), wcgen::defaultCode(shape, 11) + ".in");
        EXPECT_EQ(wctest::readFile(path), location);
        path = wcgen::writeWirecenter(dir.path(), recipe, wcgen::FileFormat::oldFormat, "OLD.dat");
        EXPECT_EQ(wctest::readFile(path), old);
    }
}

// The design makes the 500-foot count exact, not just close: checked on many small
// wirecenters of every shape, with the engine's own projection.
TEST(Generator, PopulatedCellCountIsTheTarget) {
    for (Shape shape : kShapes) {
        for (uint32_t seed = 1; seed <= 25; ++seed) {
            // Targets 1 and 2 cover the smallest wirecenters. With 3 shapes, 25 seeds and 5
            // targets this makes 375 files.
            for (int target : {1, 2, 9, 60, 400}) {
                WirecenterRecipe recipe{seed, shape, target, ""};
                EXPECT_EQ(wcgen::populatedCellCount(wcgen::generateLocationFile(recipe)), target)
                    << wcgen::shapeName(shape) << " seed " << seed << " target " << target;
            }
        }
    }
}

// The raster stage itself, with the default settings: 1000 and 3000 cells stay at the
// first raster step; more than 3000 make the raster grow.
TEST(Generator, RasterStageFindsTheTarget) {
    struct Case {
        Shape shape;
        int target;
        int rasterLength;
    };
    const Case cases[] = {{Shape::urban, 1000, 500},  {Shape::suburban, 1000, 500},
                          {Shape::rural, 1000, 500},  {Shape::urban, 3000, 500},
                          {Shape::suburban, 3000, 500}, {Shape::rural, 3000, 500},
                          {Shape::suburban, 3600, 1000}};
    for (const Case& c : cases) {
        wctest::TempFolder dir;
        wctest::TestRun t{dir.path()};
        WirecenterRecipe recipe{7, c.shape, c.target, "GEN00007"};
        wcgen::writeWirecenter(dir.path(), recipe);
        // The run finds its input by this code, so it must match the recipe's code, which names
        // the file written above.
        t.run.code = "GEN00007";
        wc::RunSettings settings;
        wc::buildRaster(t.run, settings);
        SCOPED_TRACE(std::string(wcgen::shapeName(c.shape)) + " " + std::to_string(c.target));
        EXPECT_EQ(t.run.grid.rasterLength, c.rasterLength);
        // The target counts cells of 500 feet. Once the raster has grown to 1000 feet,
        // neighbouring cells merge and the count no longer has to match, so the 3600-cell case
        // checks only the raster length and the distance limit.
        if (c.rasterLength == 500) {
            EXPECT_NEAR(t.run.cellCount(), c.target, c.target / 10);
            EXPECT_EQ(t.run.cellCount(), c.target);
        }
        EXPECT_GT(t.run.effectiveDistanceLimit, 10000);
    }
}

TEST(Generator, LocationFileLayout) {
    for (Shape shape : kShapes) {
        SCOPED_TRACE(wcgen::shapeName(shape));
        // The code is given in lower case to check that the centre line carries it in capitals.
        WirecenterRecipe recipe{3, shape, 300, "ab12cd34"};
        std::string text = wcgen::generateLocationFile(recipe);
        // CRLF everywhere, the last line ended, no blank line after it.
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
        EXPECT_NE(text.substr(text.size() - 4), "\r\n\r\n");
        for (std::size_t k = 0; k < text.size(); ++k) {
            if (text[k] == '\n') {
                // An assertion rather than an expectation, because one wrong line end would
                // otherwise be reported again for each line of the file.
                ASSERT_TRUE(k > 0 && text[k - 1] == '\r') << k;
            }
        }
        std::vector<std::string> lines = splitLines(text);
        ASSERT_GT(lines.size(), 300u);
        EXPECT_EQ(lines[0], "BLOCK");
        EXPECT_EQ(lines[1], "Wc_code, SwX, SwY, CenX, CenY, Company");
        EXPECT_EQ(lines[3], "CBNum,Lon,Lat,HH,Bus,Bedrock,Hardness,Soil,WaterTbl,MinSlope,"
                            "MaxSlope,Area");

        std::vector<std::string_view> centre = wc::splitFields(lines[2]);
        ASSERT_EQ(centre.size(), 6u);
        EXPECT_EQ(centre[0], "AB12CD34");
        EXPECT_EQ(centre[4].substr(0, 1), " ");  // numberText of a positive latitude
        EXPECT_FALSE(centre[5].empty());

        wc::LocationHeader header = wc::parseCentreLine(lines[2]);
        double lonSum = 0, latSum = 0, lineSum = 0;
        std::set<std::string> numbers;
        int emptyArea = 0, noLines = 0, emptyAttribute = 0, leadingZero = 0, decimalHalf = 0;
        // The first four lines are the header: the BLOCK mark, two caption lines and the centre
        // line. Records start at index 4.
        for (std::size_t k = 4; k < lines.size(); ++k) {
            std::vector<std::string_view> f = wc::splitFields(lines[k]);
            ASSERT_EQ(f.size(), 12u) << lines[k];
            for (int c : {1, 2}) {
                std::size_t point = f[c].find('.');
                ASSERT_NE(point, std::string_view::npos) << lines[k];
                // Exactly six decimals: in "-97.123456" the point is at index 3 of 10 characters,
                // and 10 - 3 - 1 = 6.
                EXPECT_EQ(f[c].size() - point - 1, 6u) << lines[k];
            }
            EXPECT_EQ(f[0].size(), 15u);
            numbers.insert(std::string(f[0]));
            wc::Location loc = wc::parseLocationRecord(lines[k], "gen", static_cast<long>(k));
            EXPECT_GT(loc.Lat, 24.0);
            EXPECT_LT(loc.Lat, 50.0);
            EXPECT_GT(loc.Lon, -125.0);
            EXPECT_LT(loc.Lon, -66.0);
            // Each position is weighted by its lines. One line at -100 and three at -97 give a
            // mean of -97.75, and a record without lines does not move it.
            lonSum += loc.Lon * loc.lines();
            latSum += loc.Lat * loc.lines();
            lineSum += loc.lines();
            emptyArea += f[11].empty();
            noLines += loc.lines() == 0;
            // Fields 5 to 10 run from Bedrock to MaxSlope. The three counts look for awkward
            // spellings a reader must cope with: an empty field, a two-character value such as
            // "05", and "0.50" with its trailing zero.
            for (int c = 5; c <= 10; ++c) {
                emptyAttribute += f[c].empty();
                leadingZero += f[c].size() == 2 && f[c][0] == '0';
                decimalHalf += f[c] == "0.50";
            }
        }
        // The set drops duplicates, so its size equals the number of records only if no block
        // number occurs twice.
        EXPECT_EQ(numbers.size(), lines.size() - 4) << "block numbers repeat";
        // The header centre must be the line-weighted mean of the positions as written. The
        // tolerance is a thousand times finer than their last decimal, so a centre computed from
        // visibly different positions would fail.
        EXPECT_NEAR(header.CenX, lonSum / lineSum, 1e-9);
        EXPECT_NEAR(header.CenY, latSum / lineSum, 1e-9);
        EXPECT_GT(emptyAttribute, 0);
        EXPECT_GT(leadingZero, 0);
        EXPECT_GT(decimalHalf, 0);
        // Only the rural shape is required to have records with an empty area or without lines;
        // the other shapes may or may not have them.
        if (shape == Shape::rural) {
            EXPECT_GT(emptyArea, 0);
            EXPECT_GT(noLines, 0);
        }
    }
}

TEST(Generator, ShapesHaveTheirSize) {
    // Extent (feet, the larger side) and lines per populated cell at 1000 cells.
    struct Case {
        Shape shape;
        double minExtent, maxExtent;
        double minLines, maxLines;
    };
    const Case cases[] = {{Shape::urban, 10000, 30000, 60, 250},
                          {Shape::suburban, 20000, 50000, 20, 80},
                          {Shape::rural, 60000, 120000, 5, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(wcgen::shapeName(c.shape));
        wcgen::Wirecenter w = wcgen::generateWirecenter({5, c.shape, 1000, ""});
        // The limits start at the opposite ends of the latitude range, so the first block replaces
        // both.
        double minLat = 90, maxLat = -90, lines = 0;
        for (const wcgen::Block& b : w.blocks) {
            double lat = std::strtod(b.Lat.c_str(), nullptr);
            minLat = std::min(minLat, lat);
            maxLat = std::max(maxLat, lat);
            lines += b.lines();
        }
        // Converts the latitude span from degrees to feet; a span of 0.1 degrees gives about
        // 36,460 feet.
        double extent = (maxLat - minLat) * 131265038.0373669 / 360;
        EXPECT_GT(extent, c.minExtent);
        EXPECT_LT(extent, c.maxExtent);
        // The divisor is the target count from the recipe, which the tests above show to be the
        // exact number of populated cells.
        EXPECT_GT(lines / 1000, c.minLines);
        EXPECT_LT(lines / 1000, c.maxLines);
    }
}

TEST(Generator, OldFormatColumns) {
    for (Shape shape : kShapes) {
        SCOPED_TRACE(wcgen::shapeName(shape));
        WirecenterRecipe recipe{4, shape, 200, "OLD00004"};
        wcgen::Wirecenter w = wcgen::generateWirecenter(recipe);
        std::vector<std::string> lines = splitLines(wcgen::oldFormatText(w));
        // Line k is compared with block k below, so the old format must keep the blocks' order and
        // add no header line.
        ASSERT_EQ(lines.size(), w.blocks.size());
        EXPECT_FALSE(wc::isLocationFormat(lines.front()));
        bool anyShort = false;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            const std::string& line = lines[k];
            const wcgen::Block& b = w.blocks[k];
            // The last field starts at column 169 and is 7 wide, so a full line ends at 169 + 7 -
            // 1 = 175.
            ASSERT_LE(line.size(), 175u);
            anyShort = anyShort || line.size() < 175;
            EXPECT_EQ(columns(line, 1, 15), b.CBNum);
            // With six decimals a longitude such as "-100.123456" needs 11 characters, but the
            // field has 10. It is therefore compared as a number, allowing for a lost last digit,
            // while the shorter latitude is compared as text.
            EXPECT_NEAR(wc::numericScan(columns(line, 18, 10)), std::strtod(b.Lon.c_str(), nullptr),
                        1e-5);
            EXPECT_EQ(columns(line, 29, 10), b.Lat);
            EXPECT_EQ(columns(line, 40, 7), std::to_string(b.HH));
            EXPECT_EQ(columns(line, 48, 7), std::to_string(b.Bus));
            EXPECT_EQ(columns(line, 56, 7), b.Area);
            EXPECT_EQ(columns(line, 95, 20), w.Company);
            EXPECT_EQ(columns(line, 130, 8), b.Bedrock);
            EXPECT_EQ(columns(line, 139, 4), b.Hardness);
            EXPECT_EQ(columns(line, 144, 8), b.Soil);
            EXPECT_EQ(columns(line, 153, 7), b.WaterTbl);
            EXPECT_EQ(columns(line, 161, 7), b.MinSlope);
            EXPECT_EQ(columns(line, 169, 7), b.MaxSlope);
            // The single characters between the fields stay blank.
            for (std::size_t gap : {16u, 17u, 28u, 39u, 47u, 55u, 138u, 143u, 152u, 160u, 168u}) {
                if (gap <= line.size()) {
                    EXPECT_EQ(line[gap - 1], ' ') << gap << ": " << line;
                }
            }
        }
        // The south-west corner is looked up on the last line only. Like the block longitudes, SwX
        // is compared as a number because its field is 10 characters wide.
        EXPECT_NEAR(wc::numericScan(columns(lines.back(), 63, 10)),
                    std::strtod(w.SwX.c_str(), nullptr), 1e-5);
        EXPECT_EQ(columns(lines.back(), 75, 10), w.SwY);
        EXPECT_TRUE(anyShort) << "some lines end early, at an empty last field";
    }
    // Every place and company fits its columns.
    for (Shape shape : kShapes) {
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            // Only an exception fails this check, and the contents are not looked at. A target of
            // 2 keeps the 120 files small while seed and shape vary.
            EXPECT_NO_THROW(wcgen::generateOldFormatFile({seed, shape, 2, ""})) << seed;
        }
    }
}

}  // namespace
