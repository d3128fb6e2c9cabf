// The results stage inside whole runs of the job.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "app/run_driver.h"
#include "common/run_error.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Runs the job and returns the run error that ended it, if one did.
std::optional<wc::RunError> runJobCatching(const wc::RunSettings& settings,
                                           const fs::path& folder) {
    wc::RecordingView view;
    try {
        wc::runJob(settings, folder, view);
    } catch (const wc::RunError& e) {
        return e;
    }
    return std::nullopt;
}

TEST(ResultsInARun, OneLineOnARasterOfOneFootEndsTheRunNamingTheWirecenter) {
    // Raster Size 1, one location of one line: the total line distance is 0.5, rounded to
    // 0, and the cost has no logarithm. The earlier cluster file stays as it was.
    wctest::TempFolder folder;
    wctest::writeFile(folder / "LONELY01.in", wctest::locationFileInFeet("LONELY01", {{0, 0, 1}}));
    wctest::writeFile(folder / "LONELY01.clu", "earlier\r\n");
    wc::RunSettings settings;
    settings.use_indFile = true;
    settings.wc_code = "LONELY01";
    settings.raster_size = "1";
    std::optional<wc::RunError> error = runJobCatching(settings, folder.path());
    ASSERT_TRUE(error.has_value());
    const std::string message = error->what();
    EXPECT_NE(message.find("LONELY01"), std::string::npos) << message;
    EXPECT_NE(message.find("line distance"), std::string::npos) << message;
    EXPECT_EQ(wctest::readFile(folder / "LONELY01.clu"), "earlier\r\n");

    // With a raster of 2 feet the same location has a line distance of 1 and a cost.
    settings.raster_size = "2";
    error = runJobCatching(settings, folder.path());
    ASSERT_FALSE(error.has_value()) << error->what();
    const std::vector<std::string> lines = wctest::readLines(folder / "LONELY01.clu");
    ASSERT_GE(lines.size(), 16u);
    EXPECT_EQ(lines[14], "Estimated Cost per Line:  38.2732 ");  // u = n = d = 0
    EXPECT_EQ(lines.back(), "0,0,1");
}

TEST(ResultsInARun, EveryWirecenterOfTheListEndsWithItsClusterFile) {
    wctest::TempFolder folder;
    wctest::writeFile(folder / "LISTAAA1.in",
                      wctest::locationFileInFeet("LISTAAA1", {{0, 0, 5}, {-40000, 3000, 7}}));
    wctest::writeFile(folder / "LISTBBB2.in",
                      wctest::locationFileInFeet("LISTBBB2", {{100, -100, 3}}));
    wctest::writeFile(folder / "infiles.lst", "LISTAAA1.in\r\nLISTBBB2.in\r\n");
    wc::RunSettings settings;
    settings.use_reassign = true;
    settings.use_auto = false;
    const std::optional<wc::RunError> error = runJobCatching(settings, folder.path());
    ASSERT_FALSE(error.has_value()) << error->what();
    const std::vector<std::string> a = wctest::readLines(folder / "LISTAAA1.clu");
    const std::vector<std::string> b = wctest::readLines(folder / "LISTBBB2.clu");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(a.front(), "Wirecenter Code: LISTAAA1");
    EXPECT_EQ(a[6], "Number of Clusters:  2 ");
    // The far cell seeds cluster 2; the file lists the locations in file order.
    EXPECT_EQ(a[a.size() - 2], "0,0,2");
    EXPECT_EQ(a.back(), "-40000,3000,1");
    EXPECT_EQ(b.front(), "Wirecenter Code: LISTBBB2");
    // One cluster of one cell: no noise, so no percent line before the cost.
    EXPECT_EQ(b[12], "Before Noise:  0 ");
    EXPECT_EQ(b[13], "After Noise:  0 ");
    EXPECT_TRUE(b[14].starts_with("Estimated Cost per Line: "));
    EXPECT_EQ(b.back(), "100,-100,1");
}

}  // namespace
