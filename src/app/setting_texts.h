// How the settings' texts will be read. Each box's text is converted where the run uses
// it, by the numeric scan (the leading part that reads as a number, 0 when there is none),
// so "18,000" in Distance Limit is 18 feet and "2k" in Line Limit 2 lines. A planner gets a
// warning for every text that is not wholly a number, and the check before a run reports
// every text that will be read as something other than it says.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "run/run_settings.h"

namespace wc {

enum class SettingField { RasterSize, DistanceLimit, LineLimit, LineFill, BlockDivideFactor,
                          MaxPopCells, OptTime };

struct SettingReading {
    SettingField field;
    const char* caption;  // the box's caption, "Distance Limit"
    std::string text;
    // Wholly a number (blanks around it aside).
    bool wholeNumber = false;
    // The value the run will use: the scan, rounded for the boxes read as whole numbers;
    // nullopt where the text cannot be used at all (a strict box's non-number, a whole
    // value beyond 32 bits).
    std::optional<double> readAs;
    // What makes the run end at this setting, or empty.
    std::string endsRun;
};

// The seven number boxes of the settings, in the window's order.
std::vector<SettingReading> settingReadings(const RunSettings& settings);

// The short message of a reading that is not what its text says, e.g. "is read as 18";
// empty when it is. `strict` also reports numbers that a whole box rounds ("500.5" is
// read as 500) and values that end the run.
std::string settingNote(const SettingReading& reading, bool strict);

}  // namespace wc
