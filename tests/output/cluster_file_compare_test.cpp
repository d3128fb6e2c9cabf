// The output stage (sub-centres, each location placed once, the file formed a buffer at a
// time with the fast number writing) against the cluster file written step by step, on
// generated wirecenters of the three shapes from one cell to a full raster, with the
// summary's corner cases: no noise (no percent line), a fraction and a run time with
// decimals, a block divide factor that is no number; and attributes longer than what is
// left of the buffer, and a file longer than the buffer.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/recording_view.h"
#include "common/run_error.h"
#include "app/run_driver.h"
#include "cluster/divisive.h"
#include "generator.h"
#include "output/cost.h"
#include "output/subcentres.h"
#include "raster/raster_stage.h"
#include "reference/cluster_file_reference.h"
#include "run/cluster_table.h"
#include "support/test_support.h"

namespace {

struct Case {
    wcgen::Shape shape;
    int cells;
    const char* blockDivideFactor;
    float lineFillFraction;
    // When not 0: every record's Soil text is made about this long (varying by record).
    std::size_t soilLength = 0;
    // The file is longer than the most the writer forms before writing (1 MiB).
    bool inPieces = false;
};

// Gives every record of the location file a Soil text of about `length` characters.
void lengthenSoilTexts(const std::filesystem::path& file, std::size_t length) {
    std::istringstream in(wctest::readFile(file));
    std::string text;
    int lineNumber = 0;
    for (std::string line; std::getline(in, line); ++lineNumber) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (lineNumber >= 4) {
            std::vector<std::string> fields;
            std::istringstream split(line);
            for (std::string field; std::getline(split, field, ',');) fields.push_back(field);
            if (line.back() == ',') fields.emplace_back();
            fields.at(7) = std::string(length + lineNumber * 37 % 1000, 'a' + lineNumber % 26);
            line.clear();
            for (std::size_t f = 0; f < fields.size(); ++f) line += (f ? "," : "") + fields[f];
        }
        text += line + "\r\n";
    }
    wctest::writeFile(file, text);
}

TEST(ClusterFileCompare, GeneratedWirecentersGiveTheBytesOfTheStepByStepFile) {
    const Case cases[] = {
        {wcgen::Shape::rural, 1, "36", 0.5f},
        {wcgen::Shape::rural, 2, " 3 x", 0},
        {wcgen::Shape::suburban, 40, "", 0.3333333f},
        {wcgen::Shape::urban, 150, "36", 1.0f},
        {wcgen::Shape::rural, 700, "12.5", 0.125f},
        {wcgen::Shape::suburban, 1200, "36", 0.5f},
        {wcgen::Shape::urban, 3000, "36", 0.5f},
        {wcgen::Shape::rural, 30, "36", 0.5f, 9000},
        {wcgen::Shape::suburban, 30, "36", 0.5f, 20000},
        // A file above the most the buffer takes at once (1 MiB): written in pieces.
        {wcgen::Shape::urban, 250, "36", 0.5f, 30000, true},
    };
    uint32_t seed = 600;
    for (const Case& c : cases) {
        for (int repeat = 0; repeat < 2; ++repeat) {
            wctest::TempFolder folder;
            const wcgen::WirecenterRecipe recipe{.seed = ++seed, .shape = c.shape,
                                                 .targetCells = c.cells};
            wcgen::writeWirecenter(folder.path(), recipe);
            if (c.soilLength > 0) {
                lengthenSoilTexts(folder.path() / (wcgen::defaultCode(c.shape, seed) + ".in"),
                                  c.soilLength);
            }
            const double clockReading = 4000.5 + seed;
            wc::RecordingView view;
            wc::WirecenterRun run(view, folder.path(), [&] { return clockReading; });
            run.files = std::make_shared<wc::FolderIndex>(folder.path());
            run.code = wcgen::defaultCode(c.shape, seed);
            run.startTime = 3999.0 + seed * 0.75;
            run.optimizeSeconds = repeat * 7.3;
            wc::RunSettings settings;
            settings.block_divide_factor = c.blockDivideFactor;
            wc::buildRaster(run, settings);
            wc::runDivisiveMethod(run, settings);
            run.beginningNoise = wc::computeNoise(run.cells, run.clusters);
            // The second run of each case has moved on: some noise is gone.
            run.currentNoise = run.beginningNoise - repeat * run.beginningNoise / 7;
            run.lineFillFraction = c.lineFillFraction;
            wc::computeTotals(run);

            const std::string expected = wcref::clusterFileText(run, settings, clockReading);
            wc::writeResults(run, settings);
            const std::string written = wctest::readFile(folder / (run.code + ".clu"));
            ASSERT_EQ(written.size(), expected.size()) << run.code;
            EXPECT_EQ(written, expected) << run.code;
            if (c.inPieces) {
                EXPECT_GT(written.size(), std::size_t{1} << 20) << run.code;
            }
            if (c.cells == 1) {
                EXPECT_EQ(written.find("Percent Change"), std::string::npos);
            }
        }
    }
}

// The clusters of the locations from the cells the raster stage placed them in are those
// their positions give, and that placing is taken only while the run's grid and cells
// are the ones it was made for.
TEST(ClusterFileCompare, LocationsPlacedByTheRasterStageWhileItsCellsHold) {
    uint32_t seed = 900;
    for (const wcgen::Shape shape : {wcgen::Shape::rural, wcgen::Shape::urban}) {
        wctest::TempFolder folder;
        const wcgen::WirecenterRecipe recipe{.seed = ++seed, .shape = shape, .targetCells = 800};
        wcgen::writeWirecenter(folder.path(), recipe);
        wc::RecordingView view;
        wc::WirecenterRun run(view, folder.path(), [] { return 0.0; });
        run.code = wcgen::defaultCode(shape, seed);
        wc::RunSettings settings;
        wc::buildRaster(run, settings);
        wc::runDivisiveMethod(run, settings);
        const wc::LocationTable& table = *run.locations;
        ASSERT_TRUE(run.recordCellsHold(table.size()));
        const std::vector<int32_t> placed = wc::clusterOfEachLocation(
            run.cells, run.recordCells.cellOf, table, run.clusterCount());
        EXPECT_EQ(placed, wc::clusterOfEachLocation(wc::spreadCellsToRaster(run.cells, run.grid),
                                                    table, run.clusterCount()));
        // Placed and given their attributes in one pass: the same clusters and attributes
        // as the two steps; and the same error for a cell that names no cluster.
        wc::ClusterTable twoSteps = run.clusters;
        wc::takeOverAttributes(twoSteps, table, placed);
        wc::ClusterTable onePass = run.clusters;
        EXPECT_EQ(wc::placeLocationsTakingOverAttributes(onePass, run.cells,
                                                         run.recordCells.cellOf, table),
                  placed);
        ASSERT_EQ(onePass.size(), twoSteps.size());
        for (int32_t k = 1; k <= onePass.size(); ++k) {
            EXPECT_EQ(onePass[k].attributes, twoSteps[k].attributes) << k;
        }
        wc::CellTable misnamed = run.cells;
        misnamed[misnamed.size() / 2].cluster = run.clusterCount() + 1;
        std::string want, got;
        try {
            wc::clusterOfEachLocation(misnamed, run.recordCells.cellOf, table, run.clusterCount());
        } catch (const wc::RunError& e) {
            want = std::to_string(e.line()) + ": " + e.message();
        }
        try {
            wc::placeLocationsTakingOverAttributes(onePass, misnamed, run.recordCells.cellOf, table);
        } catch (const wc::RunError& e) {
            got = std::to_string(e.line()) + ": " + e.message();
        }
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(got, want);
        EXPECT_FALSE(run.recordCellsHold(table.size() - 1));
        ++run.grid.minX;
        EXPECT_FALSE(run.recordCellsHold(table.size()));
        --run.grid.minX;
        ++run.cells[run.cells.size()].gridIndex;
        EXPECT_FALSE(run.recordCellsHold(table.size()));
        --run.cells[run.cells.size()].gridIndex;
        run.cells.push_back(run.cells[1]);
        EXPECT_FALSE(run.recordCellsHold(table.size()));
    }
}

}  // namespace
