/*
 * Supports tests that make a run fail and then check what it left on disk. A test takes a picture
 * of a folder before and after the run and compares the two byte for byte. The failure itself can
 * come from a temporary disk that is filled or made read-only, falling back on folder permissions
 * where mounting is refused.
 */
#include "support/reliability_support.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include "support/test_support.h"

namespace wctest {

namespace {
std::atomic<unsigned> diskCounter{0};
}

FolderPicture pictureOf(const fs::path& folder) {
    FolderPicture picture;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Folders are skipped, so a new empty folder does not show up as a change.
        if (!entry.is_regular_file()) continue;
        picture[fs::relative(entry.path(), folder).string()] = readFile(entry.path());
    }
    return picture;
}

FolderChanges changesBetween(const FolderPicture& before, const FolderPicture& after) {
    FolderChanges changes;
    for (const auto& [name, bytes] : after) {
        if (!before.count(name)) changes.added.insert(name);
    }
    for (const auto& [name, bytes] : before) {
        auto it = after.find(name);
        if (it == after.end() || it->second != bytes) changes.changedOrRemoved.insert(name);
    }
    return changes;
}

SmallDisk::SmallDisk(std::size_t bytes) {
    path_ = fs::temp_directory_path() / ("wcluster-disk-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(diskCounter.fetch_add(1)));
    fs::create_directories(path_);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    runsAsRoot_ = ::geteuid() == 0;
    if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0) {
        mounted_ = true;
    } else {
        whyNot_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    }
}

SmallDisk::~SmallDisk() {
    // The unmount comes first because a mount point cannot be removed while in use. MNT_DETACH
    // lets it succeed even with files still open on the disk.
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    std::error_code ec;
    // A folder that makeReadOnly stripped of its write permission needs it back before its
    // contents can be removed.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

bool SmallDisk::makeReadOnly() {
    if (!mounted_) {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_exec, ec);
        return !ec && !runsAsRoot_;
    }
    return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

void SmallDisk::fill() {
    // Call this only when canFill() is true: on a plain folder the loop would go on writing to the
    // disk beneath it.
    int fd = ::open((path_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    char block[512] = {};
    while (::write(fd, block, sizeof block) > 0) {
    }
    // The last partial block: fill byte by byte so not even a short write fits.
    while (::write(fd, block, 1) > 0) {
    }
    ::close(fd);
}

std::vector<std::string> maskedClusterFile(const fs::path& path) {
    std::vector<std::string> lines = readLines(path);
    for (std::string& line : lines) {
        for (const char* caption : {"Run-time in Minutes: ", "Minutes spent optimizing: "}) {
            if (line.rfind(caption, 0) == 0) line = caption;
        }
    }
    return lines;
}

}  // namespace wctest
