/*
 * Sets up batch runs and collects their results for comparison. Recipes are generated first, then
 * written to a folder together with the list file that names them; the inputs can be copied to
 * further folders, so that one list is run in several ways. A program is then run on a folder
 * through the shell, and the files it leaves are read into maps from name to text, with the
 * clock-dependent values masked on request.
 */
#include "support/batch_support.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

#include "support/test_support.h"

namespace wctest {

// Needs maxCells to be at least minCells, since the size is taken modulo the width of the range.
// For 40 to 320, which is 281 sizes, the first four recipes get 40, 137, 234 and 50 cells.
std::vector<wcgen::WirecenterRecipe> batchRecipes(int count, int minCells, int maxCells,
                                              uint32_t firstSeed) {
    const wcgen::Shape shapes[] = {wcgen::Shape::rural, wcgen::Shape::suburban,
                                   wcgen::Shape::urban};
    std::vector<wcgen::WirecenterRecipe> recipes;
    for (int i = 0; i < count; ++i) {
        wcgen::WirecenterRecipe recipe;
        recipe.seed = firstSeed + static_cast<uint32_t>(i);
        recipe.shape = shapes[i % 3];
        // Spread over the range without a pattern that lines up with the shapes.
        recipe.targetCells = minCells + (i * 97) % (maxCells - minCells + 1);
        // Room for "BAT", the longest int with its sign and the terminating null, so the code is
        // never cut short.
        char code[16];
        std::snprintf(code, sizeof code, "BAT%05d", static_cast<int>(recipe.seed));
        recipe.code = code;
        recipes.push_back(recipe);
    }
    return recipes;
}

std::vector<std::string> writeBatchList(const fs::path& folder,
                                        const std::vector<wcgen::WirecenterRecipe>& recipes,
                                        int oldEvery, const std::map<int, std::string>& extraLines) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < recipes.size(); ++i) {
        const bool old = oldEvery > 0 && (i + 1) % static_cast<std::size_t>(oldEvery) == 0;
        wcgen::writeWirecenter(folder, recipes[i],
                               old ? wcgen::FileFormat::oldFormat : wcgen::FileFormat::location);
        lines.push_back(recipes[i].code + ".in");
    }
    // The map gives positions in ascending order, so each one counts in the finished list: lines A
    // and B with extras X at 1 and Y at 3 become X, A, Y, B. A position may be at most one past
    // the current end.
    for (const auto& [position, line] : extraLines)
        lines.insert(lines.begin() + (position - 1), line);
    wcgen::writeListFile(folder, lines);
    return lines;
}

void copyInputs(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from)) {
        // Picking by extension leaves the results of an earlier run behind, so the copy starts
        // from inputs alone.
        const std::string ext = entry.path().extension().string();
        if (ext == ".in" || ext == ".lst")
            fs::copy_file(entry.path(), to / entry.path().filename(),
                          fs::copy_options::overwrite_existing);
    }
}

std::string maskTimeLines(const std::string& text) {
    static const char* const prefixes[] = {"Run-time in Minutes: ", "Minutes spent optimizing: "};
    std::string masked;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // The end lies past the newline, so each line carries its own terminator; a last line
        // without one runs to the end of the text.
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(at, end - at);
        for (const char* prefix : prefixes) {
            if (line.rfind(prefix, 0) == 0) {
                // The terminator is kept as found, so two texts that differ in CRLF against LF
                // still differ after masking.
                const bool crlf = line.size() >= 2 && line[line.size() - 2] == '\r';
                const bool lf = !line.empty() && line.back() == '\n';
                line = std::string(prefix) + "#" + (crlf ? "\r\n" : lf ? "\n" : "");
            }
        }
        masked += line;
        at = end;
    }
    return masked;
}

std::map<std::string, std::string> filesEndingIn(const fs::path& folder,
                                                 const std::string& extension, bool masked) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // The length test comes first because the subtraction below would wrap for a name shorter
        // than the extension. Names starting with a dot are skipped, which also covers the capture
        // files of runProgram.
        if (name.size() < extension.size() || name[0] == '.' ||
            name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
            continue;
        std::string text = readFile(entry.path());
        files[name] = masked ? maskTimeLines(text) : text;
    }
    return files;
}

BinaryResult runProgram(const std::string& binary, const fs::path& folder,
                        const std::string& args) {
    const fs::path out = folder / ".stdout.txt";
    const fs::path err = folder / ".stderr.txt";
    // The single quotes keep paths with spaces whole, while args stays unquoted so that the shell
    // splits it into words.
    const std::string command = binary + " -C '" + folder.string() + "' " +
                                args + " >'" + out.string() + "' 2>'" + err.string() + "'";
    const int raw = std::system(command.c_str());
    BinaryResult result;
    // std::system returns a wait status, not an exit code; -1 stands for a command that did not
    // end by exiting normally.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = readFile(out);
    result.err = readFile(err);
    // The capture files sit in the run's own folder, so they are removed once read and don't count
    // among its results.
    fs::remove(out);
    fs::remove(err);
    return result;
}

}  // namespace wctest
