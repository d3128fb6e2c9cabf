#include "common/files.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

#include "common/run_error.h"

namespace wc {

namespace {

// The reason the platform gave for the last failed call, for the message; empty when it
// gave none.
std::string reason(int error) {
    if (error == 0) return {};
    return std::string(" (") + std::strerror(error) + ")";
}

// Writes the file's data to the device: without it a crash or power loss soon after the
// rename can leave the new name with no data on some file systems, and some devices
// (network file systems, quotas) report a full disk only here.
int syncFile(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

// Only makes temporary names unique between the threads of a batch run; no result
// depends on it.
std::atomic<unsigned> temporaryCounter{0};

}  // namespace

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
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

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

LineReader::LineReader(const fs::path& path) : path_(path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        throw RunError(ErrorKind::FileNotFound, "no such file in the working folder",
                       path.filename().string());
    }
    in_.open(path, std::ios::binary);
    if (!in_) throw RunError(ErrorKind::FileAccess, "cannot open file", path.filename().string());
}

bool LineReader::next(std::string& line) {
    if (!std::getline(in_, line)) {
        if (in_.bad()) throw RunError(ErrorKind::FileAccess, "read error", displayName());
        return false;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ++lineNumber_;
    return true;
}

AtomicFileWriter::AtomicFileWriter(const fs::path& target) : target_(target) {
    std::string leaf = target.filename().string();
    temporary_ = target.parent_path() /
                 ("." + leaf + ".tmp" + std::to_string(::getpid()) + "-" +
                  std::to_string(temporaryCounter.fetch_add(1)));
    errno = 0;
    out_.open(temporary_, std::ios::binary | std::ios::trunc);
    if (!out_) {
        throw RunError(ErrorKind::FileAccess, "cannot create file" + reason(errno),
                       target.filename().string());
    }
}

AtomicFileWriter::~AtomicFileWriter() {
    if (!committed_) {
        out_.close();
        std::error_code ec;
        fs::remove(temporary_, ec);
    }
}

void AtomicFileWriter::failIfBad() {
    if (!out_) {
        const int error = errno;
        out_.close();
        std::error_code ec;
        fs::remove(temporary_, ec);
        committed_ = true;  // nothing left to clean up
        throw RunError(ErrorKind::FileAccess, "write error" + reason(error),
                       target_.filename().string());
    }
}

void AtomicFileWriter::writeLine(const std::string& text) {
    errno = 0;
    out_ << text << "\r\n";
    failIfBad();
}

void AtomicFileWriter::write(const std::string& text) {
    errno = 0;
    out_ << text;
    failIfBad();
}

void AtomicFileWriter::commit() {
    errno = 0;
    out_.flush();
    failIfBad();
    out_.close();
    failIfBad();
    std::error_code ec;
    if (int error = syncFile(temporary_)) {
        fs::remove(temporary_, ec);
        committed_ = true;
        throw RunError(ErrorKind::FileAccess, "write error" + reason(error),
                       target_.filename().string());
    }
    fs::rename(temporary_, target_, ec);
    if (ec) {
        fs::remove(temporary_, ec);
        committed_ = true;
        throw RunError(ErrorKind::FileAccess, "cannot replace file (" + ec.message() + ")",
                       target_.filename().string());
    }
    committed_ = true;
}

void copyFile(const fs::path& from, const fs::path& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in) {
        throw RunError(ErrorKind::FileNotFound, "no such file in the working folder",
                       from.filename().string());
    }
    AtomicFileWriter writer(to);
    std::string buffer(1 << 16, '\0');
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        std::streamsize got = in.gcount();
        if (got > 0) writer.write(buffer.substr(0, static_cast<std::size_t>(got)));
    }
    if (in.bad()) throw RunError(ErrorKind::FileAccess, "read error", from.filename().string());
    writer.commit();
}

void removeFile(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) throw RunError(ErrorKind::FileAccess, "cannot delete file", path.filename().string());
}

}  // namespace wc
