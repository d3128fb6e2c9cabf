// Files of the working folder. Names the system forms ("CODE.in", "CODE.clu") find the
// existing file whose name is equal ignoring letter case; a new file is created under the
// formed name. Output is written to a temporary name in the same folder and renamed over
// the real name only when complete, so a failure never leaves a half-written file.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace wc {

namespace fs = std::filesystem;

// Whether two names are equal ignoring letter case (ASCII).
bool equalIgnoringCase(const std::string& a, const std::string& b);

// The existing file in `folder` named `name` ignoring case (the name may carry folders in
// front, resolved from `folder`); folder / name when there is none.
fs::path resolveName(const fs::path& folder, const std::string& name);

// Whether two names lead to the same existing file.
bool sameFile(const fs::path& a, const fs::path& b);

// Reads a text file line by line; accepts CRLF and LF line ends.
class LineReader {
public:
    // Opens the file; a missing or unreadable file is a run error naming it.
    explicit LineReader(const fs::path& path);
    // The next line without its line end; false at the end of the file.
    bool next(std::string& line);
    // Number of the line last returned, from 1.
    long lineNumber() const { return lineNumber_; }
    const fs::path& path() const { return path_; }
    std::string displayName() const { return path_.filename().string(); }

private:
    fs::path path_;
    std::ifstream in_;
    long lineNumber_ = 0;
};

// A file written under a temporary name and renamed over its real name by commit().
// Destroyed without commit, it removes the temporary file and leaves the real one alone.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const fs::path& target);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Writes the text and CRLF.
    void writeLine(const std::string& text);
    // Writes raw text.
    void write(const std::string& text);
    // Flushes, closes and renames; a run error when any write failed.
    void commit();

    const fs::path& target() const { return target_; }
    const fs::path& temporary() const { return temporary_; }

private:
    void failIfBad();
    fs::path target_;
    fs::path temporary_;
    std::ofstream out_;
    bool committed_ = false;
};

// Copies `from` over `to` (through a temporary name).
void copyFile(const fs::path& from, const fs::path& to);

// Deletes a file; a missing file is no error.
void removeFile(const fs::path& path);

}  // namespace wc
