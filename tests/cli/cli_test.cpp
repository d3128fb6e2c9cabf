// The command line as a planner calls it: exit statuses and where messages go.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "support/test_support.h"

namespace {

using wctest::TempFolder;

// Outcome of one program run; out and err hold the whole text of each stream, so a test can check
// that a message went to the right one.
struct Result {
    int status;
    std::string out, err;
};

Result runCli(const TempFolder& dir, const std::string& args) {
    // The shell splits args, so several options fit in one string. Both output files lie in dir
    // and are overwritten by the next call, so their text is read back before returning.
    std::string command = std::string(WCLUSTER_BINARY) + " " + args + " >" +
                          (dir / "out.txt").string() + " 2>" + (dir / "err.txt").string();
    int raw = std::system(command.c_str());
    return {WEXITSTATUS(raw), wctest::readFile(dir / "out.txt"), wctest::readFile(dir / "err.txt")};
}

TEST(CommandLine, ExitStatuses) {
    TempFolder dir;
    Result help = runCli(dir, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--raster-size"), std::string::npos);

    // Status 2 marks a command line that is refused before a run starts; status 1, further down,
    // marks a run that started and failed.
    EXPECT_EQ(runCli(dir, "--no-such-option").status, 2);
    EXPECT_EQ(runCli(dir, "--method fastest").status, 2);
    EXPECT_EQ(runCli(dir, "--dir " + (dir / "missing").string()).status, 2);
    // As in the window's code box, a code has at most 8 characters.
    Result longCode = runCli(dir, "-C " + dir.path().string() + " -f abcd12345");
    EXPECT_EQ(longCode.status, 2);
    EXPECT_NE(longCode.err.find("a wirecenter code has 8 characters, not 9"), std::string::npos)
        << longCode.err;

    // The folder exists, so the options pass, and the run then fails on the list it cannot find.
    Result missingList = runCli(dir, "--dir " + dir.path().string());
    EXPECT_EQ(missingList.status, 1);
    EXPECT_NE(missingList.err.find("infiles.lst"), std::string::npos) << missingList.err;
}

TEST(CommandLine, EmptyListPrintsDone) {
    TempFolder dir;
    wctest::writeFile(dir / "infiles.lst", "");
    Result r = runCli(dir, "-C " + dir.path().string());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Done!\n");
    EXPECT_EQ(runCli(dir, "-q -C " + dir.path().string()).out, "");
}

TEST(CommandLine, RunErrorNamesWirecenterFileAndLine) {
    TempFolder dir;
    // The faulty record is the fifth line, after four header lines, and has 11 fields.
    wctest::writeFile(dir / "BAD00001.in",
                      "BLOCK\r\nx\r\nBAD00001,,,-97.5,35.2,\r\nx\r\n1,-97.5,35.2,1,0,,,,,,\r\n");
    // The code is typed in lower case, yet the message must show it in upper case.
    Result r = runCli(dir, "-C " + dir.path().string() + " -f bad00001");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("BAD00001"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("BAD00001.in:5"), std::string::npos) << r.err;
}

}  // namespace
