// The output stage (sub-centres, each location placed once, the file formed in one buffer
// with the fast number writing) against the cluster file written step by step, on
// generated wirecenters of the three shapes from one cell to a full raster, with the
// summary's corner cases: no noise (no percent line), a fraction and a run time with
// decimals, a block divide factor that is no number.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/recording_view.h"
#include "app/run_driver.h"
#include "cluster/divisive.h"
#include "generator.h"
#include "output/cost.h"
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
};

TEST(ClusterFileCompare, GeneratedWirecentersGiveTheBytesOfTheStepByStepFile) {
    const Case cases[] = {
        {wcgen::Shape::rural, 1, "36", 0.5f},
        {wcgen::Shape::rural, 2, " 3 x", 0},
        {wcgen::Shape::suburban, 40, "", 0.3333333f},
        {wcgen::Shape::urban, 150, "36", 1.0f},
        {wcgen::Shape::rural, 700, "12.5", 0.125f},
        {wcgen::Shape::suburban, 1200, "36", 0.5f},
        {wcgen::Shape::urban, 3000, "36", 0.5f},
    };
    uint32_t seed = 600;
    for (const Case& c : cases) {
        for (int repeat = 0; repeat < 2; ++repeat) {
            wctest::TempFolder folder;
            const wcgen::WirecenterRecipe recipe{.seed = ++seed, .shape = c.shape,
                                                 .targetCells = c.cells};
            wcgen::writeWirecenter(folder.path(), recipe);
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
            if (c.cells == 1) {
                EXPECT_EQ(written.find("Percent Change"), std::string::npos);
            }
        }
    }
}

}  // namespace
