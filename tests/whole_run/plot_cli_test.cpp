// wcluster --plot: the pictures it writes beside the cluster files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using wctest::TempFolder;

// The search resumes one character after each hit, not after the whole match, so overlapping
// matches count too: "aa" is found twice in "aaa".
size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

int runCli(const TempFolder& dir, const std::string& args) {
    // Standard output is thrown away and err.txt is overwritten by each run in the same folder, so
    // a test has to read it before it starts another.
    std::string command = std::string(WCLUSTER_BINARY) + " -q -C " + dir.path().string() + " " +
                          args + " >/dev/null 2>" + (dir / "err.txt").string();
    // The raw wait status is returned, not the exit code. Zero still means success, but a caller
    // that wants the code itself has to shift it down by 8 bits.
    return std::system(command.c_str());
}

// Lays out a western and an eastern group of six locations each. For i = 4 they get (-1800, 200)
// and (4000, -1500). With 12 lines at each location the total is 12 x 12 = 144, which cannot fit
// one cluster under the limit of 80 used by the tests below.
void writeWirecenter(const TempFolder& dir, const std::string& code) {
    std::vector<wctest::FeetLocation> records;
    for (int i = 0; i < 6; ++i) {
        records.push_back({-3000 + 300 * i, 200 * (i % 3), 12});
        records.push_back({3000 + 250 * i, -1500 + 300 * (i % 2), 12});
    }
    wctest::writeFile(dir / (code + ".in"), wctest::locationFileInFeet(code, records));
}

TEST(PlotCommandLine, WritesTheFirstDivideAndTheFinalPictureOfEveryWirecenter) {
    TempFolder dir;
    writeWirecenter(dir, "PLOTA001");
    writeWirecenter(dir, "PLOTB001");
    wctest::writeFile(dir / "infiles.lst", "PLOTA001.in\r\nPLOTB001.in\r\n");
    ASSERT_EQ(runCli(dir, "--plot --line-limit 80 --optimization reassign"), 0)
        << wctest::readFile(dir / "err.txt");

    for (std::string code : {"PLOTA001", "PLOTB001"}) {
        std::string divide = wctest::readFile(dir / (code + "-after-first-divide.svg"));
        std::string final = wctest::readFile(dir / (code + ".svg"));
        EXPECT_NE(divide.find(">" + code + ": After 1st Divide</text>"), std::string::npos);
        // Each picture must hold its own heading and not the other's, which would show up if the
        // later picture were written under both names or drawn on top of the first.
        EXPECT_EQ(divide.find("Reassignment"), std::string::npos);
        EXPECT_NE(final.find(">" + code + ": Simple Reassignment,  Elapsed Time: "),
                  std::string::npos);
        EXPECT_EQ(final.find("After 1st Divide"), std::string::npos);
        // Both printed pictures: a disc and a line for each of the populated cells.
        for (const std::string* svg : {&divide, &final}) {
            // The equality on the next line would also hold for an empty picture, 0 against 0, so
            // more than one disc is required first.
            EXPECT_GT(occurrences(*svg, "<circle"), 1u);
            EXPECT_EQ(occurrences(*svg, "<circle"), occurrences(*svg, "<line"));
            EXPECT_EQ(occurrences(*svg, "#0000ff"), 0u);
        }
    }
}

TEST(PlotCommandLine, NoPicturesWithoutPlot) {
    TempFolder dir;
    writeWirecenter(dir, "PLOTA001");
    // The code is given in lower case on purpose: the outputs are still expected under the
    // upper-case name of the location file.
    ASSERT_EQ(runCli(dir, "-f plota001 --line-limit 80"), 0) << wctest::readFile(dir / "err.txt");
    EXPECT_TRUE(std::filesystem::exists(dir / "PLOTA001.clu"));
    EXPECT_FALSE(std::filesystem::exists(dir / "PLOTA001.svg"));
    EXPECT_FALSE(std::filesystem::exists(dir / "PLOTA001-after-first-divide.svg"));
}

// The first-divide picture's stem is longer than any code: for the list lines P-DIVIDE.in
// and P (the code of a line is at most 8 characters), wirecenter P's pictures never land
// on P-DIVIDE's, however names are matched.
TEST(PlotCommandLine, PictureNamesOfTwoWirecentersNeverCollide) {
    TempFolder dir;
    writeWirecenter(dir, "P-DIVIDE");
    writeWirecenter(dir, "P");
    // The second list line is the bare name P, so the same records are also put in a file of
    // exactly that name.
    std::filesystem::copy_file(dir / "P.in", dir / "P");
    wctest::writeFile(dir / "infiles.lst", "P-DIVIDE.in\r\nP\r\n");
    ASSERT_EQ(runCli(dir, "--plot --line-limit 80 --optimization reassign"), 0)
        << wctest::readFile(dir / "err.txt");
    // The heading is matched from the ">" before the code, so ">P:" cannot be found in a picture
    // headed ">P-DIVIDE:". A picture overwritten by the other wirecenter would therefore fail
    // these checks.
    EXPECT_NE(wctest::readFile(dir / "P-DIVIDE.svg").find(">P-DIVIDE: Simple Reassignment"),
              std::string::npos);
    EXPECT_NE(wctest::readFile(dir / "P-after-first-divide.svg").find(">P: After 1st Divide"),
              std::string::npos);
    EXPECT_NE(wctest::readFile(dir / "P.svg").find(">P: Simple Reassignment"), std::string::npos);
}

// A picture that cannot be written fails its wirecenter before the cluster file, with the
// platform's true reason; in a batch the log ends with that error.
TEST(PlotCommandLine, AFailedPictureFailsTheWirecenterBeforeItsClusterFile) {
    for (const char* mode : {"", "--keep-going"}) {
        SCOPED_TRACE(mode);
        TempFolder dir;
        writeWirecenter(dir, "PLOTA001");
        writeWirecenter(dir, "PLOTB001");
        wctest::writeFile(dir / "infiles.lst", "PLOTA001.in\r\nPLOTB001.in\r\n");
        // A folder already standing under the picture's name makes replacing it fail, whatever
        // permissions the user running the test has.
        std::filesystem::create_directory(dir / "PLOTA001.svg");
        // An exit code of 1 comes back as 256, and 256 >> 8 is 1. A process ended by a signal
        // gives 0 after the shift, so a crash does not pass as the expected failure.
        EXPECT_EQ(runCli(dir, std::string("--plot --line-limit 80 ") + mode) >> 8, 1);
        const std::string err = wctest::readFile(dir / "err.txt");
        EXPECT_NE(err.find("wirecenter PLOTA001: PLOTA001.svg: file access error: cannot "
                           "replace file (Is a directory)"),
                  std::string::npos)
            << err;
        EXPECT_FALSE(std::filesystem::exists(dir / "PLOTA001.clu"));
        // Only the keep-going round has a non-empty mode. There the first wirecenter's log must
        // end with the error and the second must still be complete; the plain round asserts
        // nothing about PLOTB001.
        if (*mode) {
            const std::vector<std::string> log = wctest::readLines(dir / "PLOTA001.log");
            ASSERT_FALSE(log.empty());
            // Searching backwards from position 0 can match only at the start, so this is a test
            // that the line begins with the text.
            EXPECT_EQ(log.back().rfind("Error: wirecenter PLOTA001: PLOTA001.svg", 0), 0u)
                << log.back();
            EXPECT_TRUE(std::filesystem::exists(dir / "PLOTB001.clu"));
            EXPECT_TRUE(std::filesystem::exists(dir / "PLOTB001.svg"));
        }
    }
}

}  // namespace
