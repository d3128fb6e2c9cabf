// The engine's raster stage against its plain transcription on many generated wirecenters:
// the three shapes, from a handful of cells to well beyond 3000 (where the raster grows,
// up to several steps with a small raster size), dense towns whose raster is scarcely
// larger than their records and rural areas whose raster is many times larger, some with
// a location far off that makes the raster huge, some with lines that are not whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <random>

#include "generator.h"
#include "input/location_file.h"
#include "raster/raster_stage.h"
#include "reference/raster_literal.h"
#include "run/run_settings.h"
#include "support/test_support.h"

namespace {

// The raster stage on `table` with raster size `size` against the plain form: the grid,
// the count, the effective distance limit (the default 18000 less the spread) and every
// populated cell. Returns the plain form's raster.
wcref::RasterLiteral expectAsThePlainForm(const std::filesystem::path& dir, const std::string& code,
                                          const wc::LocationTable& table, int32_t size) {
    const wcref::RasterLiteral want = wcref::buildRasterLiteral(table, size);
    wctest::TestRun t(dir);
    t.run.code = code;
    t.run.locations = table;
    wc::RunSettings settings;
    settings.raster_size = std::to_string(size);
    wc::buildRaster(t.run, settings);
    const std::string what = code + " (raster size " + std::to_string(size) + ")";
    const wc::RasterGrid& got = t.run.grid;
    EXPECT_EQ(got.rasterLength, want.grid.rasterLength) << what;
    EXPECT_EQ(got.minX, want.grid.minX) << what;
    EXPECT_EQ(got.maxY, want.grid.maxY) << what;
    EXPECT_EQ(got.columns, want.grid.columns) << what;
    EXPECT_EQ(got.cellTotal, want.grid.cellTotal) << what;
    EXPECT_EQ(t.run.locationCount, static_cast<int32_t>(table.size())) << what;
    EXPECT_EQ(t.run.effectiveDistanceLimit, 18000 - want.largestSpread) << what;
    EXPECT_EQ(t.run.cells.size(), want.cells.size()) << what;
    for (int g = 1; g <= std::min(want.cells.size(), t.run.cells.size()); ++g) {
        if (t.run.cells[g] != want.cells[g]) {
            ADD_FAILURE() << what << ", cell " << g;
            break;
        }
    }
    return want;
}

TEST(RasterCompare, SameAsThePlainFormOnGeneratedWirecenters) {
    wctest::TempFolder dir;
    std::mt19937 rng(18);
    const wcgen::Shape shapes[] = {wcgen::Shape::urban, wcgen::Shape::suburban,
                                   wcgen::Shape::rural};
    const int32_t sizes[] = {500, 500, 250, 1000, 137};
    int grown = 0, far = 0, fractional = 0;
    for (int n = 0; n < 60; ++n) {
        wcgen::WirecenterRecipe recipe;
        recipe.seed = 100 + static_cast<uint32_t>(n);
        recipe.shape = shapes[n % 3];
        // Log-uniform from 1 to about 4500 cells, a quarter of them from 2900 on.
        recipe.targetCells =
            n % 4 == 0 ? 2900 + static_cast<int>(rng() % 1600)
                       : static_cast<int>(std::exp(std::uniform_real_distribution<>(0, 8.4)(rng)));
        recipe.code = "CMP" + std::to_string(10000 + n);
        const std::filesystem::path file = wcgen::writeWirecenter(dir.path(), recipe);
        wc::LocationTable table = wc::readLocationTable(file);
        if (n % 7 == 3) {
            // A mistyped position far off: hundreds of millions of raster cells.
            table.points.push_back({table.points[0].x + 3000000, table.points[0].y - 2000000});
            table.lines.push_back(n % 2);
            table.area.push_back(0);
            table.attributes.push_back({});
            ++far;
        }
        if (n % 6 == 2) {
            // Lines that are not whole: each sum is rounded to a whole number as it grows.
            for (std::size_t i = 0; i < table.size(); i += 3) table.lines[i] += 0.5;
            ++fractional;
        }
        const int32_t size = sizes[n % 5];
        const wcref::RasterLiteral want = expectAsThePlainForm(dir.path(), recipe.code, table, size);
        if (want.grid.rasterLength > size) ++grown;
    }
    // The sample reaches the raster's growth and the huge rasters.
    EXPECT_GE(grown, 10);
    EXPECT_GE(far, 5);
    EXPECT_GE(fractional, 5);
}

// The spread pass works out a location's block side only when the side of the largest
// area could take it past the largest spread so far: areas of every order and place (the
// largest first, last or alone, rising, falling, some NaN or negative, heavy-tailed) on
// generated wirecenters against the plain form, which works out every side.
TEST(RasterCompare, SpreadOfAreasOfEveryOrderSameAsThePlainForm) {
    wctest::TempFolder dir;
    std::mt19937 rng(7);
    for (int n = 0; n < 24; ++n) {
        wcgen::WirecenterRecipe recipe;
        recipe.seed = 500 + static_cast<uint32_t>(n);
        recipe.shape = n % 2 ? wcgen::Shape::rural : wcgen::Shape::urban;
        recipe.targetCells = 50 + static_cast<int>(rng() % 400);
        recipe.code = "SPR" + std::to_string(10000 + n);
        wc::LocationTable table = wc::readLocationTable(wcgen::writeWirecenter(dir.path(), recipe));
        const std::size_t count = table.size();
        for (std::size_t i = 0; i < count; ++i) {
            double& area = table.area[i];
            switch (n % 8) {
                case 0: area = 0; break;
                case 1: area = i == 0 ? 5000 : 0.5; break;
                case 2: area = i + 1 == count ? 5000 : 0.5; break;
                case 3: area = static_cast<double>(i) / 10; break;
                case 4: area = static_cast<double>(count - i) / 10; break;
                case 5: area = i % 3 == 0 ? std::nan("") : i % 3 == 1 ? -4.0 : 1e-3 * i; break;
                case 6: area = std::pow(10.0, std::uniform_real_distribution<>(-3, 4)(rng)); break;
                default: break;  // as generated
            }
        }
        expectAsThePlainForm(dir.path(), recipe.code, table, 500);
    }
}

// Dense rasters (few raster cells for their records, whole lines) take their cells from a
// table of every raster cell, sparse ones from the sorted records: both against the plain
// form where some records hold no lines or take lines away, so that some cells with
// records hold none in all, and where the raster only just is or is not dense.
TEST(RasterCompare, CellsWithoutLinesSameAsThePlainFormOnDenseAndSparseRasters) {
    wctest::TempFolder dir;
    const int32_t sizes[] = {500, 250, 2000, 4000};
    for (int n = 0; n < 16; ++n) {
        wcgen::WirecenterRecipe recipe;
        recipe.seed = 900 + static_cast<uint32_t>(n);
        recipe.shape = n % 2 ? wcgen::Shape::rural : wcgen::Shape::urban;
        recipe.targetCells = 200 + 150 * n;
        recipe.code = "DNS" + std::to_string(10000 + n);
        wc::LocationTable table = wc::readLocationTable(wcgen::writeWirecenter(dir.path(), recipe));
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (i % 5 == 1) table.lines[i] = 0;
            if (i % 7 == 3) table.lines[i] = -table.lines[i];
        }
        expectAsThePlainForm(dir.path(), recipe.code, table, sizes[n % 4]);
    }
}

}  // namespace
