// The study table: one CSV row per list line (or per cluster file) with its status and
// the summary values copied as the cluster file holds them.
#include "app/study_table.h"

#include <algorithm>
#include <cctype>
#include <ostream>
#include <system_error>

#include "app/run_driver.h"
#include "app/study_files.h"
#include "common/files.h"
#include "common/numbers.h"
#include "common/run_error.h"
#include "optimize/reassignment.h"

namespace wc {

namespace fs = std::filesystem;

namespace {

// Turns an entry into a row by trying the sources in order: an error the caller already knows, an
// unusable code, the state found by studyEntryOf, and last the cluster file itself. Only the last
// step opens that file, and only for a done entry.
StudyRow rowOf(const StudyEntry& entry, const std::map<std::string, std::string>& knownErrors) {
    StudyRow row;
    row.code = entry.code;
    row.listLine = entry.listLine;
    // A known error wins even over a complete cluster file in the folder, which would otherwise
    // give a done row. The lookup is by exact spelling, so the map's keys must match entry.code
    // including case.
    if (auto known = knownErrors.find(entry.code); known != knownErrors.end()) {
        row.status = StudyStatus::Failed;
        row.reason = known->second;
        return row;
    }
    // Such an entry keeps the default state missing, so without this test the switch below would
    // report it as missing with no reason.
    if (entry.unusableCode) {
        row.status = StudyStatus::Missing;
        row.reason = "the list line gives no code a run can write files under";
        return row;
    }
    switch (entry.state) {
        // A cut-short cluster file whose log ends in a run error also lands here, because
        // studyEntryOf lets the log decide once the cluster file is found incomplete.
        case WirecenterState::failed:
            row.status = StudyStatus::Failed;
            row.reason = entry.error;
            return row;
        case WirecenterState::missing:
            row.status = entry.incompleteClusterFile ? StudyStatus::Unreadable : StudyStatus::Missing;
            if (entry.incompleteClusterFile) {
                row.reason = row.code + ".clu: not a complete cluster file: its last line has no "
                                        "line end (cut short)";
            }
            return row;
        case WirecenterState::done:
            break;
    }
    // Complete so far means only that the file ends with a line end; its contents may still fail
    // to read, and a RunError then changes the row to unreadable rather than ending the whole
    // table.
    try {
        ClusterFileContents contents =
            readClusterFile(entry.clusterFile, ClusterFileSections::SummaryAndClusters, entry.code);
        row.status = StudyStatus::Done;
        // Counted before the summary is moved out on the next line, while contents is still whole.
        row.clustersAboveLineLimit = countClustersAboveLineLimit(contents);
        row.values = std::move(contents.summary);
    } catch (const RunError& error) {
        row.status = StudyStatus::Unreadable;
        row.reason = error.what();
    }
    return row;
}

}  // namespace

const std::vector<StudyValueColumn>& studyValueColumns() {
    using K = StudyValueKind;
    using S = ClusterFileSummary;
    // The order here is the column order of the table: writeStudyTable walks this list for the
    // header and again for each row, so a new entry adds its name and its value together.
    static const std::vector<StudyValueColumn> columns = {
        {"locations", &S::locations, K::Whole},
        {"block_divide_factor", &S::blockDivideFactor, K::Text},
        {"raster_length", &S::rasterLength, K::Whole},
        {"populated_cells", &S::populatedCells, K::Whole},
        {"lines", &S::lines, K::Whole},
        {"clusters", &S::clusters, K::Whole},
        {"effective_distance_limit", &S::effectiveDistanceLimit, K::Whole},
        {"line_limit", &S::lineLimit, K::Whole},
        {"line_fill", &S::lineFill, K::Fraction},
        {"run_minutes", &S::runMinutes, K::Fraction},
        {"minutes_optimizing", &S::optimizingMinutes, K::Fraction},
        {"before_noise", &S::beforeNoise, K::Whole},
        {"after_noise", &S::afterNoise, K::Whole},
        {"percent_change", &S::percentChange, K::Fraction},
        {"cost_per_line", &S::costPerLine, K::Fraction},
    };
    return columns;
}

const char* studyStatusName(StudyStatus status) {
    switch (status) {
        case StudyStatus::Done: return "done";
        case StudyStatus::Failed: return "failed";
        case StudyStatus::Missing: return "missing";
        case StudyStatus::Unreadable: return "unreadable";
    }
    return "";
}

std::vector<StudyRow> studyRowsOfList(const fs::path& folder,
                                      const std::vector<std::string>& listLines,
                                      const std::map<std::string, std::string>& knownErrors) {
    const FolderIndex index(folder);
    std::vector<StudyRow> rows;
    rows.reserve(listLines.size());
    for (std::size_t i = 0; i < listLines.size(); ++i) {
        rows.push_back(
            rowOf(studyEntryOf(index, listLines[i], static_cast<long>(i) + 1), knownErrors));
    }
    return rows;
}

// Each list line gets its own row, so a code listed twice appears twice here, whereas countStudy
// counts it once.
std::vector<StudyRow> studyRowsOfList(const fs::path& folder) {
    const StudyFiles study = readStudyFiles(folder);
    std::vector<StudyRow> rows;
    rows.reserve(study.entries.size());
    for (const StudyEntry& entry : study.entries) rows.push_back(rowOf(entry, {}));
    return rows;
}

// No list is consulted, so listLine stays empty and each row comes out either done or unreadable.
std::vector<StudyRow> studyRowsOfFolder(const fs::path& folder) {
    const FolderIndex index(folder);
    std::vector<StudyEntry> entries;
    for (const std::string& name : index.names()) {
        constexpr std::string_view kSuffix = ".clu";
        // The length test comes first so that the subtraction cannot wrap below zero; it also
        // skips a file named just ".clu", which would leave an empty code.
        if (name.size() <= kSuffix.size() ||
            !equalIgnoringCase(name.substr(name.size() - kSuffix.size()), std::string(kSuffix))) {
            continue;
        }
        StudyEntry entry;
        entry.code = name.substr(0, name.size() - kSuffix.size());
        for (char& c : entry.code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Built from the name as listed, not from the upper-cased code, which might not match on a
        // case-sensitive file system.
        entry.clusterFile = index.folder() / name;
        if (clusterFileComplete(entry.clusterFile)) {
            entry.state = WirecenterState::done;
        } else {
            // The state stays missing; with this flag set, rowOf turns it into unreadable.
            entry.incompleteClusterFile = true;
        }
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(),
              [](const StudyEntry& a, const StudyEntry& b) { return a.code < b.code; });
    std::vector<StudyRow> rows;
    for (const StudyEntry& entry : entries) rows.push_back(rowOf(entry, {}));
    return rows;
}

// For example, say "hi" becomes "say ""hi""", while a text without special characters is returned
// unchanged.
std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

void writeStudyTable(std::ostream& out, const std::vector<StudyRow>& rows,
                     const std::optional<StudyRunColumns>& run) {
    std::string header = "code,list_line,status,reason";
    for (const StudyValueColumn& column : studyValueColumns()) header += std::string(",") + column.name;
    header += ",clusters_above_line_limit";
    if (run) header += ",method,optimization,full_optimization";
    out << header << '\n';
    for (const StudyRow& row : rows) {
        std::string line = csvField(row.code) + "," + csvField(row.listLine) + "," +
                           studyStatusName(row.status) + "," + csvField(row.reason);
        const bool done = row.status == StudyStatus::Done;
        for (const StudyValueColumn& column : studyValueColumns()) {
            // The comma is written whether or not there is a value, so a row that is not done has
            // empty fields and still lines up with the header.
            line += ',';
            if (done) line += csvField(row.values.*column.field);
        }
        line += ',';
        if (done) line += std::to_string(row.clustersAboveLineLimit);
        if (run) {
            line += "," + csvField(run->method) + "," + csvField(run->optimization) + ",";
            if (done) {
                // The rule the run applied, with the cells the cluster file counts; a
                // Max pop cells text that is no number ended the run before any row was done.
                bool full = false;
                try {
                    const std::optional<double> cells = parseNumber(row.values.populatedCells);
                    // A text that parseNumber gives no value for leaves full false, as does a
                    // RunError, and the column then says no.
                    full = cells && selectFullOptimization(static_cast<int32_t>(*cells), run->settings);
                } catch (const RunError&) {
                }
                line += full ? "yes" : "no";
            }
        }
        out << line << '\n';
    }
}

}  // namespace wc
