// wcluster-gen: writes one synthetic wirecenter, a location file or an old-format block
// file, for a seed, a shape and a target number of populated 500-foot cells.
#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>
#include <string>

#include "generator.h"

int main(int argc, char** argv) {
    wcgen::WirecenterRecipe recipe;
    std::string shape = "suburban";
    std::string dir = ".";
    std::string file;
    bool oldFormat = false;
    bool toStdout = false;

    CLI::App app{"wcluster-gen: writes a synthetic wirecenter for wcluster.", "wcluster-gen"};
    app.add_option("--shape", shape, "urban, suburban or rural (default suburban)");
    app.add_option("--seed", recipe.seed, "seed of the generator (default 1)");
    app.add_option("--cells", recipe.targetCells,
                   "populated 500-foot cells of the location file (default 300)")
        ->check(CLI::PositiveNumber);
    app.add_option("--code", recipe.code,
                   "wirecenter code, at most 8 characters (default from shape and seed, "
                   "e.g. SUB00001)");
    app.add_flag("--old-format", oldFormat, "write an old-format block file");
    app.add_option("-C,--dir", dir, "folder to write into (default: the current folder)");
    app.add_option("-o,--file", file, "file name (default: the code followed by .in)");
    app.add_flag("--stdout", toStdout, "write the file to standard output instead");
    CLI11_PARSE(app, argc, argv);

    std::optional<wcgen::Shape> parsed = wcgen::parseShape(shape);
    if (!parsed) {
        std::cerr << "wcluster-gen: unknown shape \"" << shape
                  << "\" (urban, suburban or rural)\n";
        return 2;
    }
    recipe.shape = *parsed;
    if (recipe.code.size() > 8) {
        std::cerr << "wcluster-gen: a wirecenter code has at most 8 characters\n";
        return 2;
    }
    try {
        if (toStdout) {
            std::cout << (oldFormat ? wcgen::generateOldFormatFile(recipe)
                                    : wcgen::generateLocationFile(recipe));
            return 0;
        }
        std::filesystem::path path = wcgen::writeWirecenter(
            dir, recipe,
            oldFormat ? wcgen::FileFormat::oldFormat : wcgen::FileFormat::location, file);
        std::cout << path.string() << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "wcluster-gen: " << e.what() << "\n";
        return 1;
    }
}
