// The working folder of a fuzz target process: memory-backed where there is one (every
// input writes files), unique to the process, removed when the process ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace wcfuzz {

inline std::filesystem::path folderPath(const std::string& name) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    return base / ("wcluster-fuzz-" + name + "-" + std::to_string(::getpid()));
}

// `name` must be the same on every call of a target.
inline const std::filesystem::path& fuzzFolder(const char* name) {
    // Kept for the whole process; never destroyed, so the exit handler can still use it.
    static const std::filesystem::path* path = [name] {
        auto* p = new std::filesystem::path(folderPath(name));
        std::filesystem::create_directories(*p);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*path, ec);
        });
        return p;
    }();
    return *path;
}

}  // namespace wcfuzz
