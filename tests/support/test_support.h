// Helpers shared by the tests: temporary working folders, small files, hand-made tables.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/recording_view.h"
#include "run/run_settings.h"
#include "run/wirecenter_run.h"

namespace wctest {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

void writeFile(const fs::path& path, const std::string& content);
std::string readFile(const fs::path& path);
// Lines of a text file, line ends (CRLF or LF) removed.
std::vector<std::string> readLines(const fs::path& path);

// A location record line from its twelve fields.
struct LocationLine {
    std::string CBNum = "1";
    std::string Lon, Lat;
    std::string HH = "1", Bus = "0";
    std::string Bedrock = "1", Hardness = "A", Soil = "S", WaterTbl = "2", MinSlope = "0",
                MaxSlope = "5", Area = "0";
    std::string text() const;
};

// A whole location file: header with the given centre, then the records, CRLF line ends.
std::string locationFileText(const std::string& code, double cenX, double cenY,
                             const std::vector<LocationLine>& records);

// A location file whose records sit at given positions in feet around the centre
// (-100, 40): each (x, y, lines) becomes one record whose projection gives exactly x, y.
struct FeetLocation {
    int x, y, lines;
};
std::string locationFileInFeet(const std::string& code, const std::vector<FeetLocation>& records);

// A cell table from (x, y, lines), gridIndex 1.., cluster 0.
wc::CellTable makeCells(const std::vector<FeetLocation>& cells);

// A run bound to a view and a folder, with a clock that stands still at 0 unless given.
struct TestRun {
    explicit TestRun(const fs::path& folder = fs::temp_directory_path());
    wc::RecordingView view;
    wc::WirecenterRun run;
};

}  // namespace wctest
