// The synthetic wirecenter generator (see generator.h for the API and the shapes).
//
// A wirecenter is designed on a grid of 500-foot squares: first the set of populated
// squares (the shape's layout, grown until it holds exactly the target number), then the
// blocks of each square with their lines, area and soil values, then their positions in
// degrees around a plausible US place. Every block sits at least 40 feet inside its
// square, and one block of the westernmost column and one of the southernmost row sit 20
// feet inside, so the bounds that the raster stage finds put its 500-foot grid 20 feet
// off the design grid: each square becomes exactly one raster cell, whatever the rounding
// of the projection (below a foot) does.
#include "generator.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "common/files.h"
#include "common/numbers.h"
#include "input/location_file.h"
#include "run/raster_grid.h"

namespace wcgen {

namespace {

constexpr int kSquare = 500;       // the design grid, feet
constexpr int kAnchorOffset = 20;  // the anchoring blocks' place in their square
constexpr int kMinOffset = 40;     // every other block: 40 to 460 feet inside
constexpr int kMaxOffset = kSquare - kMinOffset;
constexpr double kSquaresPerMile = 5280.0 / kSquare;

// Uniform numbers from std::mt19937, formed here so that they are the same everywhere.
class Stream {
public:
    explicit Stream(uint32_t seed) : engine_(seed) {}
    // [0, 1) with 53 random bits.
    double uniform() {
        uint64_t a = engine_() >> 5, b = engine_() >> 6;
        return (static_cast<double>(a) * 67108864.0 + static_cast<double>(b)) *
               (1.0 / 9007199254740992.0);
    }
    // A whole number from lo to hi, both included.
    int between(int lo, int hi) {
        uint64_t range = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo + 1);
        return lo + static_cast<int>((static_cast<uint64_t>(engine_()) * range) >> 32);
    }
    double real(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    bool chance(double p) { return uniform() < p; }
    template <typename T, std::size_t N>
    const T& pick(const T (&items)[N]) {
        return items[static_cast<std::size_t>(between(0, static_cast<int>(N) - 1))];
    }

private:
    std::mt19937 engine_;
};

uint32_t mix(uint32_t a, uint32_t b) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u + (a << 6) + (a >> 2));
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// cos by its series: the degree conversion needs only a few digits, and a series of plain
// operations gives the same bits on every machine, unlike the library's cos.
double seriesCos(double radians) {
    double x2 = radians * radians, term = 1, sum = 1;
    for (int k = 1; k <= 12; ++k) {
        term = -term * x2 / ((2.0 * k - 1) * (2.0 * k));
        sum += term;
    }
    return sum;
}

std::string fixed(double value, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return buf;
}

// ---------------------------------------------------------------------------------------
// Places

struct Place {
    double lon, lat;
    const char* state;    // FIPS codes, the first digits of every block number
    const char* county;
    const char* rateCentre;
    const char* company;  // at most 20 characters
};

const Place kUrbanPlaces[] = {
    {-87.6298, 41.8781, "17", "031", "CHICAGO", "Lakeshore Bell"},
    {-90.1994, 38.6270, "29", "510", "ST LOUIS", "Gateway Telephone"},
    {-84.3880, 33.7490, "13", "121", "ATLANTA", "Peachtree Telecom"},
    {-95.3698, 29.7604, "48", "201", "HOUSTON", "Bayou Bell"},
    {-75.1652, 39.9526, "42", "101", "PHILADELPHIA", "Keystone Telephone"},
    {-122.3321, 47.6062, "53", "033", "SEATTLE", "Puget Sound Tel"},
};
const Place kSuburbanPlaces[] = {
    {-96.6989, 33.0198, "48", "085", "PLANO", "North Texas Tel"},
    {-84.2963, 39.2395, "39", "025", "MILFORD", "Miami Valley Tel"},
    {-93.4708, 44.8547, "27", "053", "EDEN PRAIRIE", "Metro North Tel"},
    {-77.3064, 38.8462, "51", "059", "FAIRFAX", "Old Dominion Tel"},
    {-111.8315, 33.4152, "04", "013", "MESA", "Saguaro Telephone"},
};
const Place kRuralPlaces[] = {
    {-98.7648, 38.3642, "20", "009", "GREAT BEND", "Prairie Telephone Co"},
    {-96.9289, 35.8681, "40", "081", "CHANDLER", "Red Earth Telephone"},
    {-93.6091, 42.0308, "19", "169", "AMES", "Heartland Rural Tel"},
    {-100.3510, 44.3683, "46", "065", "PIERRE", "Missouri Valley Tel"},
    {-89.1765, 37.0053, "17", "003", "CAIRO", "Delta Rural Tel"},
    {-108.5007, 45.7833, "30", "111", "BILLINGS", "Big Sky Rural Tel"},
};

// ---------------------------------------------------------------------------------------
// Layout: the populated squares

enum class Kind { urbanSquare, core, subdivision, roadside, town, farm };

struct Square {
    int i, j;
    Kind kind;
    double weight;  // urban: 0 in the core to 1 at the edge
};

class Layout {
public:
    explicit Layout(int target) : target_(target) {}
    bool full() const { return static_cast<int>(squares_.size()) >= target_; }
    int size() const { return static_cast<int>(squares_.size()); }
    bool taken(int i, int j) const { return taken_.count(key(i, j)) != 0; }
    bool add(int i, int j, Kind kind, double weight = 0) {
        if (full() || !taken_.insert(key(i, j)).second) return false;
        squares_.push_back({i, j, kind, weight});
        return true;
    }
    const std::vector<Square>& squares() const { return squares_; }

    // A compact blob of about `size` squares grown from (ci, cj): each step takes a random
    // square next to the blob. Returns the number added.
    int growBlob(Stream& rng, int ci, int cj, int size, Kind kind) {
        std::vector<std::pair<int, int>> frontier{{ci, cj}};
        int added = 0;
        while (added < size && !frontier.empty() && !full()) {
            std::size_t k = static_cast<std::size_t>(
                rng.between(0, static_cast<int>(frontier.size()) - 1));
            auto [i, j] = frontier[k];
            frontier[k] = frontier.back();
            frontier.pop_back();
            if (!add(i, j, kind)) continue;
            ++added;
            frontier.push_back({i + 1, j});
            frontier.push_back({i - 1, j});
            frontier.push_back({i, j + 1});
            frontier.push_back({i, j - 1});
        }
        return added;
    }

private:
    static int64_t key(int i, int j) {
        return (static_cast<int64_t>(i) << 32) ^ static_cast<uint32_t>(j);
    }
    int target_;
    std::vector<Square> squares_;
    std::unordered_set<int64_t> taken_;
};

// A point of the disc of radius r (in squares), by rejection from its square.
std::pair<int, int> pointInDisc(Stream& rng, double r) {
    while (true) {
        double x = rng.real(-1, 1), y = rng.real(-1, 1);
        if (x * x + y * y <= 1) {
            return {static_cast<int>(std::floor(x * r + 0.5)),
                    static_cast<int>(std::floor(y * r + 0.5))};
        }
    }
}

// Urban: 85 % of an ellipse, parks left out.
void layUrban(Layout& layout, Stream& rng, int target) {
    double radius = std::sqrt(target / 0.85 / 3.14159265358979);
    double aspect = std::sqrt(rng.real(0.7, 1.4));
    double rx = std::max(1.0, radius * aspect), ry = std::max(1.0, radius / aspect);
    struct Park {
        double i, j, r;
    };
    std::vector<Park> parks;
    int parkCount = 1 + target / 250;
    for (int p = 0; p < parkCount; ++p) {
        double x = rng.real(-0.8, 0.8), y = rng.real(-0.8, 0.8);
        parks.push_back({x * rx, y * ry, rng.real(0.8, 2.5)});
    }
    int failures = 0;
    while (!layout.full()) {
        double x = rng.real(-1, 1), y = rng.real(-1, 1);
        double rho2 = x * x + y * y;
        if (rho2 > 1) continue;
        int i = static_cast<int>(std::floor(x * rx + 0.5));
        int j = static_cast<int>(std::floor(y * ry + 0.5));
        bool inPark = false;
        for (const Park& park : parks) {
            double di = i - park.i, dj = j - park.j;
            inPark = inPark || di * di + dj * dj <= park.r * park.r;
        }
        if (!inPark && layout.add(i, j, Kind::urbanSquare, std::sqrt(rho2))) {
            failures = 0;
        } else if (++failures > 200) {
            // The outline is as full as it gets: widen it.
            rx *= 1.04;
            ry *= 1.04;
            failures = 0;
        }
    }
}

// Suburban: a core, subdivisions over a region about three times their area, houses along
// the roads between.
void laySuburban(Layout& layout, Stream& rng, int target) {
    double region = std::sqrt(target / 0.3 / 3.14159265358979) + 2;
    layout.growBlob(rng, 0, 0, std::max(1, target / 10), Kind::core);
    int idle = 0;
    while (!layout.full()) {
        int before = layout.size();
        if (rng.chance(0.25)) {
            // A few houses along a straight road.
            auto [i, j] = pointInDisc(rng, region);
            bool eastWest = rng.chance(0.5);
            int count = rng.between(1, 4);
            for (int k = 0; k < count; ++k) {
                int step = k * rng.between(1, 3);
                if (eastWest) layout.add(i + step, j, Kind::roadside);
                else layout.add(i, j + step, Kind::roadside);
            }
        } else {
            auto [i, j] = pointInDisc(rng, region);
            if (!layout.taken(i, j)) {
                layout.growBlob(rng, i, j, rng.between(8, 60), Kind::subdivision);
            }
        }
        if (layout.size() > before) {
            idle = 0;
        } else if (++idle > 50) {
            region *= 1.05;
            idle = 0;
        }
    }
}

// Rural: a main town, villages, and farms over tens of kilometres, most of them along the
// section roads (one every mile, both ways).
void layRural(Layout& layout, Stream& rng, int target) {
    int townSquares = std::max(1, static_cast<int>(target * 0.4));
    int farms = target - townSquares;
    double half = std::max(30.0, std::sqrt(farms / 0.025)) / 2;
    int inTowns = layout.growBlob(rng, 0, 0, std::max(1, townSquares * 11 / 20), Kind::town);
    int idle = 0;
    while (inTowns < townSquares && !layout.full()) {
        int i = rng.between(static_cast<int>(-half), static_cast<int>(half));
        int j = rng.between(static_cast<int>(-half), static_cast<int>(half));
        int size = std::min(townSquares - inTowns, rng.between(4, 40));
        int added = layout.taken(i, j) ? 0 : layout.growBlob(rng, i, j, size, Kind::town);
        inTowns += added;
        if (added == 0 && ++idle > 50) break;
    }
    idle = 0;
    while (!layout.full()) {
        int along = rng.between(static_cast<int>(-half), static_cast<int>(half));
        int across;
        if (rng.chance(0.6)) {
            int roads = static_cast<int>(half / kSquaresPerMile);
            int road = rng.between(-roads, roads);
            across = static_cast<int>(std::floor(road * kSquaresPerMile + 0.5)) +
                     rng.between(-1, 1);
        } else {
            across = rng.between(static_cast<int>(-half), static_cast<int>(half));
        }
        bool eastWest = rng.chance(0.5);
        bool added = eastWest ? layout.add(along, across, Kind::farm)
                              : layout.add(across, along, Kind::farm);
        if (added) {
            idle = 0;
        } else if (++idle > 100) {
            half *= 1.05;
            idle = 0;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Blocks

struct Terrain {
    std::string Bedrock, Hardness, Soil, WaterTbl, MinSlope, MaxSlope;
};

const char* const kBedrock[] = {"60", "72", "40", "24", "36", "07", "12", "0.50", "1.5", "80"};
const char* const kHardness[] = {"H", "S", "M", "B", "SOFT", "HARD", "R"};
const char* const kSoil[] = {"CL", "SIL", "L", "SL", "LS", "C", "SICL", "07", "GR", "MUCK"};
const char* const kWaterTbl[] = {"07", "90", "60", "2.5", "6.0", "24", "99", "0.50"};
const char* const kSlopes[][2] = {{"0", "2"},    {"0.50", "3"}, {"1", "8"},
                                  {"2", "12"},   {"3.5", "15"}, {"07", "25"},
                                  {"0.20", "0.50"}, {"5", "30"}, {"1", "07"}};

Terrain patchTerrain(uint32_t seed, int pi, int pj) {
    Stream rng(mix(mix(seed, static_cast<uint32_t>(pi)), static_cast<uint32_t>(pj)));
    Terrain t;
    t.Bedrock = rng.pick(kBedrock);
    t.Hardness = rng.pick(kHardness);
    t.Soil = rng.pick(kSoil);
    t.WaterTbl = rng.pick(kWaterTbl);
    const auto& slopes = rng.pick(kSlopes);
    t.MinSlope = slopes[0];
    t.MaxSlope = slopes[1];
    return t;
}

// A block in design feet, before its position is turned into degrees.
struct DesignBlock {
    int square;  // index into the layout
    int x, y;    // feet
    int HH = 0, Bus = 0;
    std::string Area;
    Terrain terrain;
    std::size_t order;  // generation order, the last sort key
};

int drawBus(Stream& rng, double noneShare, int lo, int hi) {
    return rng.chance(noneShare) ? 0 : rng.between(lo, hi);
}

// The blocks of one square.
void blocksOf(const Square& sq, int squareIndex, Stream& rng,
              std::vector<DesignBlock>& out) {
    std::vector<DesignBlock> blocks;
    auto block = [&](int HH, int Bus, double areaLo, double areaHi, double emptyArea) {
        DesignBlock b;
        b.square = squareIndex;
        b.x = sq.i * kSquare + rng.between(kMinOffset, kMaxOffset);
        b.y = sq.j * kSquare + rng.between(kMinOffset, kMaxOffset);
        b.HH = HH;
        b.Bus = Bus;
        if (!rng.chance(emptyArea)) b.Area = fixed(rng.real(areaLo, areaHi), 2);
        blocks.push_back(std::move(b));
    };
    switch (sq.kind) {
    case Kind::urbanSquare: {
        int count = rng.between(2, 4);
        for (int k = 0; k < count; ++k) {
            if (sq.weight < 0.3) {
                // The core: offices and flats.
                int HH = rng.chance(0.25) ? 0 : rng.between(10, 120);
                block(HH, rng.between(5, 90), 2.0, 15.0, 0.02);
            } else {
                block(rng.between(5, 60), drawBus(rng, 0.5, 1, 12), 3.0, 20.0, 0.02);
            }
        }
        break;
    }
    case Kind::core: {
        int count = rng.between(1, 3);
        for (int k = 0; k < count; ++k) {
            block(rng.between(0, 30), rng.between(0, 40), 5.0, 30.0, 0.02);
        }
        break;
    }
    case Kind::subdivision: {
        int count = rng.between(1, 3);
        for (int k = 0; k < count; ++k) {
            block(rng.between(2, 40), drawBus(rng, 0.8, 1, 6), 6.0, 60.0, 0.02);
        }
        break;
    }
    case Kind::roadside:
        block(rng.between(1, 4), drawBus(rng, 0.9, 1, 2), 20.0, 120.0, 0.04);
        break;
    case Kind::town: {
        int count = rng.between(1, 3);
        for (int k = 0; k < count; ++k) {
            block(rng.between(1, 25), drawBus(rng, 0.7, 1, 8), 8.0, 70.0, 0.03);
        }
        // Now and then a vacant block among the houses.
        if (rng.chance(0.05)) block(0, 0, 8.0, 70.0, 0.3);
        break;
    }
    case Kind::farm:
        block(rng.between(1, 3), drawBus(rng, 0.9, 1, 1), 100.0, 1500.0, 0.06);
        // A barn or a field block without lines beside some farms.
        if (rng.chance(0.25)) block(0, 0, 100.0, 1500.0, 0.3);
        break;
    }
    // Every square holds lines.
    bool anyLines = false;
    for (const DesignBlock& b : blocks) anyLines = anyLines || b.HH + b.Bus > 0;
    if (!anyLines) blocks.front().HH = 1;
    for (DesignBlock& b : blocks) out.push_back(std::move(b));
}

// The terrain values of one block: its patch's, some redrawn, some fields empty.
Terrain blockTerrain(const Terrain& patch, Stream& rng) {
    Terrain t = patch;
    if (rng.chance(0.15)) {
        const auto& slopes = rng.pick(kSlopes);
        t.MinSlope = slopes[0];
        t.MaxSlope = slopes[1];
    }
    if (rng.chance(0.08)) t.Soil = rng.pick(kSoil);
    std::string* fields[] = {&t.Bedrock, &t.Hardness, &t.Soil,
                             &t.WaterTbl, &t.MinSlope, &t.MaxSlope};
    for (std::string* f : fields) {
        if (rng.chance(0.03)) f->clear();
    }
    return t;
}

// Line-weighted mean of the parsed six-decimal values, in file order.
double weightedMean(const std::vector<Block>& blocks, bool longitude) {
    double sum = 0, lines = 0;
    for (const Block& b : blocks) {
        double value = std::strtod((longitude ? b.Lon : b.Lat).c_str(), nullptr);
        sum += value * b.lines();
        lines += b.lines();
    }
    return sum / lines;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The old format's fixed columns: 1-based first position and length.
struct Column {
    int first, length;
};
namespace column {
constexpr Column blockNumber{1, 15}, lon{18, 10}, lat{29, 10}, households{40, 7},
    businesses{48, 7}, area{56, 7}, swX{63, 10}, swY{75, 10}, county{87, 8},
    company{95, 20}, rateCentre{115, 15}, bedrock{130, 8}, hardness{139, 4}, soil{144, 8},
    waterTable{153, 7}, minSlope{161, 7}, maxSlope{169, 7};
}  // namespace column
constexpr int kOldLineLength = 175;

void putField(std::string& line, Column column, const std::string& text, bool rightAligned) {
    if (static_cast<int>(text.size()) > column.length) {
        throw std::logic_error("old-format field \"" + text + "\" is wider than its " +
                               std::to_string(column.length) + " columns");
    }
    std::size_t at = static_cast<std::size_t>(column.first - 1) +
                     (rightAligned ? column.length - text.size() : 0);
    line.replace(at, text.size(), text);
}

// A coordinate in at most `width` characters: six decimals, fewer where the degrees take
// more room (longitudes west of 100 degrees).
std::string coordinateIn(const std::string& text, int width) {
    if (static_cast<int>(text.size()) <= width) return text;
    double value = std::strtod(text.c_str(), nullptr);
    for (int decimals = 5; decimals >= 0; --decimals) {
        std::string shorter = fixed(value, decimals);
        if (static_cast<int>(shorter.size()) <= width) return shorter;
    }
    throw std::logic_error("coordinate " + text + " does not fit");
}

}  // namespace

std::optional<Shape> parseShape(std::string_view name) {
    for (Shape shape : {Shape::urban, Shape::suburban, Shape::rural}) {
        if (wc::equalIgnoringCase(std::string(name), shapeName(shape))) return shape;
    }
    return std::nullopt;
}

const char* shapeName(Shape shape) {
    switch (shape) {
    case Shape::urban: return "urban";
    case Shape::suburban: return "suburban";
    case Shape::rural: return "rural";
    }
    return "";
}

std::string defaultCode(Shape shape, uint32_t seed) {
    const char* prefix = shape == Shape::urban ? "URB" : shape == Shape::suburban ? "SUB" : "RUR";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%05u", prefix, static_cast<unsigned>(seed % 100000u));
    return buf;
}

Wirecenter generateWirecenter(const WirecenterRecipe& recipe) {
    if (recipe.targetCells < 1) throw std::invalid_argument("targetCells must be at least 1");
    if (recipe.code.size() > 8) throw std::invalid_argument("a wirecenter code has 8 characters");

    Stream rng(recipe.seed);
    const Place* place = nullptr;
    switch (recipe.shape) {
    case Shape::urban: place = &rng.pick(kUrbanPlaces); break;
    case Shape::suburban: place = &rng.pick(kSuburbanPlaces); break;
    case Shape::rural: place = &rng.pick(kRuralPlaces); break;
    }
    double lon0 = place->lon + rng.real(-0.15, 0.15);
    double lat0 = place->lat + rng.real(-0.15, 0.15);

    Layout layout(recipe.targetCells);
    switch (recipe.shape) {
    case Shape::urban: layUrban(layout, rng, recipe.targetCells); break;
    case Shape::suburban: laySuburban(layout, rng, recipe.targetCells); break;
    case Shape::rural: layRural(layout, rng, recipe.targetCells); break;
    }
    const std::vector<Square>& squares = layout.squares();

    std::vector<DesignBlock> blocks;
    for (std::size_t s = 0; s < squares.size(); ++s) {
        blocksOf(squares[s], static_cast<int>(s), rng, blocks);
    }

    // Anchor the raster: the first block of the westernmost column and the first of the
    // southernmost row move to 20 feet inside their square.
    int minI = squares.front().i, minJ = squares.front().j;
    for (const Square& sq : squares) {
        minI = std::min(minI, sq.i);
        minJ = std::min(minJ, sq.j);
    }
    bool anchoredX = false, anchoredY = false;
    for (DesignBlock& b : blocks) {
        const Square& sq = squares[static_cast<std::size_t>(b.square)];
        if (!anchoredX && sq.i == minI) {
            b.x = sq.i * kSquare + kAnchorOffset;
            anchoredX = true;
        }
        if (!anchoredY && sq.j == minJ) {
            b.y = sq.j * kSquare + kAnchorOffset;
            anchoredY = true;
        }
    }

    // Terrain, patch by patch.
    std::map<std::pair<int, int>, Terrain> patches;
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        DesignBlock& b = blocks[k];
        const Square& sq = squares[static_cast<std::size_t>(b.square)];
        std::pair<int, int> patch{floorDiv(sq.i, 11), floorDiv(sq.j, 11)};
        auto it = patches.find(patch);
        if (it == patches.end()) {
            it = patches.emplace(patch, patchTerrain(recipe.seed, patch.first, patch.second)).first;
        }
        b.terrain = blockTerrain(it->second, rng);
        b.order = k;
    }

    // File order: by census tract (16 x 16 squares, eight kilometres square), and in a
    // tract in the order the blocks were made.
    struct Keyed {
        int ti, tj;
        std::size_t order;
    };
    std::vector<Keyed> keys;
    for (const DesignBlock& b : blocks) {
        const Square& sq = squares[static_cast<std::size_t>(b.square)];
        keys.push_back({floorDiv(sq.i, 16), floorDiv(sq.j, 16), b.order});
    }
    std::sort(keys.begin(), keys.end(), [](const Keyed& a, const Keyed& b) {
        if (a.tj != b.tj) return a.tj < b.tj;
        if (a.ti != b.ti) return a.ti < b.ti;
        return a.order < b.order;
    });

    Wirecenter wc;
    wc.code = recipe.code.empty() ? defaultCode(recipe.shape, recipe.seed) : upper(recipe.code);
    wc.Company = place->company;
    wc.countyCode = std::string(place->state) + place->county;
    wc.rateCentre = place->rateCentre;
    int tract = 0, inTract = 0;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (k == 0 || keys[k].ti != keys[k - 1].ti || keys[k].tj != keys[k - 1].tj) {
            ++tract;
            inTract = 0;
        }
        const DesignBlock& d = blocks[keys[k].order];
        Block b;
        char number[32];
        std::snprintf(number, sizeof number, "%s%s%06d%04d", place->state, place->county,
                      tract * 100, 1000 + inTract++);
        b.CBNum = number;
        b.HH = d.HH;
        b.Bus = d.Bus;
        b.Bedrock = d.terrain.Bedrock;
        b.Hardness = d.terrain.Hardness;
        b.Soil = d.terrain.Soil;
        b.WaterTbl = d.terrain.WaterTbl;
        b.MinSlope = d.terrain.MinSlope;
        b.MaxSlope = d.terrain.MaxSlope;
        b.Area = d.Area;
        b.Lat = fixed(lat0 + d.y * 360.0 / wc::kFeetPer360Lat, 6);
        wc.blocks.push_back(std::move(b));
    }

    // Longitudes in the scale of the file's own centre latitude, so that the projection
    // gives back the design distances east-west too.
    double cenY = weightedMean(wc.blocks, false);
    double lonFeet = wc::kFeetPer360Lat * seriesCos(2 * wc::kPi * cenY / 360);
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const DesignBlock& d = blocks[keys[k].order];
        wc.blocks[k].Lon = fixed(lon0 + d.x * 360.0 / lonFeet, 6);
    }

    // The switch stands near the middle of the design, a little off the grid.
    wc.SwX = fixed(lon0 + rng.between(-800, 800) * 360.0 / lonFeet, 6);
    wc.SwY = fixed(lat0 + rng.between(-800, 800) * 360.0 / wc::kFeetPer360Lat, 6);
    return wc;
}

std::string locationFileText(const Wirecenter& w) {
    // The centre line as the conversion writes it: numberText with its leading blank.
    std::string text = "BLOCK\r\n";
    text += wc::kHeaderColumns;
    text += "\r\n";
    text += w.code + "," + w.SwX + "," + w.SwY + "," + wc::numberText(weightedMean(w.blocks, true)) +
            "," + wc::numberText(weightedMean(w.blocks, false)) + "," + w.Company + "\r\n";
    text += wc::kLocationColumns;
    text += "\r\n";
    for (const Block& b : w.blocks) {
        text += b.CBNum + "," + b.Lon + "," + b.Lat + "," + std::to_string(b.HH) + "," +
                std::to_string(b.Bus) + "," + b.Bedrock + "," + b.Hardness + "," + b.Soil + "," +
                b.WaterTbl + "," + b.MinSlope + "," + b.MaxSlope + "," + b.Area + "\r\n";
    }
    return text;
}

std::string oldFormatText(const Wirecenter& w) {
    std::string out;
    for (const Block& b : w.blocks) {
        std::string line(kOldLineLength, ' ');
        putField(line, column::blockNumber, b.CBNum, false);
        putField(line, column::lon, coordinateIn(b.Lon, column::lon.length), true);
        putField(line, column::lat, coordinateIn(b.Lat, column::lat.length), true);
        putField(line, column::households, std::to_string(b.HH), true);
        putField(line, column::businesses, std::to_string(b.Bus), true);
        putField(line, column::area, b.Area, true);
        putField(line, column::swX, coordinateIn(w.SwX, column::swX.length), true);
        putField(line, column::swY, coordinateIn(w.SwY, column::swY.length), true);
        putField(line, column::county, w.countyCode, false);
        putField(line, column::company, w.Company, false);
        putField(line, column::rateCentre, w.rateCentre, false);
        putField(line, column::bedrock, b.Bedrock, true);
        putField(line, column::hardness, b.Hardness, false);
        putField(line, column::soil, b.Soil, false);
        putField(line, column::waterTable, b.WaterTbl, true);
        putField(line, column::minSlope, b.MinSlope, true);
        putField(line, column::maxSlope, b.MaxSlope, true);
        // Blanks at the end of a line are dropped: the fields there then read shorter.
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\r\n";
    }
    return out;
}

std::string generateLocationFile(const WirecenterRecipe& recipe) {
    return locationFileText(generateWirecenter(recipe));
}

std::string generateOldFormatFile(const WirecenterRecipe& recipe) {
    return oldFormatText(generateWirecenter(recipe));
}

std::filesystem::path writeWirecenter(const std::filesystem::path& folder,
                                      const WirecenterRecipe& recipe, FileFormat format,
                                      const std::string& fileName) {
    Wirecenter w = generateWirecenter(recipe);
    std::string text =
        format == FileFormat::location ? locationFileText(w) : oldFormatText(w);
    std::filesystem::create_directories(folder);
    std::filesystem::path path = folder / (fileName.empty() ? w.code + ".in" : fileName);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
    return path;
}

std::filesystem::path writeListFile(const std::filesystem::path& folder,
                                    const std::vector<std::string>& names) {
    std::filesystem::create_directories(folder);
    std::filesystem::path path = folder / "infiles.lst";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string& name : names) out << name << "\r\n";
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
    return path;
}

int populatedCellCount(std::string_view text, int rasterLength) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    if (lines.size() < 4) throw std::invalid_argument("a location file has four header lines");
    wc::LocationHeader header = wc::parseCentreLine(lines[2]);
    wc::Projection projection = wc::makeProjection(header.CenX, header.CenY);

    struct Point {
        int32_t x, y;
        double lines;
    };
    std::vector<Point> points;
    wc::RasterGrid grid;
    grid.minX = grid.minY = INT32_MAX;
    grid.maxX = grid.maxY = INT32_MIN;
    for (std::size_t k = 4; k < lines.size(); ++k) {
        if (lines[k].empty()) continue;
        wc::Location loc = wc::parseLocationRecord(lines[k], "text", static_cast<long>(k + 1));
        wc::ProjectedPoint p = wc::projectLocation(projection, loc.Lon, loc.Lat);
        points.push_back({p.x, p.y, loc.lines()});
        grid.minX = std::min(grid.minX, p.x);
        grid.maxX = std::max(grid.maxX, p.x);
        grid.minY = std::min(grid.minY, p.y);
        grid.maxY = std::max(grid.maxY, p.y);
    }
    if (points.empty()) return 0;
    grid.rasterLength = rasterLength;
    grid.columns = wc::checkedInt32((static_cast<int64_t>(grid.maxX) - grid.minX) / rasterLength + 1);
    grid.rows = wc::checkedInt32((static_cast<int64_t>(grid.maxY) - grid.minY) / rasterLength + 1);
    std::unordered_map<int32_t, double> cells;
    for (const Point& p : points) {
        double& sum = cells[wc::cellIndexOf(grid, p.x, p.y)];
        sum = std::nearbyint(sum + p.lines);
    }
    int count = 0;
    for (const auto& [index, sum] : cells) count += sum > 0 ? 1 : 0;
    return count;
}

}  // namespace wcgen
