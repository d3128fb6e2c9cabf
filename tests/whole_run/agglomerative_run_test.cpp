// The agglomerative method in whole runs of the command line, on the sample wirecenters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(AgglomerativeRun, TheExamplesRunToTheirClusterFiles) {
    const fs::path examples = fs::path(WCLUSTER_TEST_DATA) / ".." / ".." / "examples";
    wctest::TempFolder dir;
    // Only the inputs are copied, the location files and the list, so a cluster file found in the
    // temporary folder later can only have come from this run.
    for (const auto& entry : fs::directory_iterator(examples)) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".in" || entry.path().filename() == "infiles.lst") {
            fs::copy_file(entry.path(), dir / entry.path().filename().string());
        }
    }
    // The two output streams go to separate files: out.txt is the log checked below, while err.txt
    // is read only to explain a failed run.
    const std::string command = std::string(WCLUSTER_BINARY) + " --method agglomerative -C " +
                                dir.path().string() + " >" + (dir / "out.txt").string() +
                                " 2>" + (dir / "err.txt").string();
    // The call returns a wait status rather than the exit code, hence the WEXITSTATUS in the
    // check.
    const int raw = std::system(command.c_str());
    ASSERT_EQ(WEXITSTATUS(raw), 0) << wctest::readFile(dir / "err.txt");

    const std::vector<std::string> log = wctest::readLines(dir / "out.txt");
    const std::vector<std::string> list = wctest::readLines(dir / "infiles.lst");
    ASSERT_FALSE(list.empty());
    // Whole lines are compared, so the spelling here has to match the log's exactly, and there
    // must be one such line for each line of the list.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Clustering, using Aglomerative method."),
              static_cast<std::ptrdiff_t>(list.size()));
    EXPECT_EQ(log.back(), "Done!");
    for (const std::string& name : list) {
        // Dropping three characters takes off ".in": "ABC.in" has six, which leaves "ABC".
        const std::string code = name.substr(0, name.size() - 3);
        const std::vector<std::string> file = wctest::readLines(dir / (code + ".clu"));
        ASSERT_FALSE(file.empty()) << code;
        EXPECT_EQ(file[0], "Wirecenter Code: " + code);
    }
}

}  // namespace
