// What the command line says when something is wrong: every message on one line starting
// with "wcluster:", number options saying what they want, input shown with its control
// characters escaped, list problems naming their list line, and the line that ends a run
// that resumes or goes on past failures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "support/batch_support.h"
#include "support/test_support.h"

namespace {

using wctest::TempFolder;

const std::string kSeeHelp = " (see wcluster --help)\n";

TEST(CommandLineMessages, UsageErrorsSayWhatIsWantedOnOneLine) {
    TempFolder dir;
    struct Case {
        const char* args;
        std::string err;
    };
    const Case cases[] = {
        {"--opt-passes 0",
         "wcluster: --opt-passes: expected a whole number of at least 1, not 0" + kSeeHelp},
        {"--opt-passes 2.5",
         "wcluster: --opt-passes: expected a whole number of at least 1, not 2.5" + kSeeHelp},
        {"--jobs x", "wcluster: --jobs: expected a whole number of at least 0, not x" + kSeeHelp},
        {"-j 99999999999",
         "wcluster: --jobs: expected a whole number of at most 2147483647, not 99999999999" +
             kSeeHelp},
        {"--no-such-option",
         "wcluster: The following argument was not expected: --no-such-option" + kSeeHelp},
        {"--method fastest", "wcluster: --method: fastest not in {divisive,agglomerative,"
                             "nearest-neighbor}" + kSeeHelp},
        {"-f abcd12345", "wcluster: --file: a wirecenter code has 8 characters, not 9" + kSeeHelp},
        // A typed escape sequence or carriage return is shown, not obeyed.
        {"--opt-passes \"$(printf '1\\033[2J\\r')\"",
         "wcluster: --opt-passes: expected a whole number of at least 1, not 1\\x1b[2J\\r" +
             kSeeHelp},
        {"--shard 0/3", "wcluster: --shard: expected K/N with 1 <= K <= N, not 0/3\n"},
        {"status -C \"$(printf 'nowhere\\r')\"", "wcluster: nowhere\\r: no such folder\n"},
    };
    for (const Case& c : cases) {
        const auto r = wctest::runProgram(WCLUSTER_BINARY, dir.path(), c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
    }
    for (const char* flag : {"-V", "--version"}) {
        const auto r = wctest::runWcluster(dir.path(), flag);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, std::string("wcluster ") + WCLUSTER_VERSION + "\n");
    }
}

// Copies one sample wirecenter in and writes the list.
void writeStudy(const TempFolder& dir, const std::string& list) {
    const std::string sample = std::string(WCLUSTER_TEST_DATA) + "/../../examples/SUBURB01.in";
    std::filesystem::copy_file(sample, dir / "SUBURB01.in");
    wctest::writeFile(dir / "infiles.lst", list);
}

TEST(CommandLineMessages, ListProblemsNameTheirListLine) {
    struct Case {
        const char* what;
        std::string list;
        std::string err;  // the message of a plain run, after "wcluster: "
    };
    const Case cases[] = {
        // A blank line still ends a plain run, as the missing file it names would.
        {"empty line", "SUBURB01.in\r\n\r\nSUBURB01.in\r\n", "infiles.lst:2: bad name: empty line"},
        {"blank line", "SUBURB01.in\r\n  \r\n", "infiles.lst:2: bad name: blank line"},
        {"missing file", "SUBURB01.in\r\nMISSING1.in\r\n",
         "infiles.lst:2: wirecenter MISSING1: MISSING1.in: file not found: no such file in the "
         "working folder"},
        // The code rule takes the first 8 of the last 12 characters: "AB1.in" gives the code
        // AB1.IN, whose location file would be AB1.IN.in.
        {"short code", "AB1.in\r\n",
         "infiles.lst:1: wirecenter AB1.IN: AB1.IN.in: file not found: no such file in the "
         "working folder; a wirecenter code has 8 characters: the list line \"AB1.in\" gives "
         "the code \"AB1.IN\" and the file \"AB1.IN.in\""},
        {"code naming a folder", "ab/cd123.in\r\n",
         "infiles.lst:1: wirecenter AB/CD123: bad name: the list line \"ab/cd123.in\" gives the "
         "code \"AB/CD123\", which names a folder; the code must be a plain name"},
        {"escape sequence", "\x1b[2J.in\r\n",
         "infiles.lst:1: wirecenter \\x1b[2J.IN: \\x1b[2J.in: file not found: no such file in "
         "the working folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        writeStudy(dir, c.list);
        if (std::string(c.what) == "short code") {
            std::filesystem::copy_file(dir / "SUBURB01.in", dir / "AB1.in");
        }
        auto r = wctest::runWcluster(dir.path(), "-q");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "wcluster: " + c.err + "\n");
        // A batch run reports the same line as it goes on.
        r = wctest::runWcluster(dir.path(), "-q --keep-going");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("wcluster: " + c.err + "\n", 0), 0u) << r.err;
    }
}

TEST(CommandLineMessages, AnUnreadableListIsNotAMissingOne) {
    TempFolder dir;
    writeStudy(dir, "SUBURB01.in\r\n");
    ASSERT_EQ(::chmod((dir / "infiles.lst").c_str(), 0), 0);
    // Root reads a file whatever its permission bits say: as root the program runs as
    // nobody (setpriv), which needs the folder and the program open to everyone.
    std::string program = WCLUSTER_BINARY;
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        program = "setpriv --reuid=65534 --regid=65534 --clear-groups " + program;
        const auto probe = wctest::runProgram(program, dir.path(), "--version");
        if (probe.status != 0) GTEST_SKIP() << "cannot run the program as nobody: " << probe.err;
    }
    const auto r = wctest::runProgram(program, dir.path(), "-q");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "wcluster: infiles.lst: file access error: cannot be read: Permission denied\n");
}

TEST(CommandLineMessages, AResumedOrKeptGoingRunEndsWithItsCounts) {
    TempFolder dir;
    writeStudy(dir, "SUBURB01.in\r\n");
    const std::regex elapsed(", [0-9]+:[0-9]{2} elapsed\n$");
    auto counts = [&](const std::string& err) { return std::regex_replace(err, elapsed, ", T\n"); };

    auto r = wctest::runWcluster(dir.path(), "-q --skip-existing");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(counts(r.err), "wcluster: 1 done, 0 failed, 0 skipped by --skip-existing, T\n");
    r = wctest::runWcluster(dir.path(), "-q --skip-existing");
    EXPECT_EQ(counts(r.err), "wcluster: 0 done, 0 failed, 1 skipped by --skip-existing, T\n");

    wctest::writeFile(dir / "infiles.lst", "SUBURB01.in\r\nMISSING1.in\r\n");
    r = wctest::runWcluster(dir.path(), "--keep-going");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Done!"), std::string::npos);
    const std::string last = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
    EXPECT_EQ(counts(last), "wcluster: 1 done, 1 failed, T\n") << r.err;
    // A plain batch run without either option ends as before, with "Done!" only.
    r = wctest::runWcluster(dir.path(), "-q --jobs 2 -f suburb01");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

}  // namespace
