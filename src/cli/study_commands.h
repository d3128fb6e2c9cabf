// The study commands of the command line: "wcluster summary" (the study table),
// "wcluster export" (map layers for GIS tools), and the parts of a run that concern the
// whole study: --check, --summary FILE and the warning on settings' texts.
#pragma once

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "run/run_settings.h"

namespace wc::cli {

struct SummaryCommand {
    CLI::App* command = nullptr;
    std::string dir = ".";
    std::string output;
    bool all = false;
};

struct ExportCommand {
    CLI::App* command = nullptr;
    std::string dir = ".";
    std::string file;
    std::string output;
    std::string format = "GPKG";
};

// The subcommand, and its options when `withOptions` (the command line names it).
void addSummaryCommand(CLI::App& app, SummaryCommand& summary, bool withOptions = true);
void addExportCommand(CLI::App& app, ExportCommand& exporter, bool withOptions = true);

int runSummaryCommand(const SummaryCommand& summary);
// Runs the export program (wcluster-export) with the command's options.
int runExportCommand(const ExportCommand& exporter);
// Where the export program is: beside this program, or in ../libexec/wcluster/.
std::optional<std::filesystem::path> exportProgram();

// The option of the command line that sets a box: "Distance Limit" -> "--distance-limit".
std::string optionOfCaption(const std::string& caption);

// One warning line on `err` for every setting's text that is not wholly a number.
void warnAboutSettingTexts(const RunSettings& settings, std::ostream& err);

// The check before a run; its exit status.
int runCheck(const RunSettings& settings, const std::filesystem::path& folder);

// Writes the study table of a run that has just ended: the given list lines, with the
// errors the run met (code -> message).
int writeRunSummary(const std::string& file, const std::filesystem::path& folder,
                    const std::vector<std::string>& listLines,
                    const std::map<std::string, std::string>& errors, const std::string& method,
                    const std::string& optimization, const RunSettings& settings);

}  // namespace wc::cli
