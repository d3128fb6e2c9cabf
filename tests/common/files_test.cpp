// The file layer's reading side (line ends, the line bound, regular files only), the
// atomic writer's bytes, and its temporary names, which the status command reads back.
#include "common/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "common/run_error.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using wctest::TempFolder;

std::vector<std::string> linesOf(const fs::path& path) {
    wc::LineReader reader(path);
    std::vector<std::string> lines;
    std::string line;
    while (reader.next(line)) lines.push_back(line);
    return lines;
}

TEST(LineReader, CrLfLfAndCrAloneEachEndALine) {
    TempFolder dir;
    using Lines = std::vector<std::string>;
    const struct {
        std::string bytes;
        Lines lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        // A classic Mac OS file: read line by line, never as one line.
        {"a\rb\rc", {"a", "b", "c"}},
        {"a\r\rb\r", {"a", "", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"last line without an end", {"last line without an end"}},
        {"", {}},
        {"\r\n", {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        wctest::writeFile(dir / "f.txt", c.bytes);
        EXPECT_EQ(linesOf(dir / "f.txt"), c.lines);
    }
}

TEST(LineReader, CrLfSplitAcrossItsBufferIsOneLineEnd) {
    TempFolder dir;
    // The reader's buffer holds 64 KiB: the CR is its last byte, the LF the next buffer's
    // first.
    const std::string first(65535, 'a');
    wctest::writeFile(dir / "f.txt", first + "\r\nb\r\n");
    EXPECT_EQ(linesOf(dir / "f.txt"), (std::vector<std::string>{first, "b"}));
}

// The lines of a text split at CRLF, LF and CR alone, written out plainly.
std::vector<std::string> splitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n') {
            line += bytes[i];
            continue;
        }
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        lines.push_back(line);
        line.clear();
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Files of many lines with every kind of line end, some lines long enough to run across
// the reader's buffer (and its line ends split across it), read both as copies and as
// views into the buffer.
TEST(LineReader, GeneratedFilesReadAsTheirLineEndsSplitThem) {
    TempFolder dir;
    std::mt19937_64 random(99);
    const char* const kEnds[] = {"\r\n", "\n", "\r"};
    for (int file = 0; file < 40; ++file) {
        std::string bytes;
        const std::size_t target = 1 + random() % (3 << 16);
        while (bytes.size() < target) {
            const std::size_t length =
                random() % 50 == 0 ? random() % (1 << 16) : random() % 100;
            for (std::size_t i = 0; i < length; ++i) {
                bytes += static_cast<char>(random() % 8 == 0 ? ',' : 'a' + random() % 26);
            }
            bytes += kEnds[random() % 3];
        }
        if (random() % 2) bytes.resize(bytes.size() - 1 - random() % 3);  // no last line end
        SCOPED_TRACE(file);
        wctest::writeFile(dir / "f.txt", bytes);
        const std::vector<std::string> expected = splitLines(bytes);
        EXPECT_EQ(linesOf(dir / "f.txt"), expected);
        wc::LineReader reader(dir / "f.txt");
        std::string_view line;
        std::size_t n = 0;
        while (reader.next(line)) {
            ASSERT_LT(n, expected.size());
            EXPECT_EQ(line, expected[n]);
            EXPECT_EQ(reader.lineNumber(), static_cast<long>(++n));
        }
        EXPECT_EQ(n, expected.size());
    }
}

TEST(LineReader, ALineBeyondTheBoundIsAnErrorNamingItsLine) {
    TempFolder dir;
    const std::string longest(wc::LineReader::kMaxLineLength, 'x');
    wctest::writeFile(dir / "f.txt", "a\r\n" + longest + "\r\n" + longest + "x\r\n");
    wc::LineReader reader(dir / "f.txt");
    std::string line;
    ASSERT_TRUE(reader.next(line));
    ASSERT_TRUE(reader.next(line));
    EXPECT_EQ(line, longest);
    try {
        reader.next(line);
        FAIL() << "a line beyond the bound was read";
    } catch (const wc::RunError& e) {
        EXPECT_EQ(e.kind(), wc::ErrorKind::BadRecord);
        EXPECT_EQ(e.file(), "f.txt");
        EXPECT_EQ(e.line(), 3);
        EXPECT_NE(e.message().find("longer than 65536"), std::string::npos) << e.what();
    }
    // Nothing of the size of the line was held.
    EXPECT_LE(line.capacity(), 2 * wc::LineReader::kMaxLineLength);
}

// Whatever is not a regular file is refused at once, by name and kind: a FIFO would block
// the run forever, a device never ends.
TEST(RegularFilesOnly, FifoFolderAndDeviceAreRefusedALinkToAFileIsRead) {
    TempFolder dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.in").c_str(), 0644), 0);
    fs::create_directory(dir / "folder.in");
    fs::create_symlink("/dev/null", dir / "device.in");
    wctest::writeFile(dir / "real.in", "BLOCK\r\n");
    fs::create_symlink("real.in", dir / "link.in");
    const struct {
        const char* name;
        const char* what;
    } refused[] = {
        {"pipe.in", "a FIFO"}, {"folder.in", "a folder"}, {"device.in", "a character device"}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        for (int reader = 0; reader < 2; ++reader) {
            try {
                if (reader == 0) {
                    wc::LineReader lines(dir / r.name);
                } else {
                    wc::copyFile(dir / r.name, dir / "copy");
                }
                FAIL() << "not refused";
            } catch (const wc::RunError& e) {
                EXPECT_EQ(e.kind(), wc::ErrorKind::FileAccess);
                EXPECT_EQ(e.file(), r.name);
                EXPECT_NE(e.message().find(r.what), std::string::npos) << e.what();
            }
        }
    }
    EXPECT_FALSE(fs::exists(dir / "copy"));
    EXPECT_EQ(linesOf(dir / "link.in"), std::vector<std::string>{"BLOCK"});
    wc::copyFile(dir / "link.in", dir / "copy");
    EXPECT_EQ(wctest::readFile(dir / "copy"), "BLOCK\r\n");
}

// Small writes are gathered and large ones go straight to the file: whatever the mix, the
// file holds every byte in order, and only once committed; a writer dropped uncommitted
// leaves the earlier file and no temporary.
TEST(AtomicFileWriter, AnyMixOfWritesGivesTheBytesInOrderAtCommit) {
    TempFolder dir;
    std::mt19937 random(18);
    // Around the gathering buffer's bounds (4 KiB, 32 KiB) and well past them.
    const std::vector<std::size_t> edges = {0, 1, 4095, 4096, 4097, 32767, 32768, 32769, 100000};
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        wctest::writeFile(dir / "OUT.txt", "previous");
        std::string expected;
        {
            wc::AtomicFileWriter writer(dir / "OUT.txt");
            for (int piece = 0; piece < 40; ++piece) {
                const std::size_t size = random() % 3 == 0 ? edges[random() % edges.size()]
                                                           : random() % 300;
                std::string text(size, '\0');
                for (char& c : text) c = static_cast<char>('a' + random() % 26);
                if (random() % 4 == 0) {
                    writer.writeLine(text);
                    expected += text + "\r\n";
                } else {
                    writer.write(text);
                    expected += text;
                }
            }
            EXPECT_EQ(wctest::readFile(dir / "OUT.txt"), "previous");
            if (round % 3 != 2) writer.commit();
            else expected = "previous";  // dropped without its commit
        }
        EXPECT_EQ(wctest::readFile(dir / "OUT.txt"), expected);
        for (const auto& entry : fs::directory_iterator(dir.path()))
            EXPECT_EQ(entry.path().filename().string(), "OUT.txt");
    }
}

TEST(TemporaryNames, CarryHostAndProcessAndReadBack) {
    const std::string name = wc::temporaryNameFor("X0000001.clu");
    const auto parsed = wc::parseTemporaryName(name);
    ASSERT_TRUE(parsed) << name;
    EXPECT_EQ(parsed->target, "X0000001.clu");
    EXPECT_EQ(parsed->host, wc::hostNameForFiles());
    EXPECT_EQ(parsed->pid, ::getpid());
    EXPECT_NE(wc::parseTemporaryName(wc::temporaryNameFor("X0000001.clu"))->serial, parsed->serial);

    // A child made by fork names its temporaries with its own process id, not the one its
    // parent had already asked for.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto inChild = wc::parseTemporaryName(wc::temporaryNameFor("X0000001.clu"));
        const long pids[2] = {inChild ? inChild->pid : -1, static_cast<long>(::getpid())};
        const bool written = ::write(pipeEnds[1], pids, sizeof pids) == sizeof pids;
        ::_exit(written ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    long pids[2] = {0, 0};
    EXPECT_EQ(::read(pipeEnds[0], pids, sizeof pids), static_cast<ssize_t>(sizeof pids));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(pids[0], pids[1]);
    EXPECT_EQ(pids[1], child);

    // A host name with dashes and a target with dots and dashes.
    const auto other = wc::parseTemporaryName(".A-B.tmp-1.in.tmp-node-7.lab-123-4");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->target, "A-B.tmp-1.in");
    EXPECT_EQ(other->host, "node-7.lab");
    EXPECT_EQ(other->pid, 123);
    EXPECT_EQ(other->serial, 4u);

    for (const char* notOne : {"X0000001.clu", ".X.clu.tmp-host-12", ".X.clu.tmp--12-3",
                               ".X.clu.tmp-host-12-x", "X.clu.tmp-host-12-3", ".tmp-host-1-2"}) {
        EXPECT_FALSE(wc::parseTemporaryName(notOne)) << notOne;
    }
}

// Stale: of this host and its process gone. Another host's, or a live process's, stays.
TEST(TemporaryNames, CleanStaleRemovesOnlyThisHostsDeadProcesses) {
    TempFolder dir;
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);  // reaped: its process id names no process now
    const std::string host = wc::hostNameForFiles();
    const std::string dead = ".A.clu.tmp-" + host + "-" + std::to_string(child) + "-0";
    const std::string alive = ".B.clu.tmp-" + host + "-" + std::to_string(::getpid()) + "-0";
    const std::string elsewhere = ".C.clu.tmp-" + host + "x-" + std::to_string(child) + "-0";
    for (const std::string& name : {dead, alive, elsewhere, std::string("A.clu")})
        wctest::writeFile(dir / name, "12345");

    const std::vector<wc::FoundTemporary> found = wc::findTemporaries(dir.path());
    ASSERT_EQ(found.size(), 3u);
    for (const wc::FoundTemporary& t : found) {
        const std::string name = t.path.filename().string();
        EXPECT_EQ(t.size, 5u);
        EXPECT_EQ(t.stale, name == dead) << name;
        EXPECT_EQ(t.ofThisHost, name != elsewhere) << name;
    }
    const auto removed = wc::removeStaleTemporaries(dir.path());
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].path.filename().string(), dead);
    EXPECT_FALSE(fs::exists(dir / dead));
    EXPECT_TRUE(fs::exists(dir / alive));
    EXPECT_TRUE(fs::exists(dir / elsewhere));
    EXPECT_TRUE(fs::exists(dir / "A.clu"));
}

}  // namespace
