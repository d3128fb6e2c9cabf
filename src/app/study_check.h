// The check before a run: reads the wirecenter list and every location file it names by
// the run's own readers (old-format files by their fixed columns, without converting
// them), checks the settings' texts strictly, and reports every problem with its file and
// line instead of stopping at the first. It writes nothing, not even the working list.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "run/run_settings.h"

namespace wc {

struct CheckResult {
    int wirecenters = 0;
    int problems = 0;
};

// Each problem goes to `report` as one line ("RURAL001.in:12: bad record: ..."). A
// setting's problem is passed as the setting (its caption) and the note; `settingName`
// turns a caption into the name the front end shows (an option such as --raster-size).
CheckResult checkStudy(const RunSettings& settings, const std::filesystem::path& folder,
                       const std::function<void(const std::string&)>& report,
                       const std::function<std::string(const std::string& caption)>& settingName);

}  // namespace wc
