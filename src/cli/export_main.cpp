// wcluster-export: the map layers of a study, written through GDAL/OGR. "wcluster export"
// starts it, so that only this program loads GDAL; its options are the ones wcluster
// has already checked.
#include <CLI/CLI.hpp>
#include <cstddef>
#include <filesystem>
#include <iostream>
#include <string>

#include "common/printable_text.h"
#include "common/run_error.h"
#include "export/study_export.h"

// Reads the options, has exportStudy write the layers and turns the outcome into an exit status: 2
// for a command line that cannot be parsed, 1 for a run error or for any wirecenter left out, 0
// otherwise. Warnings and errors go to standard error.
int main(int argc, char** argv) {
    std::string dir;
    std::string file;
    std::string output;
    std::string format = "GPKG";
    CLI::App app{"wcluster-export: the map layers of a study; run it as wcluster export",
                 "wcluster-export"};
    app.add_option("--dir", dir, "the study folder")->required();
    app.add_option("--file", file, "one wirecenter only (its code)");
    app.add_option("--output", output, "the file to write")->required();
    app.add_option("--format", format, "an OGR vector driver");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    }

    wc::ExportOptions options;
    options.folder = dir;
    // Without --file the code stays unset rather than set to an empty text.
    if (!file.empty()) options.code = file;
    // A relative name is resolved against the current folder, not against --dir.
    options.output = std::filesystem::absolute(output);
    options.format = format;
    try {
        const wc::ExportResult result = wc::exportStudy(options, [](const std::string& warning) {
            std::cerr << "wcluster: " << warning << "\n";
        });
        // The total is skipped plus exported: 2 skipped and 5 exported print "2 of 7". A partial
        // export thus ends with 1.
        if (!result.skipped.empty()) {
            std::cerr << "wcluster: " << result.skipped.size() << " of "
                      << result.skipped.size() + static_cast<std::size_t>(result.exported)
                      << " wirecenters left out of the export\n";
            return 1;
        }
    } catch (const wc::RunError& error) {
        std::cerr << "wcluster: " << wc::printableText(error.what()) << "\n";
        return 1;
    }
    return 0;
}
