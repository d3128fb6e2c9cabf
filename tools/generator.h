// The synthetic wirecenter generator: realistic location files and old-format block files
// of a known size, for the tests, the benchmarks and the bundled examples. The same seed,
// shape and target always give the same bytes, on every machine and library version: the
// generator draws from its own std::mt19937 stream and turns the draws into numbers
// itself, never through std::uniform_*_distribution, whose output is not fixed.
//
// API (namespace wcgen):
//
//   WirecenterRecipe recipe{.seed = 7, .shape = Shape::rural, .targetCells = 1000};
//
//   generateWirecenter(recipe)      -> Wirecenter: the code, the switch position, the company
//                                    and the blocks (every field already as text), in file
//                                    order. Both file forms are written from it.
//   locationFileText(wirecenter)  -> the location file "CODE.in": "BLOCK", the column
//                                    names, the centre line (CenX, CenY the line-weighted
//                                    mean of the records, written as the conversion writes
//                                    them), the record column names, one record per block;
//                                    CRLF line ends, no blank line at the end.
//   oldFormatText(wirecenter)     -> the same blocks as an old fixed-column block file (no
//                                    header; CRLF line ends; blanks at line ends dropped).
//   generateLocationFile(recipe), generateOldFormatFile(recipe)
//                                 -> the two in one call.
//   writeWirecenter(folder, recipe, format, fileName)
//                                 -> writes one file into folder (default name CODE.in for
//                                    either format) and returns its path.
//   writeListFile(folder, names)  -> writes infiles.lst naming the given files.
//   populatedCellCount(text, rasterLength)
//                                 -> the populated cells of a location file text at one
//                                    raster length, found with the engine's projection
//                                    exactly as the first raster step finds them.
//
// Size. targetCells is the number of populated 500-foot cells the location file has at the
// raster's first step (raster_size 500). Every location is placed well inside a 500-foot
// square of a grid that the engine's raster reproduces (the westernmost and southernmost
// locations anchor it), so the location file has exactly targetCells populated cells; more
// than 3000 make the raster grow. An old-format file carries the same blocks, but its
// conversion scatters the lines of large blocks over sub-blocks, so its converted location
// file has somewhat more cells than the target.
//
// Shapes.
//   urban     a dense town a few kilometres across (85 % of the squares in its outline
//             populated, parks left empty), several blocks and many lines per square,
//             business lines concentrated in the core.
//   suburban  a small core and subdivisions of a few dozen squares each, scattered over a
//             region about three times their area, a few houses along the roads between.
//   rural     a main town, a few villages and farms scattered over tens of kilometres
//             (many along the section roads a mile apart); large block areas, some blocks
//             with 0 lines and some with an empty Area.
// The six soil and terrain values come from terrain patches about a mile across, with
// local variation: numbers written like 0.50 and 07, texts, and some empty fields.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wcgen {

enum class Shape { urban, suburban, rural };

// "urban", "suburban", "rural" (any letter case); nullopt for anything else.
std::optional<Shape> parseShape(std::string_view name);
const char* shapeName(Shape shape);

struct WirecenterRecipe {
    uint32_t seed = 1;
    Shape shape = Shape::suburban;
    // Populated 500-foot cells of the location file; at least 1.
    int targetCells = 300;
    // The wirecenter code, at most 8 characters; empty gives defaultCode(shape, seed).
    // Its own initializer lets a designated initializer leave it out without a warning.
    std::string code{};
};

// "URB" / "SUB" / "RUR" and the seed's last five digits: "RUR00007".
std::string defaultCode(Shape shape, uint32_t seed);

// One block: every field as it is written to the file.
struct Block {
    std::string CBNum;
    std::string Lon, Lat;  // six decimals
    int HH = 0;
    int Bus = 0;
    std::string Bedrock, Hardness, Soil, WaterTbl, MinSlope, MaxSlope;
    std::string Area;  // thousands of square metres, two decimals; may be empty
    int lines() const { return HH + Bus; }
};

struct Wirecenter {
    std::string code;
    std::string SwX, SwY;  // the switch position, six decimals
    std::string Company;   // at most 20 characters
    // Written only to the old format, in columns its conversion does not read.
    std::string countyCode, rateCentre;
    std::vector<Block> blocks;
};

Wirecenter generateWirecenter(const WirecenterRecipe& recipe);

std::string locationFileText(const Wirecenter& wirecenter);
std::string oldFormatText(const Wirecenter& wirecenter);

std::string generateLocationFile(const WirecenterRecipe& recipe);
std::string generateOldFormatFile(const WirecenterRecipe& recipe);

enum class FileFormat { location, oldFormat };

// Writes the wirecenter into folder (created when missing) under fileName, by default the
// code followed by ".in", and returns the path.
std::filesystem::path writeWirecenter(const std::filesystem::path& folder,
                                      const WirecenterRecipe& recipe,
                                      FileFormat format = FileFormat::location,
                                      const std::string& fileName = {});

// Writes folder/infiles.lst, one name per line, CRLF line ends.
std::filesystem::path writeListFile(const std::filesystem::path& folder,
                                    const std::vector<std::string>& names);

// The populated cells of a location file text at one raster length (the count the raster
// stage's sizing step finds at that length).
int populatedCellCount(std::string_view locationText, int rasterLength = 500);

}  // namespace wcgen
