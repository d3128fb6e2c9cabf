// Files of the working folder: case-insensitive names, the line reader that takes CRLF
// and LF, the atomic writer (temporary name, then rename), copying and deleting.
#include "common/files.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "common/ending_sections.h"
#include "common/run_error.h"

namespace wc {

namespace {

// The reason the platform gave for the last failed call, for the message; empty when it
// gave none.
std::string reason(int error) {
    if (error == 0) return {};
    return std::string(" (") + std::strerror(error) + ")";
}

// Only makes temporary names unique between the threads of a batch run; no result
// depends on it.
std::atomic<unsigned long> temporaryCounter{0};

constexpr std::string_view kTemporaryMark = ".tmp-";

// The temporaries this process has open, so that a signal can remove them. Creating,
// committing and removing a temporary hold the lock, so once stopFileWrites has run no
// file appears or is renamed any more.
struct LiveTemporaries {
    std::mutex mutex;
    std::set<fs::path> paths;
    bool stopped = false;
};

LiveTemporaries& liveTemporaries() {
    static LiveTemporaries live;
    return live;
}

RunError stoppedError(const fs::path& target) {
    return RunError(ErrorKind::Interrupted, "the run is ending on a signal; file not written",
                    target.filename().string());
}

bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What a file that is not a regular one is, for the message.
const char* whatItIs(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

}  // namespace

int openRegularFile(const fs::path& path, std::uintmax_t* size) {
    const std::string name = path.filename().string();
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) {
            throw RunError(ErrorKind::FileNotFound, "no such file in the working folder", name);
        }
        throw RunError(ErrorKind::FileAccess,
                       std::string("cannot be read: ") + std::strerror(error), name);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        throw RunError(ErrorKind::FileAccess, "cannot open file" + reason(error), name);
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        throw RunError(ErrorKind::FileAccess,
                       std::string("the file is ") + whatItIs(status.st_mode) +
                           "; only regular files are read",
                       name);
    }
    if (size) *size = static_cast<std::uintmax_t>(status.st_size);
    return fd;
}

const std::string& hostNameForFiles() {
    static const std::string host = [] {
        char buffer[256] = {};
        std::string name = ::gethostname(buffer, sizeof buffer - 1) == 0 ? buffer : "";
        if (name.empty()) name = "localhost";
        if (name.size() > 64) name.resize(64);
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
                c = '_';
        }
        return name;
    }();
    return host;
}

namespace {

// This process's id, asked of the system once: a child made by fork asks again (the handler
// forgets the id in the child), so a temporary never carries its parent's id.
std::atomic<long> knownProcessId{0};

void forgetProcessId() { knownProcessId.store(0, std::memory_order_relaxed); }

long processId() {
    static const bool forgottenInChildren = [] {
        return ::pthread_atfork(nullptr, nullptr, forgetProcessId) == 0;
    }();
    long id = knownProcessId.load(std::memory_order_relaxed);
    if (id == 0 || !forgottenInChildren) {
        id = static_cast<long>(::getpid());
        knownProcessId.store(id, std::memory_order_relaxed);
    }
    return id;
}

}  // namespace

std::string temporaryNameFor(const std::string& target) {
    return "." + target + std::string(kTemporaryMark) + hostNameForFiles() + "-" +
           std::to_string(processId()) + "-" + std::to_string(temporaryCounter.fetch_add(1));
}

std::optional<TemporaryName> parseTemporaryName(std::string_view fileName) {
    if (fileName.size() < 2 || fileName[0] != '.') return std::nullopt;
    // From the right: the serial and the process id are digits; the host may hold '-'.
    const std::size_t serialDash = fileName.rfind('-');
    if (serialDash == std::string_view::npos) return std::nullopt;
    const std::size_t pidDash = fileName.rfind('-', serialDash - 1);
    if (pidDash == std::string_view::npos || pidDash == 0) return std::nullopt;
    const std::string_view serial = fileName.substr(serialDash + 1);
    const std::string_view pid = fileName.substr(pidDash + 1, serialDash - pidDash - 1);
    if (!allDigits(serial) || !allDigits(pid) || serial.size() > 18 || pid.size() > 18)
        return std::nullopt;
    const std::string_view front = fileName.substr(0, pidDash);
    const std::size_t mark = front.rfind(kTemporaryMark);
    if (mark == std::string_view::npos || mark < 2) return std::nullopt;
    TemporaryName name;
    name.target = std::string(front.substr(1, mark - 1));
    name.host = std::string(front.substr(mark + kTemporaryMark.size()));
    if (name.host.empty()) return std::nullopt;
    name.pid = std::stol(std::string(pid));
    name.serial = std::stoul(std::string(serial));
    return name;
}

std::vector<FoundTemporary> findTemporaries(const fs::path& folder) {
    std::vector<FoundTemporary> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::optional<TemporaryName> name = parseTemporaryName(it->path().filename().string());
        if (!name) continue;
        FoundTemporary t;
        t.path = it->path();
        t.name = *name;
        std::error_code sizeError;
        t.size = it->is_regular_file(sizeError) ? it->file_size(sizeError) : 0;
        if (sizeError) t.size = 0;
        t.ofThisHost = name->host == hostNameForFiles();
        // A process that no longer exists cannot come back to its file. A process id that
        // a new process has taken since looks alive: such a file is kept, to be safe.
        t.stale = t.ofThisHost && name->pid > 0 && ::kill(static_cast<pid_t>(name->pid), 0) != 0 &&
                  errno == ESRCH;
        found.push_back(std::move(t));
    }
    std::sort(found.begin(), found.end(),
              [](const FoundTemporary& a, const FoundTemporary& b) { return a.path < b.path; });
    return found;
}

std::vector<FoundTemporary> removeStaleTemporaries(const fs::path& folder) {
    std::vector<FoundTemporary> removed;
    for (FoundTemporary& t : findTemporaries(folder)) {
        if (!t.stale) continue;
        std::error_code ec;
        if (fs::remove(t.path, ec) && !ec) removed.push_back(std::move(t));
    }
    return removed;
}

std::size_t stopFileWrites() {
    LiveTemporaries& live = liveTemporaries();
    const EndingSection section;
    std::lock_guard<std::mutex> lock(live.mutex);
    live.stopped = true;
    std::size_t removed = 0;
    for (const fs::path& path : live.paths) {
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    live.paths.clear();
    return removed;
}

std::size_t removeTemporariesAtOnce() {
    // Outside every section the set is whole and no one holds its lock (the handler runs
    // on the thread that would); nothing is freed, the process ends next.
    std::size_t removed = 0;
    for (const fs::path& path : liveTemporaries().paths) {
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    return removed;
}

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // ASCII only, whatever the locale a front end has set.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

fs::path resolveName(const fs::path& folder, const std::string& name) {
    fs::path relative(name);
    fs::path candidate = folder / relative;
    std::error_code ec;
    if (fs::exists(candidate, ec)) return candidate;
    fs::path directory = candidate.parent_path();
    std::string leaf = candidate.filename().string();
    if (leaf.empty()) return candidate;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (equalIgnoringCase(entry, leaf)) return it->path();
    }
    return candidate;
}

namespace {

// The ASCII case folding of equalIgnoringCase.
std::string folded(std::string_view name) {
    std::string key(name);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

// A name of the folder itself, without folders in front.
bool isPlainName(const fs::path& relative) {
    return !relative.has_parent_path() && !relative.is_absolute() && relative.has_filename() &&
           relative != "." && relative != "..";
}

}  // namespace

FolderIndex::FolderIndex(fs::path folder) : folder_(std::move(folder)) {}

int FolderIndex::listings() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return listings_;
}

void FolderIndex::listOnce() const {
    if (listed_) return;
    listed_ = true;
    ++listings_;
    // A folder that cannot be listed leaves the index empty: every lookup then finds the
    // exact name or none, as resolveName does. The names come in the order a directory
    // iterator gives them, without "." and ".."; read straight from the stream, which
    // asks the system for nothing more than the entries.
    DIR* const stream = ::opendir(folder_.c_str());
    if (!stream) return;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view leaf(entry->d_name);
        if (leaf == "." || leaf == "..") continue;
        std::string name(leaf);
        names_[folded(name)].push_back(name);
        order_.push_back(std::move(name));
    }
    ::closedir(stream);
}

std::vector<std::string> FolderIndex::names() const {
    std::lock_guard<std::mutex> lock(mutex_);
    listOnce();
    return order_;
}

bool FolderIndex::holds(const fs::path& path) const {
    return path.has_filename() && folder_ / path.filename() == path;
}

std::optional<fs::path> FolderIndex::find(const std::string& name) const {
    const fs::path relative(name);
    const fs::path candidate = folder_ / relative;
    std::error_code ec;
    if (fs::exists(candidate, ec)) return candidate;
    if (!isPlainName(relative)) {
        fs::path found = resolveName(folder_, name);
        if (found != candidate) return found;
        return std::nullopt;
    }

    std::lock_guard<std::mutex> lock(mutex_);
    listOnce();
    const auto found = names_.find(folded(name));
    if (found == names_.end()) return std::nullopt;
    std::vector<std::string>& names = found->second;
    while (!names.empty()) {
        fs::path path = folder_ / names.front();
        // Still there (a link counts, whether or not it leads anywhere, as in a listing).
        if (fs::symlink_status(path, ec).type() != fs::file_type::not_found) return path;
        order_.erase(std::remove(order_.begin(), order_.end(), names.front()), order_.end());
        names.erase(names.begin());
    }
    return std::nullopt;
}

fs::path FolderIndex::resolve(const std::string& name) const {
    const fs::path relative(name);
    if (isPlainName(relative)) {
        // Once the folder is listed, a name the listing holds in no other letter case
        // resolves to itself whether or not it is on disk: the exact name is the answer
        // when it exists, and the formed name, the same path, when nothing is found. Only a
        // name of another case could change that, so only then is the disk asked. (Before
        // the listing the exact name is looked at first, as find does: the folder is
        // listed at the first lookup that misses, not earlier.)
        std::lock_guard<std::mutex> lock(mutex_);
        if (listed_) {
            const auto found = names_.find(folded(name));
            if (found == names_.end() ||
                std::all_of(found->second.begin(), found->second.end(),
                            [&](const std::string& listed) { return listed == name; })) {
                return folder_ / relative;
            }
        }
    }
    std::optional<fs::path> found = find(name);
    return found ? std::move(*found) : folder_ / relative;
}

void FolderIndex::added(const fs::path& path) {
    if (!holds(path)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!listed_) return;  // the listing will show it
    std::string name = path.filename().string();
    std::vector<std::string>& names = names_[folded(name)];
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(name);
        order_.push_back(std::move(name));
    }
}

void FolderIndex::removed(const fs::path& path) {
    if (!holds(path)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string name = path.filename().string();
    const auto found = names_.find(folded(name));
    if (found == names_.end()) return;
    std::vector<std::string>& names = found->second;
    names.erase(std::remove(names.begin(), names.end(), name), names.end());
    order_.erase(std::remove(order_.begin(), order_.end(), name), order_.end());
}

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

LineReader::LineReader(const fs::path& path) : path_(path) {
    fd_ = openRegularFile(path, &sizeAtOpen_);
    // Left uninitialised: every byte that is read is filled by read() or by the end mark
    // first, and zeroing 64 KiB costs more than reading a small file.
    buffer_.reset(new char[kBufferSize + kReadAhead + 1]);
}

LineReader::LineReader(LineReader&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      sizeAtOpen_(other.sizeAtOpen_),
      buffer_(std::move(other.buffer_)),
      begin_(std::exchange(other.begin_, 0)),
      end_(std::exchange(other.end_, 0)),
      carried_(std::move(other.carried_)),
      atEnd_(std::exchange(other.atEnd_, true)),
      skipLineFeed_(std::exchange(other.skipLineFeed_, false)),
      lineNumber_(other.lineNumber_) {}

LineReader::~LineReader() {
    if (fd_ >= 0) ::close(fd_);
}

bool LineReader::fill() {
    if (atEnd_) return false;
    begin_ = 0;
    end_ = 0;
    while (true) {
        const ssize_t got = ::read(fd_, buffer_.get(), kBufferSize);
        if (got > 0) {
            end_ = static_cast<std::size_t>(got);
            // The end mark that buffered() promises.
            std::fill_n(buffer_.get() + end_, kReadAhead + 1, '\0');
            return true;
        }
        if (got == 0) {
            atEnd_ = true;
            return false;
        }
        if (errno == EINTR) continue;
        const int error = errno;
        throw RunError(ErrorKind::FileAccess, "read error" + reason(error), displayName(),
                       lineNumber_ + 1);
    }
}

namespace {

// The first CR or LF in [p, stop), or stop. memchr looks for each of them within a
// window of a few lines' length, so that a file with only one kind of line end is not
// searched to the end of the buffer for the other on every line.
const char* findLineEnd(const char* p, const char* stop) {
    constexpr std::size_t kWindow = 512;
    while (p < stop) {
        const std::size_t window = std::min(static_cast<std::size_t>(stop - p), kWindow);
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', window));
        const char* limit = lf ? lf : p + window;
        if (const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(limit - p))) {
            return static_cast<const char*>(cr);
        }
        if (lf) return lf;
        p += window;
    }
    return stop;
}

}  // namespace

bool LineReader::next(std::string& line) {
    std::string_view view;
    line.clear();
    if (!next(view)) return false;
    line.assign(view);
    return true;
}

bool LineReader::next(std::string_view& line) {
    carried_.clear();
    bool carrying = false;
    while (true) {
        if (begin_ == end_ && !fill()) break;
        if (skipLineFeed_) {
            skipLineFeed_ = false;
            if (buffer_[begin_] == '\n') {
                ++begin_;
                continue;
            }
        }
        const char* start = buffer_.get() + begin_;
        const char* stop = buffer_.get() + end_;
        const char* lineEnd = findLineEnd(start, stop);
        const std::size_t length = static_cast<std::size_t>(lineEnd - start);
        if (carried_.size() + length > kMaxLineLength) {
            throw RunError(ErrorKind::BadRecord,
                           "the line is longer than " + std::to_string(kMaxLineLength) +
                               " characters; no line of a location file or a list comes near",
                           displayName(), lineNumber_ + 1);
        }
        begin_ += length;
        if (lineEnd != stop) {
            ++begin_;
            if (*lineEnd == '\r') {
                // The LF of a CRLF is taken now when the buffer holds it, else at the next
                // call.
                if (begin_ == end_) {
                    skipLineFeed_ = true;
                } else if (buffer_[begin_] == '\n') {
                    ++begin_;
                }
            }
            ++lineNumber_;
            if (carrying) {
                carried_.append(start, length);
                line = carried_;
            } else {
                line = std::string_view(start, length);
            }
            return true;
        }
        // The buffer ends inside the line: keep what it holds, the next fill overwrites it.
        carried_.append(start, length);
        carrying = true;
    }
    // The last line without a line end.
    if (!carried_.empty()) {
        ++lineNumber_;
        line = carried_;
        return true;
    }
    return false;
}

AtomicFileWriter::AtomicFileWriter(const fs::path& target, Keeping keeping)
    : target_(target), keeping_(keeping) {
    temporary_ = target.parent_path() / temporaryNameFor(target.filename().string());
    LiveTemporaries& live = liveTemporaries();
    const EndingSection section;
    std::lock_guard<std::mutex> lock(live.mutex);
    if (live.stopped) throw stoppedError(target_);
    // Written through the descriptor itself, which is then synced and closed: no stream
    // layer, and the file is not opened a second time only to be synced.
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        const int error = errno;
        throw RunError(ErrorKind::FileAccess, "cannot create file" + reason(error),
                       target.filename().string());
    }
    try {
        live.paths.insert(temporary_);
    } catch (...) {
        ::close(fd_);
        ::unlink(temporary_.c_str());
        throw;
    }
}

AtomicFileWriter::~AtomicFileWriter() {
    if (!committed_) {
        closeFile();
        discardTemporary();
    }
}

void AtomicFileWriter::closeFile() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void AtomicFileWriter::discardTemporary() {
    LiveTemporaries& live = liveTemporaries();
    const EndingSection section;
    std::lock_guard<std::mutex> lock(live.mutex);
    // After a signal the temporary is already gone, and its name may not be reused.
    if (live.paths.erase(temporary_)) ::unlink(temporary_.c_str());
    committed_ = true;  // nothing left to clean up
}

void AtomicFileWriter::fail(int error, const char* what) {
    closeFile();
    discardTemporary();
    throw RunError(ErrorKind::FileAccess, what + reason(error), target_.filename().string());
}

void AtomicFileWriter::writeOut(const char* data, std::size_t size) {
    if (committed_) fail(EBADF, "write error");  // an earlier failure discarded the file
    while (size > 0) {
        const ssize_t done = ::write(fd_, data, size);
        if (done < 0) {
            if (errno == EINTR) continue;
            fail(errno, "write error");
        }
        // A device that takes nothing and reports no error is full all the same.
        if (done == 0) fail(ENOSPC, "write error");
        data += done;
        size -= static_cast<std::size_t>(done);
    }
}

void AtomicFileWriter::writeHeld() {
    const std::size_t held = held_;
    held_ = 0;
    writeOut(buffer_.get(), held);
}

void AtomicFileWriter::write(const char* data, std::size_t size) {
    if (held_ == 0 && size >= kDirectWrite) {
        writeOut(data, size);
        return;
    }
    if (size > kBufferSize - held_) {
        writeHeld();
        if (size >= kBufferSize) {
            writeOut(data, size);
            return;
        }
    }
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
    std::memcpy(buffer_.get() + held_, data, size);
    held_ += size;
}

void AtomicFileWriter::writeLine(const std::string& text) {
    write(text.data(), text.size());
    write("\r\n", 2);
}

void AtomicFileWriter::write(const std::string& text) { write(text.data(), text.size()); }

void AtomicFileWriter::commit() {
    if (held_ > 0) writeHeld();
    if (committed_) fail(EBADF, "write error");
    // Synced before the rename: without it a crash or power loss soon after the rename can
    // leave the new name with no data on some file systems, and some devices (network file
    // systems, quotas) report a full disk only here or at the close.
    if (keeping_ == Keeping::Durable) {
        while (::fsync(fd_) != 0) {
            if (errno != EINTR) fail(errno, "write error");
        }
    }
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0 && errno != EINTR) fail(errno, "write error");
    LiveTemporaries& live = liveTemporaries();
    const EndingSection section;
    std::unique_lock<std::mutex> lock(live.mutex);
    if (live.stopped) {
        committed_ = true;
        throw stoppedError(target_);
    }
    int error = 0;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error = errno;
        ::unlink(temporary_.c_str());
    }
    live.paths.erase(temporary_);
    committed_ = true;
    lock.unlock();
    if (error) {
        throw RunError(ErrorKind::FileAccess, "cannot replace file" + reason(error),
                       target_.filename().string());
    }
}

void copyFile(const fs::path& from, const fs::path& to, Keeping keeping) {
    const int fd = openRegularFile(from);
    try {
        AtomicFileWriter writer(to, keeping);
        std::vector<char> buffer(1 << 16);
        while (true) {
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got > 0) {
                writer.write(buffer.data(), static_cast<std::size_t>(got));
            } else if (got == 0) {
                break;
            } else if (errno != EINTR) {
                const int error = errno;
                throw RunError(ErrorKind::FileAccess, "read error" + reason(error),
                               from.filename().string());
            }
        }
        writer.commit();
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

void removeFile(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) {
        throw RunError(ErrorKind::FileAccess, "cannot delete file (" + ec.message() + ")",
                       path.filename().string());
    }
}

}  // namespace wc
