// Disks that fail for real: a folder that is read-only and a device that is full, under
// the two files the system replaces, the cluster file and the converted location file.
// Each write must end with a clear error naming the file, keep the previous file as it
// was, and leave no temporary file behind. The disks are small tmpfs mounts the test
// makes (root ignores permission bits, so a read-only mount is the only sure way for it);
// where mounting is not allowed, a folder without write permission stands in for the
// read-only disk and the full-disk tests skip.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <cstdlib>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/recording_view.h"
#include "app/run_driver.h"
#include "common/files.h"
#include "common/run_error.h"
#include "input/old_format.h"
#include "output/cluster_file.h"
#include "output/cost.h"
#include "run/run_settings.h"
#include "run/wirecenter_run.h"
#include "support/old_format_support.h"
#include "support/output_support.h"
#include "support/reliability_support.h"
#include "support/test_support.h"

namespace {

using wc::ErrorKind;
using wctest::SmallDisk;

enum class Fault { ReadOnly, Full };

const char* faultName(Fault fault) { return fault == Fault::ReadOnly ? "ReadOnly" : "Full"; }

// Makes the disk fail in the given way; false (with the reason) when it cannot.
bool breakDisk(SmallDisk& disk, Fault fault) {
    if (fault == Fault::ReadOnly) return disk.makeReadOnly();
    disk.fill();
    return true;
}

// Expects `write` to end with a file-access error naming `file`, and the disk's files
// afterwards to be exactly those before.
template <typename F>
void expectCleanFailure(SmallDisk& disk, Fault fault, const std::string& file, F&& write) {
    ASSERT_TRUE(breakDisk(disk, fault));
    const wctest::FolderPicture before = wctest::pictureOf(disk.path());
    try {
        write();
        FAIL() << "the write succeeded on a " << faultName(fault) << " disk";
    } catch (const wc::RunError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::FileAccess) << e.what();
        EXPECT_EQ(e.file(), file) << e.what();
        // The platform's reason travels with the message.
        const char* reason =
            fault == Fault::ReadOnly ? disk.readOnlyReason() : "No space left on device";
        EXPECT_NE(e.message().find(reason), std::string::npos) << e.what();
    }
    wctest::FolderChanges changes = wctest::changesBetween(before, wctest::pictureOf(disk.path()));
    EXPECT_TRUE(changes.added.empty()) << *changes.added.begin();
    EXPECT_TRUE(changes.changedOrRemoved.empty()) << *changes.changedOrRemoved.begin();
}

class FailingDisk : public ::testing::TestWithParam<Fault> {
protected:
    // 1 MiB: room for the small inputs, and a filler that takes the rest.
    SmallDisk disk{1 << 20};
    void SetUp() override {
        if (GetParam() == Fault::ReadOnly ? !disk.canMakeReadOnly() : !disk.canFill())
            GTEST_SKIP() << disk.whyNot();
    }
};

// The cluster file "CODE.clu" of a small wirecenter over an earlier one.
TEST_P(FailingDisk, ClusterFileKeepsThePreviousFile) {
    wctest::writeFile(disk / "DISKFUL1.in",
                      wctest::feetFileText("DISKFUL1", {wctest::feetLine(0, 0, 10),
                                                        wctest::feetLine(3000, 0, 20)}));
    wctest::writeFile(disk / "DISKFUL1.clu", "the cluster file of an earlier run\r\n");
    wc::RecordingView view;
    wc::WirecenterRun run(view, disk.path(), [] { return 0.0; });
    run.code = "DISKFUL1";
    wc::RunSettings settings;
    wctest::rasteriseAndCluster(run, settings, {1, 2});
    wc::computeTotals(run);

    expectCleanFailure(disk, GetParam(), "DISKFUL1.clu",
                       [&] { wc::writeResults(run, settings); });
    EXPECT_EQ(wctest::readFile(disk / "DISKFUL1.clu"), "the cluster file of an earlier run\r\n");
}

// An old-format file converted into "CODE.in" over an earlier conversion. The list line
// names the saved copy, so the conversion writes only the location file.
TEST_P(FailingDisk, ConvertedLocationFileKeepsThePreviousFile) {
    wctest::OldBlockLine block;
    block.number = "1";
    block.lon = "-100.0";
    block.lat = "40.0";
    block.households = "40";
    block.businesses = "2";
    block.area = "100";  // divided into sub-blocks: many records
    wctest::writeFile(disk / "OLDDISK1.in1", wctest::oldFormatText({block}));
    wctest::writeFile(disk / "OLDDISK1.in", "the location file of an earlier conversion\r\n");
    wc::RecordingView view;
    wc::WirecenterRun run(view, disk.path(), [] { return 0.0; });
    run.listLine = "OLDDISK1.in1";
    run.code = "OLDDISK1";
    run.random.reseed();

    expectCleanFailure(disk, GetParam(), "OLDDISK1.in",
                       [&] { wc::convertOldFormat(run, wc::RunSettings{}); });
    EXPECT_EQ(wctest::readFile(disk / "OLDDISK1.in"),
              "the location file of an earlier conversion\r\n");
}

// The list line names the old file itself: the copy "CODE.in1" is the first write, and
// its failure leaves the old file and no partial copy.
TEST_P(FailingDisk, CopyOfTheOldFileLeavesNoPartialCopy) {
    std::vector<wctest::OldBlockLine> blocks;
    for (int i = 1; i <= 200; ++i) {
        wctest::OldBlockLine block;
        block.number = std::to_string(i);
        block.lon = "-100.0";
        block.lat = "40.0";
        block.households = "3";
        block.businesses = "0";
        block.area = "1";
        blocks.push_back(block);
    }
    const std::string old = wctest::oldFormatText(blocks);
    wctest::writeFile(disk / "OLDDISK2.in", old);
    wc::RecordingView view;
    wc::WirecenterRun run(view, disk.path(), [] { return 0.0; });
    run.listLine = "OLDDISK2.in";
    run.code = "OLDDISK2";
    run.random.reseed();

    expectCleanFailure(disk, GetParam(), "OLDDISK2.in1",
                       [&] { wc::convertOldFormat(run, wc::RunSettings{}); });
    EXPECT_EQ(wctest::readFile(disk / "OLDDISK2.in"), old);
}

// The writer itself, with more than its buffer holds and with less: the failure shows at
// the write or at the commit, never as a file under the real name.
TEST_P(FailingDisk, WriterFailsAtWriteOrCommit) {
    wctest::writeFile(disk / "OUT.txt", "previous\r\n");
    for (std::size_t size : {std::size_t{10}, std::size_t{100000}}) {
        SCOPED_TRACE(size);
        std::optional<wc::AtomicFileWriter> writer;
        if (GetParam() == Fault::Full) {
            if (size == 10) disk.fill();
            writer.emplace(disk / "OUT.txt");  // an empty file needs no room
            try {
                writer->write(std::string(size, 'x'));
                writer->commit();
                FAIL() << "a full disk took the file";
            } catch (const wc::RunError& e) {
                EXPECT_EQ(e.kind(), ErrorKind::FileAccess);
                EXPECT_EQ(e.file(), "OUT.txt");
            }
        } else {
            if (size == 10) {
                ASSERT_TRUE(disk.makeReadOnly());
            }
            EXPECT_THROW(writer.emplace(disk / "OUT.txt"), wc::RunError);
        }
        writer.reset();
        EXPECT_EQ(wctest::readFile(disk / "OUT.txt"), "previous\r\n");
        for (const auto& entry : std::filesystem::directory_iterator(disk.path())) {
            EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
        }
    }
}

// A whole run onto a disk with room for the working list and nothing more: the run ends
// at the cluster file with the disk's error, and the earlier cluster file stays.
TEST(FailingDiskRun, FullDiskEndsTheRunAtTheClusterFile) {
    SmallDisk disk(1 << 20);
    if (!disk.canFill()) GTEST_SKIP() << disk.whyNot();
    wctest::writeFile(disk / "DISKRUN1.in",
                      wctest::feetFileText("DISKRUN1", {wctest::feetLine(0, 0, 10),
                                                        wctest::feetLine(3000, 0, 20)}));
    wctest::writeFile(disk / "DISKRUN1.clu", "the cluster file of an earlier run\r\n");
    wctest::writeFile(disk / "spare", std::string(4096, 's'));  // one page, freed below
    disk.fill();
    std::filesystem::remove(disk / "spare");
    const wctest::FolderPicture before = wctest::pictureOf(disk.path());

    wc::RunSettings settings;
    settings.use_indFile = true;
    settings.wc_code = "DISKRUN1";
    wc::RecordingView view;
    try {
        wc::runJob(settings, disk.path(), view, [] { return 0.0; });
        FAIL() << "the run wrote its cluster file onto a full disk";
    } catch (const wc::RunError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::FileAccess) << e.what();
        EXPECT_EQ(e.file(), "DISKRUN1.clu") << e.what();
        EXPECT_EQ(e.wirecenter(), "DISKRUN1");
        EXPECT_NE(e.message().find("No space left on device"), std::string::npos) << e.what();
    }
    wctest::FolderChanges changes = wctest::changesBetween(before, wctest::pictureOf(disk.path()));
    EXPECT_EQ(changes.added, std::set<std::string>{"tmp.lst"});
    EXPECT_TRUE(changes.changedOrRemoved.empty());
    EXPECT_EQ(wctest::readFile(disk / "DISKRUN1.clu"), "the cluster file of an earlier run\r\n");
}

// A rename that fails reports the platform's own reason, kept before any cleanup call
// could overwrite it (it once said "Success"): a folder standing under the name of the
// working list or of the cluster file.
TEST(FailingRename, TheMessageGivesThePlatformsReason) {
    for (const char* name : {"tmp.lst", "DISKFUL1.clu"}) {
        SCOPED_TRACE(name);
        wctest::TempFolder dir;
        wctest::writeFile(dir / "DISKFUL1.in",
                          wctest::feetFileText("DISKFUL1", {wctest::feetLine(0, 0, 10),
                                                            wctest::feetLine(3000, 0, 20)}));
        std::filesystem::create_directory(dir / name);
        wc::RunSettings settings;
        settings.use_indFile = true;
        settings.wc_code = "DISKFUL1";
        wc::RecordingView view;
        try {
            wc::runJob(settings, dir.path(), view, [] { return 0.0; });
            FAIL() << "the run replaced a folder";
        } catch (const wc::RunError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::FileAccess) << e.what();
            EXPECT_EQ(e.file(), name) << e.what();
            EXPECT_EQ(e.message(), "cannot replace file (Is a directory)") << e.what();
        }
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
}

// With --plot onto a full disk, the pictures come before the cluster file: the wirecenter
// fails at its first picture with the disk's error and leaves no cluster file, so a resumed
// run draws it again.
TEST(FailingDiskRun, FullDiskFailsAtThePicturesBeforeTheClusterFile) {
    SmallDisk disk(1 << 20);
    if (!disk.canFill()) GTEST_SKIP() << disk.whyNot();
    wctest::writeFile(disk / "DISKRUN1.in",
                      wctest::feetFileText("DISKRUN1", {wctest::feetLine(0, 0, 10),
                                                        wctest::feetLine(3000, 0, 20)}));
    wctest::writeFile(disk / "infiles.lst", "DISKRUN1.in\r\n");
    disk.fill();
    const wctest::FolderPicture before = wctest::pictureOf(disk.path());
    wctest::TempFolder output;
    const std::string command = std::string(WCLUSTER_BINARY) + " -q --plot --keep-going -C " +
                                disk.path().string() + " 2>" + (output / "err.txt").string();
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string err = wctest::readFile(output / "err.txt");
    EXPECT_NE(err.find("wirecenter DISKRUN1: DISKRUN1-after-first-divide.svg: file access "
                       "error: write error (No space left on device)"),
              std::string::npos)
        << err;
    const wctest::FolderChanges changes =
        wctest::changesBetween(before, wctest::pictureOf(disk.path()));
    EXPECT_TRUE(changes.added.empty()) << *changes.added.begin();
    EXPECT_TRUE(changes.changedOrRemoved.empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, FailingDisk, ::testing::Values(Fault::ReadOnly, Fault::Full),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                             return std::string(faultName(info.param));
                         });

}  // namespace
