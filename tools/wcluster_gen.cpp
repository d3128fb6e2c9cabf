// wcluster-gen: writes one synthetic wirecenter, a location file or an old-format block
// file, for a seed, a shape and a target number of populated 500-foot cells.
#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>
#include <limits>
#include <string>

#include "cli/usage_errors.h"
#include "common/printable_text.h"
#include "generator.h"

// Parses the options into a recipe, then generates the file and sends it to a folder or to
// standard output. The exit status is 0 for success, help or version, 2 for a usage error and 1
// when generating or writing throws.
int main(int argc, char** argv) {
    wcgen::WirecenterRecipe recipe;
    // Kept as text while parsing; parseShape turns it into the enum afterwards.
    std::string shape = "suburban";
    std::string dir = ".";
    std::string file;
    bool oldFormat = false;
    bool toStdout = false;

    CLI::App app{"wcluster-gen: writes a synthetic wirecenter for wcluster.", "wcluster-gen"};
    wc::prefixUsageErrors(app, "wcluster-gen");
    app.set_version_flag("-V,--version", std::string("wcluster-gen ") + WCLUSTER_VERSION);
    app.add_option("--shape", shape, "urban, suburban or rural (default suburban)");
    // Options write straight into the recipe, so one that is not given leaves the default from
    // WirecenterRecipe in place.
    app.add_option("--seed", recipe.seed, "seed of the generator (default 1)")
        ->check(wc::wholeNumber(0, std::numeric_limits<uint32_t>::max()));
    app.add_option("--cells", recipe.targetCells,
                   "populated 500-foot cells of the location file (default 300)")
        ->check(wc::wholeNumber(1, std::numeric_limits<int>::max()));
    // wcluster takes the code from the first 8 of a list line's last 12 characters, so a
    // shorter code would name a file it cannot find.
    app.add_option("--code", recipe.code,
                   "wirecenter code, 8 characters (default from shape and seed, e.g. SUB00001)")
        ->check([](const std::string& code) {
            // To CLI11 an empty result means the value is accepted, and other text is the error
            // message: "ABC" is refused with "not 3". The check runs only when --code is given, so
            // the empty default still reaches the generator.
            return code.size() == 8 ? std::string()
                                    : "a wirecenter code has 8 characters, not " +
                                          std::to_string(code.size());
        });
    app.add_flag("--old-format", oldFormat, "write an old-format block file");
    app.add_option("-C,--dir", dir, "folder to write into (default: the current folder)");
    app.add_option("-o,--file", file, "file name (default: the code followed by .in)");
    app.add_flag("--stdout", toStdout, "write the file to standard output instead");
    try {
        // Help and version requests also arrive as exceptions derived from ParseError, so their
        // handlers must come first or both would return 2.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Prints the message; CLI11's own exit code is dropped in favour of 2.
        app.exit(e);
        return 2;
    }

    std::optional<wcgen::Shape> parsed = wcgen::parseShape(shape);
    // An unknown shape gets past the parser, so it is reported here with the same status as other
    // usage errors.
    if (!parsed) {
        std::cerr << "wcluster-gen: --shape: expected urban, suburban or rural, not "
                  << wc::printableText(shape) << "\n";
        return 2;
    }
    recipe.shape = *parsed;
    try {
        if (toStdout) {
            // On this path --dir and --file have no effect.
            std::cout << (oldFormat ? wcgen::generateOldFormatFile(recipe)
                                    : wcgen::generateLocationFile(recipe));
            return 0;
        }
        std::filesystem::path path = wcgen::writeWirecenter(
            dir, recipe,
            oldFormat ? wcgen::FileFormat::oldFormat : wcgen::FileFormat::location, file);
        // Only the path goes to standard output, so a script can capture it; errors go to standard
        // error.
        std::cout << path.string() << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "wcluster-gen: " << wc::printableText(e.what()) << "\n";
        return 1;
    }
}
