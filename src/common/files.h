// Files of the working folder. Names the system forms ("CODE.in", "CODE.clu") find the
// existing file whose name is equal ignoring letter case; a new file is created under the
// formed name. Output is written to a temporary name in the same folder and renamed over
// the real name only when complete, so a failure never leaves a half-written file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace wc {

namespace fs = std::filesystem;

// Whether two names are equal ignoring letter case (ASCII).
bool equalIgnoringCase(const std::string& a, const std::string& b);

// The existing file in `folder` named `name` ignoring case (the name may carry folders in
// front, resolved from `folder`); folder / name when there is none.
fs::path resolveName(const fs::path& folder, const std::string& name);

// The names of one working folder, listed once and then kept in memory by their
// case-folded form, so that a name is found ignoring case without reading the whole listing
// for every lookup (a national study keeps tens of thousands of files in one folder). It
// finds the file resolveName finds:
//  - the exact name is looked at on disk first, every time, so a file another process
//    has created since the listing under the name the system forms is still found;
//  - otherwise the first name of the listing equal ignoring case, checked to be still
//    there (a name deleted since is dropped and the next one tried);
//  - otherwise folder / name, where a new file is created.
// A name that carries folders is resolved by resolveName, from a fresh listing of its own
// folder. The run tells the index of the files it creates and deletes (added, removed).
// One index may be shared by the jobs of a batch run: every call takes its lock.
class FolderIndex {
public:
    explicit FolderIndex(fs::path folder);
    FolderIndex(const FolderIndex&) = delete;
    FolderIndex& operator=(const FolderIndex&) = delete;

    const fs::path& folder() const { return folder_; }
    // The existing file named `name` ignoring case; nullopt when there is none.
    std::optional<fs::path> find(const std::string& name) const;
    // The same, or folder / name when there is none (where a new file is created).
    fs::path resolve(const std::string& name) const;
    // A file of the folder the run has just created or replaced, or deleted.
    void added(const fs::path& path);
    void removed(const fs::path& path);
    // Every name of the folder, in the order it listed them (then those added since).
    std::vector<std::string> names() const;
    // How often the folder has been listed (once, at the first lookup that needs it).
    int listings() const;

private:
    void listOnce() const;  // with the lock held
    bool holds(const fs::path& path) const;

    fs::path folder_;
    // A lookup lists the folder the first time and drops names found gone: the listing is
    // a cache, so lookups are const.
    mutable std::mutex mutex_;
    mutable bool listed_ = false;
    mutable int listings_ = 0;
    // Case-folded name -> the names of the folder that fold to it, in listing order.
    mutable std::unordered_map<std::string, std::vector<std::string>> names_;
    mutable std::vector<std::string> order_;
};

// Whether two names lead to the same existing file.
bool sameFile(const fs::path& a, const fs::path& b);

// Opens an input for reading and checks that it is a regular file (a link to one is
// followed). A FIFO would block the run forever and a device (/dev/zero, /dev/urandom)
// never ends, so anything else is a run error naming the file and what it is. The open
// itself does not block (O_NONBLOCK): opening a FIFO without a writer would. Returns the
// descriptor, which the caller closes, and the file's size at the open in `size` when it is
// given.
int openRegularFile(const fs::path& path, std::uintmax_t* size = nullptr);

// Reads a text file line by line. CRLF, LF and a CR alone all end a line: files saved on
// any of the three conventions read the same, and a file with CR-only line ends is never
// read as one line.
class LineReader {
public:
    // A line longer than this is a run error naming the file and line, found without
    // holding more than this much of it. The longest real line, a location record of
    // twelve numbers and texts, is well under 300 characters (an old block line under
    // 180); 64 KiB is far above any of them, yet bounds the memory a file without line
    // ends (a binary file, a file of commas) can take.
    static constexpr std::size_t kMaxLineLength = 64 * 1024;

    // Opens the file (openRegularFile); a missing or unreadable file is a run error naming
    // it.
    explicit LineReader(const fs::path& path);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;
    // A reader handed on goes on where it was (the run reads the lines after the format
    // check through the same open file); the one it came from is left closed.
    LineReader(LineReader&& other) noexcept;
    LineReader& operator=(LineReader&&) = delete;
    // The next line without its line end; false at the end of the file.
    bool next(std::string& line);
    // The same without a copy: the view points into the reader's buffer and stays valid
    // until the next call.
    bool next(std::string_view& line);
    // For a reader that finds its line ends itself (the location records, read in one pass
    // over their bytes): the bytes buffered ahead of the next line, followed by a NUL and
    // kReadAhead readable bytes more, so that a scan for a character stops at the end
    // without counting. Empty when the next line must come through next(): the buffer is
    // used up, or a LF after the last line's CR is pending.
    static constexpr std::size_t kReadAhead = 16;
    std::string_view buffered() const {
        if (skipLineFeed_) return {};
        return std::string_view(buffer_.get() + begin_, end_ - begin_);
    }
    // Takes the next line as next() would, found by the caller in buffered(): its `length`
    // characters are followed there by a CR or LF, its line end.
    void takeLine(std::size_t length) {
        begin_ += length;
        const char lineEnd = buffer_[begin_++];
        // The LF of a CRLF is taken now when the buffer holds it, else at the next call.
        if (lineEnd == '\r') {
            if (begin_ == end_) {
                skipLineFeed_ = true;
            } else if (buffer_[begin_] == '\n') {
                ++begin_;
            }
        }
        ++lineNumber_;
    }
    // Takes `count` lines found by the caller in buffered() as takeLine would one by one:
    // their `bytes` with their line ends; `lineFeedPending` when the last ended with a CR
    // that ends the buffer.
    void takeLines(std::size_t bytes, long count, bool lineFeedPending) {
        begin_ += bytes;
        lineNumber_ += count;
        skipLineFeed_ = lineFeedPending;
    }
    // Number of the line last returned, from 1.
    long lineNumber() const { return lineNumber_; }
    const fs::path& path() const { return path_; }
    std::string displayName() const { return path_.filename().string(); }
    // The file's size when it was opened: a guess at what it holds, for room made ahead.
    std::uintmax_t sizeAtOpen() const { return sizeAtOpen_; }

private:
    // What one read takes in; the buffer holds kReadAhead bytes more.
    static constexpr std::size_t kBufferSize = 1 << 16;
    bool fill();
    fs::path path_;
    int fd_ = -1;
    std::uintmax_t sizeAtOpen_ = 0;
    std::unique_ptr<char[]> buffer_;
    std::size_t begin_ = 0, end_ = 0;
    std::string carried_;  // a line that runs past the end of the buffer, put together
    bool atEnd_ = false;
    bool skipLineFeed_ = false;  // the last line ended with a CR: a LF right after is its end
    long lineNumber_ = 0;
};

// Temporary files. Every file the system writes goes first to a temporary name in the
// same folder:  "." + target + ".tmp-" + host + "-" + pid + "-" + serial. The host name and
// process id tell whose temporary it is when several machines share the folder, so that
// a stale one (its process gone) can be told from one still being written. This is the
// one place that forms and reads these names.
struct TemporaryName {
    std::string target;  // the file it becomes
    std::string host;
    long pid = 0;
    unsigned long serial = 0;
};

// This machine's name as temporary names carry it (characters other than letters,
// digits, '.', '-' and '_' become '_').
const std::string& hostNameForFiles();

// The temporary name for `target` (a file name without folders) in this process.
std::string temporaryNameFor(const std::string& target);

// The parts of a temporary name; nullopt when the file name is not one.
std::optional<TemporaryName> parseTemporaryName(std::string_view fileName);

struct FoundTemporary {
    fs::path path;
    TemporaryName name;
    std::uintmax_t size = 0;
    bool ofThisHost = false;
    // Of this host and its process no longer runs: no one will commit or remove it.
    bool stale = false;
};

// The temporary files in `folder`, in name order.
std::vector<FoundTemporary> findTemporaries(const fs::path& folder);

// Removes the stale temporaries of this host in `folder`; returns what it removed.
std::vector<FoundTemporary> removeStaleTemporaries(const fs::path& folder);

// Ends all file writing of this process, for a signal: every temporary file of this
// process is removed, and from then on no file is created or committed (a writer that
// tries gets a run error), so no half result appears under a real name. Returns the
// number of temporaries removed. Never undone: the process is about to end.
std::size_t stopFileWrites();

// The same for a signal's handler on the one thread that writes files, run outside every
// EndingSection (common/ending_sections.h), which all changes to the temporaries are in:
// removes this process's temporaries without taking a lock or freeing memory, so it may
// interrupt anything else. The process must end right after it.
std::size_t removeTemporariesAtOnce();

// A file written under a temporary name and renamed over its real name by commit().
// Destroyed without commit, it removes the temporary file and leaves the real one alone.
// What a committed file must survive. A result is synced to the device before its rename;
// a scratch file that the run reads back and deletes itself (the working list) is not: a
// crash loses nothing a sync would have kept, and every later read comes from memory.
enum class Keeping { Durable, Scratch };

class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const fs::path& target, Keeping keeping = Keeping::Durable);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Writes the text and CRLF.
    void writeLine(const std::string& text);
    // Writes raw text.
    void write(const std::string& text);
    void write(const char* data, std::size_t size);
    // Writes what is held, syncs (a durable file), closes and renames; a run error when
    // any write failed.
    void commit();

    const fs::path& target() const { return target_; }
    const fs::path& temporary() const { return temporary_; }

private:
    // Small writes are gathered up to this much before they go to the file; a write that
    // finds nothing held and is at least kDirectWrite long goes to the file at once (a
    // cluster file is formed whole and written in one piece, without a copy).
    static constexpr std::size_t kBufferSize = 1 << 15;
    static constexpr std::size_t kDirectWrite = 1 << 12;
    void writeOut(const char* data, std::size_t size);
    void writeHeld();
    [[noreturn]] void fail(int error, const char* what);
    void closeFile();
    void discardTemporary();
    fs::path target_;
    fs::path temporary_;
    int fd_ = -1;
    std::unique_ptr<char[]> buffer_;  // made at the first small write
    std::size_t held_ = 0;
    Keeping keeping_;
    bool committed_ = false;
};

// Copies `from` over `to` (through a temporary name).
void copyFile(const fs::path& from, const fs::path& to, Keeping keeping = Keeping::Durable);

// Deletes a file; a missing file is no error.
void removeFile(const fs::path& path);

}  // namespace wc
