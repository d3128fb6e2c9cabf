// The study commands of the command line: summary, export (through the export program),
// --check, --summary FILE and the warning on settings' texts.
#include "cli/study_commands.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <sstream>

#include "app/setting_texts.h"
#include "app/study_check.h"
#include "app/study_files.h"
#include "app/study_table.h"
#include "common/files.h"
#include "common/printable_text.h"
#include "common/run_error.h"

namespace wc::cli {

namespace fs = std::filesystem;

namespace {

// Carries out the study commands once the command line is parsed. Summary and export first turn
// their folder text into an absolute, existing folder, and end with 2 when there is none; the
// check and the run's own summary are handed a folder by their caller. Both kinds of summary send
// their rows through one table writer, where a run error becomes a message and status 1. Export
// ends by replacing this process with the export program, so its status is then that program's.
std::optional<fs::path> folderOf(const std::string& dir) {
    std::error_code ec;
    fs::path folder = fs::absolute(dir, ec);
    if (ec || !fs::is_directory(folder)) {
        std::cerr << "wcluster: " << printableText(dir) << ": no such folder\n";
        return std::nullopt;
    }
    return folder;
}

// The table to a file (complete or not at all) or to standard output.
void writeTable(const std::string& file, const std::vector<StudyRow>& rows,
                const std::optional<StudyRunColumns>& run) {
    // A dash means standard output here, so a file of that very name has to be given as "./-".
    if (file.empty() || file == "-") {
        writeStudyTable(std::cout, rows, run);
        std::cout.flush();
        return;
    }
    // The whole table is formatted in memory before the writer is opened, so a failure while
    // formatting never reaches the file; commit comes last, after all the text is written.
    std::ostringstream text;
    writeStudyTable(text, rows, run);
    AtomicFileWriter out(fs::absolute(file));
    out.write(text.str());
    out.commit();
}

}  // namespace

void addSummaryCommand(CLI::App& app, SummaryCommand& s, bool withOptions) {
    s.command = app.add_subcommand(
        "summary",
        "the study table: one CSV row per line of infiles.lst with its status and the "
        "summary values of its cluster file");
    if (!withOptions) return;
    s.command->add_option("-C,--dir", s.dir, "working folder (default: the current folder)");
    s.command->add_option("-o,--output", s.output, "the table's file (default: standard output)");
    s.command->add_flag("--all", s.all, "every CODE.clu of the folder, by code, instead of the list");
}

void addExportCommand(CLI::App& app, ExportCommand& e, bool withOptions) {
    e.command = app.add_subcommand(
        "export",
        "map layers for GIS tools (wirecenters, clusters, locations, cluster_areas) in "
        "longitude and latitude, EPSG:4326");
    // As for summary, the command itself exists from here on; only its options are left off.
    if (!withOptions) return;
    e.command->add_option("-C,--dir", e.dir, "working folder (default: the current folder)");
    e.command->add_option("-f,--file", e.file, "one wirecenter only (its code)");
    // CLI11 asks for this option only when export itself is given, so other commands run without
    // it.
    e.command->add_option("-o,--output", e.output, "the file to write")->required();
    e.command->add_option("--format", e.format,
                          "an OGR vector driver (default GPKG; FlatGeobuf, GeoJSON and CSV "
                          "write one file per layer)");
}

int runSummaryCommand(const SummaryCommand& s) {
    const std::optional<fs::path> folder = folderOf(s.dir);
    if (!folder) return 2;
    try {
        // With --all the rows come from the folder's cluster files, otherwise from the lines of
        // the list.
        const std::vector<StudyRow> rows = s.all ? studyRowsOfFolder(*folder)
                                                 : studyRowsOfList(*folder);
        writeTable(s.output, rows, std::nullopt);
    } catch (const RunError& error) {
        std::cerr << "wcluster: " << printableText(error.what()) << "\n";
        return 1;
    }
    return 0;
}

int runExportCommand(const ExportCommand& e) {
    const std::optional<fs::path> folder = folderOf(e.dir);
    if (!folder) return 2;
    // GDAL is loaded by the export program alone: linked into wcluster, it would cost every
    // run (a Slurm task, a single file) some 45 ms and 30 MiB at start for nothing.
    const std::optional<fs::path> program = exportProgram();
    if (!program) {
        std::cerr << "wcluster: export needs the program wcluster-export beside wcluster or in "
                     "../libexec/wcluster/, and it is not there\n";
        return 2;
    }
    // Both paths are made absolute here, the output against the current folder and not the study
    // folder. Each option and its value are separate elements, so spaces in a path need no
    // quoting.
    std::vector<std::string> args = {program->string(), "--dir", folder->string(),
                                      "--output", fs::absolute(e.output).string(),
                                      "--format", e.format};
    if (!e.file.empty()) {
        args.push_back("--file");
        args.push_back(e.file);
    }
    // These pointers lead into the strings of args, so args must be complete before this loop and
    // stay unchanged until execv: a later push_back could move the strings. The null pointer marks
    // the end of the list for execv.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // A successful execv discards this process's memory, and with it any output still held in the
    // stream buffers.
    std::cout.flush();
    std::cerr.flush();
    // The arguments go to the program as they are, with no shell between.
    ::execv(argv[0], argv.data());
    // Reached only when execv fails, since on success it does not return.
    std::cerr << "wcluster: " << printableText(program->string())
              << " cannot be started: " << std::strerror(errno) << "\n";
    return 1;
}

std::optional<fs::path> exportProgram() {
    std::error_code ec;
    // Linux keeps this link to the running executable, so the search depends neither on PATH nor
    // on the current folder.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    // Beside wcluster in the build folder; under libexec when installed.
    for (const fs::path& candidate :
         {self.parent_path() / "wcluster-export",
          self.parent_path() / ".." / "libexec" / "wcluster" / "wcluster-export"}) {
        // The first candidate that may be executed wins, so one beside wcluster is preferred to
        // one under libexec.
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// Turns a window caption into the option that sets the same value, so messages name what was
// typed: "Line Fill %" gives "--line-fill". A caption not in the table comes back unchanged.
std::string optionOfCaption(const std::string& caption) {
    static const std::map<std::string, std::string> options = {
        {"Raster Size", "--raster-size"},
        {"Distance Limit", "--distance-limit"},
        {"Line Limit", "--line-limit"},
        {"Line Fill %", "--line-fill"},
        {"Block divide factor", "--block-divide-factor"},
        {"Max pop cells", "--max-pop-cells"},
        {"Minutes per wc", "--opt-time"},
    };
    auto it = options.find(caption);
    return it == options.end() ? caption : it->second;
}

void warnAboutSettingTexts(const RunSettings& settings, std::ostream& err) {
    for (const SettingReading& reading : settingReadings(settings)) {
        const std::string note = settingNote(reading, false);
        // An empty note means there is nothing to say about this text.
        if (note.empty()) continue;
        err << "wcluster: " << optionOfCaption(reading.caption) << " " << quotedText(reading.text)
            << " " << note << "\n";
    }
}

int runCheck(const RunSettings& settings, const fs::path& folder) {
    // Problems are printed as they are found, and optionOfCaption is passed along for the naming
    // of settings.
    const CheckResult result = checkStudy(
        settings, folder, [](const std::string& problem) { std::cout << problem << "\n"; },
        optionOfCaption);
    std::cout << result.wirecenters << (result.wirecenters == 1 ? " wirecenter" : " wirecenters")
              << " checked: " << result.problems
              << (result.problems == 1 ? " problem" : " problems") << "\n";
    std::cout.flush();
    return result.problems == 0 ? 0 : 1;
}

// Writes the table for the given list lines only, with the run's errors and settings added. The
// status returned is that of the writing alone; the caller lets a failed run's own status go
// first.
int writeRunSummary(const std::string& file, const fs::path& folder,
                    const std::vector<std::string>& listLines,
                    const std::map<std::string, std::string>& errors, const std::string& method,
                    const std::string& optimization, const RunSettings& settings) {
    try {
        writeTable(file, studyRowsOfList(folder, listLines, errors),
                   StudyRunColumns{method, optimization, settings});
    } catch (const RunError& error) {
        std::cerr << "wcluster: " << printableText(error.what()) << "\n";
        return 1;
    }
    return 0;
}

}  // namespace wc::cli
