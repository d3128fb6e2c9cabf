// The progress line under a pseudo-terminal of 80 columns: the wcluster binary runs with
// standard output and standard error on the terminal, and what it writes is replayed on
// a small model of the terminal (carriage return, line feed, erase to the end of the
// line). The screen must end up holding exactly the log lines a run to a file writes (no
// status text left on a log line, nothing left on the last row), no row may ever be
// written past the terminal's width, the line may be drawn at most about ten times a
// second, and -q must write nothing at all.
#include <gtest/gtest.h>

#include <chrono>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "generator.h"
#include "support/batch_support.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using wctest::TempFolder;

constexpr int kColumns = 80;

struct PtyRun {
    int status = -1;
    std::string bytes;
    double seconds = 0;
};

// Runs wcluster -C folder ARGS on a new pseudo-terminal of kColumns columns.
PtyRun runOnTerminal(const fs::path& folder, std::vector<std::string> args) {
    args.insert(args.begin(), {WCLUSTER_BINARY, "-C", folder.string()});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = kColumns;
    int master = -1;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    PtyRun run;
    if (pid < 0) return run;
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) {
            run.bytes.append(buffer, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO once the program has ended and closed the terminal
        }
    }
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    ::close(master);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

// What the terminal shows after the bytes, as far as a progress line and log lines use
// it: the finished rows, the row the cursor is on, and every fault seen on the way.
struct Screen {
    std::vector<std::string> rows;
    std::string current;
    std::size_t widest = 0;
    int draws = 0;  // "\r", text, erase to the end: the progress line drawn
    std::vector<std::string> faults;
};

Screen replay(const std::string& bytes) {
    Screen screen;
    std::size_t column = 0;
    std::size_t drawnSinceReturn = 0;  // characters written since the last "\r"
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            column = 0;
            drawnSinceReturn = 0;
            continue;
        }
        if (c == '\n') {
            screen.rows.push_back(screen.current);
            screen.current.clear();
            column = 0;
            drawnSinceReturn = 0;
            continue;
        }
        if (c == '\x1b') {
            if (bytes.compare(i, 3, "\x1b[K") == 0) {
                screen.current.resize(std::min(screen.current.size(), column));
                if (drawnSinceReturn > 0) ++screen.draws;
                drawnSinceReturn = 0;
                i += 2;
            } else {
                screen.faults.push_back("an escape other than erase-line at byte " + std::to_string(i));
            }
            continue;
        }
        if (static_cast<unsigned char>(c) < 0x20) {
            screen.faults.push_back("control character " + std::to_string(static_cast<int>(c)));
            continue;
        }
        ++drawnSinceReturn;
        if (column >= static_cast<std::size_t>(kColumns))
            screen.faults.push_back("a row wider than the terminal: " + screen.current);
        if (column < screen.current.size())
            screen.current[column] = c;
        else
            screen.current.push_back(c);
        ++column;
        screen.widest = std::max(screen.widest, column);
    }
    return screen;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) result.push_back(line);
    return result;
}

TEST(TerminalProgress, ASingleRunFitsTheTerminalAndLeavesOnlyTheLogLines) {
    TempFolder folder;
    wcgen::writeWirecenter(folder.path(), {5, wcgen::Shape::urban, 3000, "URBAN005"});
    const std::vector<std::string> args = {"-f", "URBAN005", "--optimization", "full",
                                           "--method", "agglomerative"};
    std::string joined;
    for (const std::string& a : args) joined += a + " ";
    const auto plain = wctest::runWcluster(folder.path(), joined);
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.err, "");  // no terminal: no progress

    const PtyRun run = runOnTerminal(folder.path(), args);
    ASSERT_EQ(run.status, 0) << run.bytes;
    const Screen screen = replay(run.bytes);
    EXPECT_TRUE(screen.faults.empty()) << screen.faults.front();
    EXPECT_LE(screen.widest, static_cast<std::size_t>(kColumns));
    EXPECT_EQ(screen.rows, lines(plain.out));
    EXPECT_EQ(screen.current, "");
    // The status was shown (and cut to fit: its blocks are wider than 80 columns).
    EXPECT_GE(screen.draws, 1);
    EXPECT_NE(run.bytes.find("Current Pass: "), std::string::npos);

    const PtyRun quiet = runOnTerminal(folder.path(), {"-q", "-f", "URBAN005", "--optimization",
                                                       "full", "--method", "agglomerative"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.bytes, "");
}

TEST(TerminalProgress, ABatchRunShowsItsCountsAndEndsWithOneSummaryLine) {
    TempFolder inputs;
    wctest::writeBatchList(inputs.path(), wctest::batchRecipes(24, 600, 1400));
    TempFolder plainFolder, terminalFolder, quietFolder;
    for (const TempFolder* f : {&plainFolder, &terminalFolder, &quietFolder})
        wctest::copyInputs(inputs.path(), f->path());
    const std::vector<std::string> args = {"--jobs", "2", "--optimization", "full",
                                           "--opt-passes", "400"};
    const auto plain = wctest::runWcluster(plainFolder.path(), "--jobs 2 --optimization full --opt-passes 400");
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.err, "");

    const PtyRun run = runOnTerminal(terminalFolder.path(), args);
    ASSERT_EQ(run.status, 0) << run.bytes;
    const Screen screen = replay(run.bytes);
    EXPECT_TRUE(screen.faults.empty()) << screen.faults.front();
    std::vector<std::string> expected = lines(plain.out);
    ASSERT_EQ(screen.rows.size(), expected.size() + 1) << run.bytes;
    EXPECT_EQ(std::vector<std::string>(screen.rows.begin(), screen.rows.end() - 1), expected);
    EXPECT_EQ(screen.rows.back().rfind("wcluster: 24 done, 0 failed, ", 0), 0u) << screen.rows.back();
    EXPECT_EQ(screen.current, "");
    EXPECT_NE(run.bytes.find("wirecenters 0 of 24 done, 0 failed, 0:00 elapsed"), std::string::npos);
    // At most ten draws a second, and the one at the start.
    EXPECT_LE(screen.draws, 2 + static_cast<int>(10 * run.seconds)) << run.seconds << " s";

    // Passed over, the wirecenters count as skipped; with -q nothing is written at all.
    const PtyRun again = runOnTerminal(terminalFolder.path(), {"--skip-existing"});
    EXPECT_EQ(again.status, 0);
    const Screen skipped = replay(again.bytes);
    ASSERT_FALSE(skipped.rows.empty());
    EXPECT_EQ(skipped.rows.back().rfind("wcluster: 0 done, 0 failed, 24 skipped by --skip-existing, ", 0),
              0u)
        << skipped.rows.back();
    const PtyRun quiet = runOnTerminal(quietFolder.path(), {"-q", "--jobs", "2", "--opt-passes", "50"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.bytes, "");
}

}  // namespace
