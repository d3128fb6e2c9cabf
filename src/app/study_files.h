// What a study folder holds for its list: for every line of infiles.lst its code and
// whether that wirecenter is done (its cluster file is there and complete), failed (its
// batch log ends in a run error) or missing; list lines whose codes write the same files;
// and the temporary files of the atomic writer, stale where killed runs left them. The folder is
// listed once and every name looked up in that listing, ignoring case as every file of the
// system is found, so a study of tens of thousands of wirecenters is read in a moment.
// Shared by `wcluster status` and by whatever else reports on a study's files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/files.h"

namespace wc {

enum class WirecenterState { done, failed, missing };

struct StudyEntry {
    long lineNumber = 0;  // in infiles.lst, from 1
    std::string listLine;
    std::string code;
    WirecenterState state = WirecenterState::missing;
    // done: the cluster file, as found.
    std::filesystem::path clusterFile;
    // failed: the run error its log ends with (without "Error: ").
    std::string error;
    // missing: a cluster file under the name that is not complete (it does not end with
    // a line end), which only a writer other than this system's can leave.
    bool incompleteClusterFile = false;
    // The line gives a code no run can write files under (empty, or naming a folder).
    bool unusableCode = false;
};

// Lines whose codes are equal ignoring case: they write the same cluster file and log.
struct CodeCollision {
    std::string code;
    std::vector<long> lineNumbers;  // from 1, in list order
};

struct StudyFiles {
    std::filesystem::path list;          // infiles.lst as found
    std::vector<StudyEntry> entries;     // one per list line, in list order
    std::vector<CodeCollision> collisions;
    // The atomic writer's temporary files (common/files), in name order; the stale ones
    // are of this machine and their process is gone.
    std::vector<FoundTemporary> temporaries;
};

// The run error a batch log ends with: its last line when that starts with "Error: ",
// without those words; nullopt when the log ends otherwise or cannot be read.
std::optional<std::string> logEndsInError(const std::filesystem::path& log);

// Whether a cluster file is complete: not empty and ending with a line end.
bool clusterFileComplete(const std::filesystem::path& file);

// The entry of one list line (its code, and done, failed or missing) in an indexed folder.
StudyEntry studyEntryOf(const FolderIndex& index, const std::string& listLine, long lineNumber);

// Reads the list and the folder. A list that is missing or cannot be read is a run error.
StudyFiles readStudyFiles(const std::filesystem::path& folder);

}  // namespace wc
