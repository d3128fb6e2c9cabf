// `wcluster status`: reads the study folder and prints its report.
#include "cli/status_command.h"

#include <iostream>

#include "app/study_files.h"
#include "app/study_status.h"
#include "common/printable_text.h"
#include "common/run_error.h"

namespace wc {

// Reads the study once, then makes both the printed report and the exit status from that one
// reading, so the two describe the same state of the folder.
int runStatusCommand(const std::filesystem::path& folder) {
    StudyFiles study;
    try {
        study = readStudyFiles(folder);
    } catch (const RunError& error) {
        std::cerr << "wcluster: status: " << printableText(error.what()) << "\n";
        return 1;
    }
    for (const std::string& line : studyStatusReport(study)) std::cout << line << '\n';
    std::cout.flush();
    const StudyCounts counts = countStudy(study);
    // Two counts of 0 are equal too, and give 0.
    return counts.done == counts.wirecenters ? 0 : 1;
}

}  // namespace wc
