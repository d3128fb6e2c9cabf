// The state of a study as `wcluster status` reports it: how many of the list's
// wirecenters are done, failed and missing, the first of the failed and missing ones by
// code, the list lines that write the same files, and the temporary files killed runs
// left. A study is complete when every wirecenter is done.
#pragma once

#include <string>
#include <vector>

#include "app/study_files.h"

namespace wc {

struct StudyCounts {
    int wirecenters = 0;  // distinct codes, plus each line that gives no usable code
    int done = 0;
    int failed = 0;
    int missing = 0;
};

// Each wirecenter counted once, by its first list line.
StudyCounts countStudy(const StudyFiles& study);

// The report's lines; at most `named` failed and `named` missing wirecenters are named,
// the rest counted.
std::vector<std::string> studyStatusReport(const StudyFiles& study, std::size_t named = 20);

}  // namespace wc
