// Helpers for the reliability tests: a picture of a folder's files and bytes to prove
// that a failed run wrote or destroyed nothing, a small tmpfs the test mounts (read-only
// or nearly full) to make a disk fail for real, and cluster files with their time lines
// masked for comparing runs.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace wctest {

namespace fs = std::filesystem;

// Every regular file under a folder (relative name -> bytes).
using FolderPicture = std::map<std::string, std::string>;
FolderPicture pictureOf(const fs::path& folder);

// What a failed run may have changed: the files that appeared (names) and the files whose
// bytes changed or that disappeared. Empty strings mean nothing of that kind.
struct FolderChanges {
    std::set<std::string> added;
    std::set<std::string> changedOrRemoved;
};
FolderChanges changesBetween(const FolderPicture& before, const FolderPicture& after);

// A tmpfs of the given size mounted on a fresh folder, unmounted (and the folder removed)
// with the object. Mounting needs the right to (root in CI). Without it the folder is a
// plain one: it can still be made read-only by its permission bits, which bind every user
// but root, and it cannot be filled; the tests skip what the folder cannot do.
class SmallDisk {
public:
    explicit SmallDisk(std::size_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool canFill() const { return mounted_; }
    bool canMakeReadOnly() const { return mounted_ || !runsAsRoot_; }
    const std::string& whyNot() const { return whyNot_; }
    // The platform's reason for a refused write once the disk is read-only.
    const char* readOnlyReason() const {
        return mounted_ ? "Read-only file system" : "Permission denied";
    }
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

    // Remounts the disk read-only (or takes the write permission away); false when that
    // fails.
    bool makeReadOnly();
    // Fills the free space with a file "filler" until a write fails (ENOSPC).
    void fill();

private:
    fs::path path_;
    bool mounted_ = false;
    bool runsAsRoot_ = false;
    std::string whyNot_;
};

// The lines of a cluster file with the two time lines reduced to their captions.
std::vector<std::string> maskedClusterFile(const fs::path& path);

}  // namespace wctest
