/*
 * Gives tests a private folder, plain file reading and writing, and input in two forms. Text input
 * goes from foot positions through the inverse projection into a complete location file, which the
 * engine then reads like a real one. Cell tables can also be made directly, skipping the file and
 * the raster stage. TestRun ties a run to a recording view, so that a test can inspect what the
 * run reported.
 */
#include "support/test_support.h"

#include <atomic>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

#include "common/numbers.h"
#include "run/raster_grid.h"

namespace wctest {

namespace {
std::atomic<unsigned> folderCounter{0};
}

TempFolder::TempFolder() {
    // The process id separates test programs running at the same time, and the counter separates
    // folders within one program.
    path_ = fs::temp_directory_path() /
            ("wcluster-test-" + std::to_string(::getpid()) + "-" +
             std::to_string(folderCounter.fetch_add(1)));
    // Process ids are reused, so a folder left by an earlier process could still hold files under
    // this name.
    fs::remove_all(path_);
    fs::create_directories(path_);
}

TempFolder::~TempFolder() {
    // The error code versions are used because an exception must not leave a destructor. Write
    // permission is restored first, in case a test took it away.
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> readLines(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        // The file is opened in binary mode, so the CR of a CRLF line end is still there after
        // getline.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string LocationLine::text() const {
    return CBNum + "," + Lon + "," + Lat + "," + HH + "," + Bus + "," + Bedrock + "," +
           Hardness + "," + Soil + "," + WaterTbl + "," + MinSlope + "," + MaxSlope + "," + Area;
}

std::string locationFileText(const std::string& code, double cenX, double cenY,
                             const std::vector<LocationLine>& records) {
    std::string text = "BLOCK\r\nWc_code, SwX, SwY, CenX, CenY, Company\r\n";
    // SwX and SwY stay empty, as does the company after the last comma, which keeps the centre in
    // the fourth and fifth of six fields.
    text += code + ",," + "," + wc::numberText(cenX) + "," + wc::numberText(cenY) + ",\r\n";
    text += "CBNum,Lon,Lat,HH,Bus,Bedrock,Hardness,Soil,WaterTbl,MinSlope,MaxSlope,Area\r\n";
    for (const LocationLine& r : records) text += r.text() + "\r\n";
    return text;
}

std::string locationFileInFeet(const std::string& code, const std::vector<FeetLocation>& records) {
    const double cenX = -100, cenY = 40;
    wc::Projection projection = wc::makeProjection(cenX, cenY);
    std::vector<LocationLine> lines;
    int n = 0;
    for (const FeetLocation& r : records) {
        LocationLine line;
        line.CBNum = std::to_string(++n);
        // The inverse of the projection; 17 digits so that it projects back exactly.
        double lon = cenX + r.x * 360.0 / projection.lonFeet;
        double lat = cenY + r.y * 360.0 / wc::kFeetPer360Lat;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", lon);
        line.Lon = buf;
        std::snprintf(buf, sizeof buf, "%.17g", lat);
        line.Lat = buf;
        line.HH = std::to_string(r.lines);
        lines.push_back(line);
    }
    return locationFileText(code, cenX, cenY, lines);
}

wc::CellTable makeCells(const std::vector<FeetLocation>& cells) {
    wc::CellTable table;
    int index = 0;
    for (const FeetLocation& c : cells) {
        wc::RasterCell cell;
        cell.x = c.x;
        cell.y = c.y;
        cell.lines = c.lines;
        cell.gridIndex = ++index;
        table.push_back(cell);
    }
    return table;
}

// The view is declared before the run, so it already exists when the run is bound to it; swapping
// the two members would break that.
TestRun::TestRun(const fs::path& folder) : run(view, folder, [] { return 0.0; }) {}

}  // namespace wctest
