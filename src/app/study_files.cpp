// The study folder read once: list lines and codes, cluster files and logs looked up in one
// listing of the folder ignoring case, colliding codes, the temporaries of killed runs.
#include "app/study_files.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

#include "app/run_driver.h"
#include "common/files.h"
#include "common/run_error.h"

namespace wc {

namespace fs = std::filesystem;

namespace {

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The last `limit` bytes of a file at most; empty when it cannot be read.
std::string fileTail(const fs::path& path, std::streamoff limit) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    const std::streamoff size = in.tellg();
    if (size <= 0) return {};
    const std::streamoff start = std::max<std::streamoff>(0, size - limit);
    in.seekg(start);
    std::string tail(static_cast<std::size_t>(size - start), '\0');
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    tail.resize(static_cast<std::size_t>(in.gcount()));
    return tail;
}

}  // namespace

std::optional<std::string> logEndsInError(const fs::path& log) {
    // A run error's message names a file and a quoted text cut short, so the last line
    // is short; the tail is read generously all the same.
    std::string tail = fileTail(log, 65536);
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) tail.pop_back();
    const std::size_t start = tail.rfind('\n');
    std::string last = start == std::string::npos ? tail : tail.substr(start + 1);
    static const std::string prefix = "Error: ";
    if (last.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    return last.substr(prefix.size());
}

bool clusterFileComplete(const fs::path& file) {
    const std::string tail = fileTail(file, 1);
    return !tail.empty() && tail.back() == '\n';
}

StudyEntry studyEntryOf(const FolderIndex& index, const std::string& listLine, long lineNumber) {
    StudyEntry entry;
    entry.lineNumber = lineNumber;
    entry.listLine = listLine;
    entry.code = codeFromListLine(listLine);
    const std::string& code = entry.code;
    // The run refuses such a code before it writes anything (checkCode); an empty one
    // names no file.
    if (code.empty() || code.find('/') != std::string::npos ||
        code.find('\0') != std::string::npos) {
        entry.unusableCode = true;
        return entry;
    }
    if (auto clu = index.find(code + ".clu")) {
        if (clusterFileComplete(*clu)) {
            entry.state = WirecenterState::done;
            entry.clusterFile = *clu;
            return entry;
        }
        entry.incompleteClusterFile = true;
    }
    if (auto log = index.find(code + ".log")) {
        if (auto error = logEndsInError(*log)) {
            entry.state = WirecenterState::failed;
            entry.error = *error;
        }
    }
    return entry;
}

StudyFiles readStudyFiles(const fs::path& folder) {
    StudyFiles study;
    FolderIndex index(folder);
    study.list = index.find("infiles.lst").value_or(folder / "infiles.lst");

    LineReader reader(study.list);
    std::string line;
    while (reader.next(line)) study.entries.push_back(studyEntryOf(index, line, reader.lineNumber()));

    // Collisions: the same code ignoring case on more than one line.
    std::vector<std::pair<std::string, std::size_t>> byCode;
    byCode.reserve(study.entries.size());
    for (std::size_t i = 0; i < study.entries.size(); ++i)
        if (!study.entries[i].code.empty()) byCode.emplace_back(lowerCase(study.entries[i].code), i);
    std::stable_sort(byCode.begin(), byCode.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t k = 0; k < byCode.size();) {
        std::size_t end = k + 1;
        while (end < byCode.size() && byCode[end].first == byCode[k].first) ++end;
        if (end - k > 1) {
            CodeCollision collision;
            collision.code = study.entries[byCode[k].second].code;
            for (std::size_t j = k; j < end; ++j)
                collision.lineNumbers.push_back(study.entries[byCode[j].second].lineNumber);
            study.collisions.push_back(std::move(collision));
        }
        k = end;
    }
    std::sort(study.collisions.begin(), study.collisions.end(),
              [](const CodeCollision& a, const CodeCollision& b) {
                  return a.lineNumbers.front() < b.lineNumbers.front();
              });

    study.temporaries = findTemporaries(folder);
    return study;
}

}  // namespace wc
