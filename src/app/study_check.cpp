// The check before a run: the list, every location file (old-format files by their fixed
// columns) and the settings read by the run's own readers, every problem reported with its
// file and line, nothing written.
#include "app/study_check.h"

#include <cctype>
#include <system_error>

#include "app/run_driver.h"
#include "app/setting_texts.h"
#include "common/files.h"
#include "common/numbers.h"
#include "common/run_error.h"
#include "input/location_file.h"
#include "input/old_format.h"
#include "raster/raster_stage.h"
#include "run/raster_grid.h"

namespace wc {

namespace fs = std::filesystem;

namespace {

// The problems of one location file, read as the raster stage reads it: every record,
// its projection around the file's centre, and the lines the file holds.
void checkLocationFile(const fs::path& file, const std::function<void(const RunError&)>& report) {
    LocationReader reader(file);
    const Projection projection = makeProjection(reader.header().CenX, reader.header().CenY);
    long records = 0;
    bool anyLines = false;
    bool centreReported = false;
    Location location;
    while (true) {
        try {
            if (!reader.next(location)) break;
        } catch (const RunError& error) {
            report(error);
            continue;
        }
        ++records;
        if (location.lines() > 0) anyLines = true;
        if (centreReported) continue;
        try {
            projectRecord(projection, location, file, reader.lineNumber());
        } catch (const RunError& error) {
            report(error);
            // A centre that is no position fails every record alike: said once.
            centreReported = error.line() == 3;
        }
    }
    if (records == 0) {
        report(RunError(ErrorKind::BadRecord, "the location file holds no customer locations",
                        file.filename().string()));
    } else if (!anyLines) {
        report(RunError(ErrorKind::BadRecord, "no customer location of the file has lines",
                        file.filename().string()));
    }
}

void checkWirecenter(const fs::path& folder, const std::string& listLine,
                     const RunSettings& settings,
                     const std::function<void(const RunError&)>& report) {
    const std::string code = codeFromListLine(listLine);
    checkCode(code, listLine);
    // The format is decided on the file the list line names; the raster stage then reads
    // the file of the code (which the conversion writes for an old-format file).
    const fs::path named = resolveName(folder, listLine);
    std::string first;
    {
        LineReader reader(named);
        reader.next(first);
    }
    if (isLocationFormat(first)) {
        checkLocationFile(resolveName(folder, code + ".in"), report);
    } else {
        checkOldFormat(named, code, settings, report);
    }
}

}  // namespace

CheckResult checkStudy(const RunSettings& settings, const fs::path& folder,
                       const std::function<void(const std::string&)>& report,
                       const std::function<std::string(const std::string&)>& settingName) {
    CheckResult result;
    for (const SettingReading& reading : settingReadings(settings)) {
        const std::string note = settingNote(reading, true);
        if (note.empty()) continue;
        ++result.problems;
        report(settingName(reading.caption) + " " + quotedText(reading.text) + " " + note);
    }

    auto problem = [&](const RunError& error) {
        ++result.problems;
        report(error.what());
    };
    std::vector<std::string> lines;
    if (settings.use_indFile) {
        lines.push_back(listLineOfTypedCode(settings.wc_code));
    } else {
        try {
            LineReader list(resolveName(folder, "infiles.lst"));
            std::string line;
            while (list.next(line)) lines.push_back(line);
        } catch (const RunError& error) {
            problem(error);
        }
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        ++result.wirecenters;
        try {
            checkWirecenter(folder, line, settings, problem);
        } catch (const RunError& error) {
            // What stops the wirecenter itself (a bad code, a missing file) is named by its
            // list line as well.
            ++result.problems;
            report(listLineError(error, line, settings.use_indFile ? "" : "infiles.lst",
                                 static_cast<long>(i + 1))
                       .what());
        }
    }
    return result;
}

}  // namespace wc
