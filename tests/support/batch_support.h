// Helpers of the batch tests: lists of generated wirecenters, the files a run leaves
// (with the two time lines masked where the clock is real), and the wcluster binary run
// as a planner runs it.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "generator.h"

namespace wctest {

namespace fs = std::filesystem;

// `count` small wirecenters of all three shapes and of varied sizes, codes "BAT00001"..;
// every `oldEvery`-th (when not 0) is written in the old block format.
std::vector<wcgen::WirecenterRecipe> batchRecipes(int count, int minCells = 40, int maxCells = 320,
                                              uint32_t firstSeed = 1);

// Writes the wirecenters into `folder` and infiles.lst naming them (plus `extraLines`
// inserted at their list positions from 1, e.g. a line naming a missing file); returns the
// list lines in order.
std::vector<std::string> writeBatchList(const fs::path& folder,
                                        const std::vector<wcgen::WirecenterRecipe>& recipes,
                                        int oldEvery = 0,
                                        const std::map<int, std::string>& extraLines = {});

// Copies the inputs (location files, old-format files, infiles.lst) of one folder into
// another, so the same list can be run several ways.
void copyInputs(const fs::path& from, const fs::path& to);

// The text with the values of "Run-time in Minutes: " and "Minutes spent optimizing: "
// removed: the only lines of a cluster file that depend on the clock.
std::string maskTimeLines(const std::string& text);

// Name -> content of every file of `folder` ending in `extension` (".clu", ".log"),
// masked when asked.
std::map<std::string, std::string> filesEndingIn(const fs::path& folder,
                                                 const std::string& extension,
                                                 bool masked = false);

struct BinaryResult {
    int status = -1;
    std::string out, err;
};

// Runs a program with "-C folder" and the arguments (a shell word list).
BinaryResult runProgram(const std::string& binary, const fs::path& folder,
                        const std::string& args);

#ifdef WCLUSTER_BINARY
// The wcluster binary of this build.
inline BinaryResult runWcluster(const fs::path& folder, const std::string& args) {
    return runProgram(WCLUSTER_BINARY, folder, args);
}
#endif

}  // namespace wctest
