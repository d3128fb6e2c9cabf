// wcluster-gen as a shell script calls it: its version, its usage errors and the codes it
// accepts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "support/test_support.h"

namespace {

// Builds a shell command around the wcluster-gen binary, lets the shell run it and compares exit
// status, output and error text with exact expectations. Both tests go through one helper, which
// sends the two streams to files in the test's own folder and reads them back once the command has
// ended. The generator is told to work in that same folder, so a location file it writes can be
// looked for there.
struct Result {
    int status;
    std::string out, err;
};

// The arguments reach the shell unquoted, which lets the --shape case build its escape character
// with printf.
Result runGen(const wctest::TempFolder& dir, const std::string& args) {
    const std::string command = std::string(WCLUSTER_GEN_BINARY) + " -C " + dir.path().string() +
                                " " + args + " >" + (dir / "out.txt").string() + " 2>" +
                                (dir / "err.txt").string();
    const int raw = std::system(command.c_str());
    return {WEXITSTATUS(raw), wctest::readFile(dir / "out.txt"), wctest::readFile(dir / "err.txt")};
}

TEST(WirecenterGenerator, VersionAndUsageErrors) {
    wctest::TempFolder dir;
    for (const char* flag : {"--version", "-V"}) {
        Result r = runGen(dir, flag);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, std::string("wcluster-gen ") + WCLUSTER_VERSION + "\n");
    }
    struct Case {
        const char* args;
        const char* message;
    };
    // 4294967296 is one more than the largest 32-bit value, so it tests the first seed that must
    // be refused.
    const Case cases[] = {
        {"--no-such-option", "wcluster-gen: The following argument was not expected: "
                             "--no-such-option (see wcluster-gen --help)\n"},
        // wcluster takes a code of 8 characters from a list line, so a shorter one would
        // name a file that no run can find.
        {"--code AB1", "wcluster-gen: --code: a wirecenter code has 8 characters, not 3 "
                       "(see wcluster-gen --help)\n"},
        {"--code ABCD12345", "wcluster-gen: --code: a wirecenter code has 8 characters, not 9 "
                             "(see wcluster-gen --help)\n"},
        {"--cells 0", "wcluster-gen: --cells: expected a whole number of at least 1, not 0 "
                      "(see wcluster-gen --help)\n"},
        {"--cells 12x", "wcluster-gen: --cells: expected a whole number of at least 1, not 12x "
                        "(see wcluster-gen --help)\n"},
        {"--seed 4294967296", "wcluster-gen: --seed: expected a whole number of at most "
                              "4294967295, not 4294967296 (see wcluster-gen --help)\n"},
        {"--shape \"$(printf 'city\\033[2J')\"",
         "wcluster-gen: --shape: expected urban, suburban or rural, not city\\x1b[2J\n"},
    };
    for (const Case& c : cases) {
        Result r = runGen(dir, c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.err, c.message) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
    }
    // The refused code AB1 must not leave a file behind either.
    EXPECT_FALSE(std::filesystem::exists(dir / "AB1.in"));
}

TEST(WirecenterGenerator, WritesTheFileOfAnEightCharacterCode) {
    wctest::TempFolder dir;
    // The code is typed in lower case, and the file name and the printed path carry it in upper
    // case.
    Result r = runGen(dir, "--cells 20 --code gen00001");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, (dir / "GEN00001.in").string() + "\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "GEN00001.in"));
}

}  // namespace
