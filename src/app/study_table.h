// The study table: one row per wirecenter of a study with its status and every summary
// value of its cluster file, written as CSV (RFC 4180, a header row, UTF-8, LF) for a
// spreadsheet or a database. The values are the cluster file's own texts: a table row
// never holds a number the file does not.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "run/run_settings.h"
#include "app/cluster_file_reader.h"

namespace wc {

enum class StudyStatus { Done, Failed, Missing, Unreadable };
const char* studyStatusName(StudyStatus status);

struct StudyRow {
    std::string code;
    std::string listLine;
    StudyStatus status = StudyStatus::Missing;
    // Failed: the error of the batch log (or of the run); unreadable: the reason.
    std::string reason;
    // Done only.
    ClusterFileSummary values;
    int clustersAboveLineLimit = 0;
};

// The rows of the given list lines, in their order, from the files of the folder. Done,
// failed and missing are as `wcluster status` tells them (app/study_files), and a run just
// ended may name its failed wirecenters in `knownErrors` (code -> message); a done
// wirecenter whose cluster file does not read whole is unreadable, as is a cluster file
// cut short.
std::vector<StudyRow> studyRowsOfList(
    const std::filesystem::path& folder, const std::vector<std::string>& listLines,
    const std::map<std::string, std::string>& knownErrors = {});

// The rows of the folder's own list, infiles.lst (a run error when it cannot be read).
std::vector<StudyRow> studyRowsOfList(const std::filesystem::path& folder);

// One row per cluster file of the folder, by code.
std::vector<StudyRow> studyRowsOfFolder(const std::filesystem::path& folder);

// What a run adds to its table: the method and the optimisation, which the cluster file
// does not hold.
struct StudyRunColumns {
    std::string method;        // divisive, agglomerative, nearest-neighbor
    std::string optimization;  // the choice: auto, full, reassign
    RunSettings settings;      // to tell, per wirecenter, whether the full optimisation ran
};

// Writes the table: the header row and one row per wirecenter.
void writeStudyTable(std::ostream& out, const std::vector<StudyRow>& rows,
                     const std::optional<StudyRunColumns>& run = std::nullopt);

// The summary values of the table, in their column order, with what kind of value each is
// (the map export types its fields by it).
enum class StudyValueKind { Text, Whole, Fraction };
struct StudyValueColumn {
    const char* name;
    std::string ClusterFileSummary::*field;
    StudyValueKind kind;
};
const std::vector<StudyValueColumn>& studyValueColumns();

// One CSV field: quoted (with doubled quotes) when it holds a comma, a quote or a line end.
std::string csvField(const std::string& text);

}  // namespace wc
