// The report of `wcluster status`: counts, the first failed and missing wirecenters,
// colliding list lines and temporary files, each wirecenter counted once.
#include "app/study_status.h"

#include <cctype>
#include <unordered_set>

#include "common/printable_text.h"

namespace wc {

namespace {

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The entries that stand for a wirecenter: the first line of each code, and every line
// whose code no run can use (each its own problem).
std::vector<const StudyEntry*> wirecenters(const StudyFiles& study) {
    std::vector<const StudyEntry*> result;
    std::unordered_set<std::string> seen;
    for (const StudyEntry& entry : study.entries) {
        if (entry.unusableCode || seen.insert(lowerCase(entry.code)).second)
            result.push_back(&entry);
    }
    return result;
}

// Codes and messages come from the list and the logs: shown with their control
// characters escaped, so that a stray one cannot rewrite the terminal.
std::string shown(const std::string& text) { return printableText(text); }

std::string listName(const StudyFiles& study) { return study.list.filename().string(); }

// How a missing wirecenter is named: its code, or its list line when it has no usable code.
std::string missingName(const StudyFiles& study, const StudyEntry& entry) {
    if (!entry.unusableCode) return shown(entry.code);
    std::string what = entry.listLine.empty() ? "empty line" : "no usable code";
    return listName(study) + ":" + std::to_string(entry.lineNumber) + " (" + what + ")";
}

}  // namespace

StudyCounts countStudy(const StudyFiles& study) {
    StudyCounts counts;
    for (const StudyEntry* entry : wirecenters(study)) {
        ++counts.wirecenters;
        switch (entry->state) {
            case WirecenterState::done: ++counts.done; break;
            case WirecenterState::failed: ++counts.failed; break;
            case WirecenterState::missing: ++counts.missing; break;
        }
    }
    return counts;
}

std::vector<std::string> studyStatusReport(const StudyFiles& study, std::size_t named) {
    std::vector<std::string> lines;
    const StudyCounts counts = countStudy(study);
    const std::vector<const StudyEntry*> all = wirecenters(study);
    std::string head = std::to_string(counts.wirecenters) + " wirecenters in " + listName(study);
    if (static_cast<std::size_t>(counts.wirecenters) != study.entries.size())
        head += " (" + std::to_string(study.entries.size()) + " lines)";
    head += ": " + std::to_string(counts.done) + " done, " + std::to_string(counts.failed) +
            " failed, " + std::to_string(counts.missing) + " missing";
    lines.push_back(head);

    if (counts.failed) {
        lines.push_back("failed (the last line of CODE.log):");
        std::size_t listed = 0;
        for (const StudyEntry* entry : all) {
            if (entry->state != WirecenterState::failed) continue;
            if (listed++ == named) break;
            // The log's error names its wirecenter, which the row already does: at its
            // start, or after the list line's place ("infiles.lst:3: ").
            std::string error = entry->error;
            const std::string own = "wirecenter " + entry->code + ": ";
            const std::size_t at = error.find(own);
            const bool afterPlace = at != std::string::npos && at >= 2 &&
                                    error.compare(at - 2, 2, ": ") == 0 &&
                                    error.find(' ') == at - 1;
            if (at == 0 || afterPlace) error.erase(at, own.size());
            lines.push_back("  " + shown(entry->code) + ": " + shown(error));
        }
        if (static_cast<std::size_t>(counts.failed) > named)
            lines.push_back("  and " + std::to_string(counts.failed - named) + " more");
    }

    if (counts.missing) {
        lines.push_back("missing (no cluster file, no recorded error):");
        std::size_t listed = 0;
        std::string row;
        for (const StudyEntry* entry : all) {
            if (entry->state != WirecenterState::missing) continue;
            if (listed++ == named) break;
            std::string name = missingName(study, *entry);
            // Codes share rows; a line with something to say about it has its own.
            const bool remark = entry->unusableCode || entry->incompleteClusterFile;
            if (entry->incompleteClusterFile) name += " (incomplete cluster file)";
            if (!row.empty() && (remark || row.size() + 1 + name.size() > 78)) {
                lines.push_back(row);
                row.clear();
            }
            row += (row.empty() ? "  " : " ") + name;
            if (remark) {
                lines.push_back(row);
                row.clear();
            }
        }
        if (!row.empty()) lines.push_back(row);
        if (static_cast<std::size_t>(counts.missing) > named)
            lines.push_back("  and " + std::to_string(counts.missing - named) + " more");
    }

    if (!study.collisions.empty()) {
        lines.push_back("list lines that write the same files (their codes are equal ignoring case):");
        for (const CodeCollision& collision : study.collisions) {
            std::string row = "  " + shown(collision.code) + ": " + listName(study) + " lines";
            for (std::size_t i = 0; i < collision.lineNumbers.size(); ++i)
                row += (i ? ", " : " ") + std::to_string(collision.lineNumbers[i]);
            lines.push_back(row);
        }
    }

    // A temporary is stale when its process, on this machine, is gone; one of another
    // machine, or of a run still under way, is listed apart and must be left alone.
    for (const bool stale : {true, false}) {
        bool any = false;
        for (const FoundTemporary& file : study.temporaries) {
            if (file.stale != stale) continue;
            if (!any) {
                lines.push_back(stale ? "stale temporary files (their runs were killed; they can be deleted):"
                                      : "temporary files of runs under way or of other machines:");
                any = true;
            }
            std::string row = "  " + shown(file.path.filename().string()) + " " +
                              std::to_string(file.size) + " bytes";
            if (!stale && !file.ofThisHost) row += " (" + shown(file.name.host) + ")";
            lines.push_back(row);
        }
    }
    return lines;
}

}  // namespace wc
