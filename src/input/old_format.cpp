// Conversion of an old-format block file into a location file.
//
// The old file is first saved as "CODE.in1" and read from there, so converting again after
// restoring from that copy gives the same result. Two passes over the copy: the first finds
// the line-weighted centre (and takes the SwX, SwY and company texts of the last line), the
// second writes one record per small block and one per populated sub-block of each large
// block. Small blocks keep the exact texts of the old file; sub-blocks get newly formed
// numbers. The scatter draws come from the wirecenter's generator, re-seeded at the start
// of every wirecenter, so a file converts to the same location file alone or in a list.
#include "input/old_format.h"

#include <cmath>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/files.h"
#include "common/numbers.h"
#include "common/run_error.h"
#include "input/location_file.h"
#include "run/raster_grid.h"
#include "run/run_settings.h"
#include "run/wirecenter_run.h"

namespace wc {

namespace {

// The text at a 1-based character position, shorter (or empty) where the line ends early.
std::string_view columnText(std::string_view line, std::size_t position, std::size_t length) {
    if (position - 1 >= line.size()) return {};
    return line.substr(position - 1, length);
}

std::string trimmed(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && text[begin] == ' ') ++begin;
    while (end > begin && text[end - 1] == ' ') --end;
    return std::string(text.substr(begin, end - begin));
}

// Limits against inflation. A divided block becomes one record per populated sub-block and
// one generator draw per line, so a single 171-byte line with absurd counts or area could
// grow into hundreds of megabytes of location file and hours of raster work. The largest
// real census blocks hold a few thousand lines; 100,000 lines is far above any. The grid
// limit, 4096 x 4096 sub-blocks, is with the default 500-foot sub-block side a block of
// about 150,000 square miles, larger than any block there is.
constexpr int64_t kMaxBlockLines = 100000;
constexpr int64_t kMaxSubBlocks = int64_t{4096} * 4096;

// One line of the old file, with the fields it yields.
struct OldBlock {
    std::string number;
    std::string lonText, latText, areaText;
    double lon = 0, lat = 0, area = 0;
    int32_t households = 0;
    int16_t businesses = 0;
    int32_t lines = 0;  // households + businesses
    std::string SwX, SwY, company;
    std::string attributes[6];  // Bedrock, Hardness, Soil, WaterTbl, MinSlope, MaxSlope
};

// Runs a conversion that may fail and gives the failure the place in the old file.
template <typename F>
auto atPlace(F&& convert, const std::string& what, std::string_view text, const std::string& file,
             long line) {
    try {
        return convert();
    } catch (const RunError& error) {
        throw RunError(error.kind(), what + " \"" + std::string(text) + "\": " + error.message(),
                       file, line);
    }
}

OldBlock readOldBlock(std::string_view line, const std::string& file, long lineNumber) {
    OldBlock block;
    block.number = trimmed(columnText(line, 1, 15));
    std::string_view lon = columnText(line, 18, 10);
    std::string_view lat = columnText(line, 29, 10);
    std::string_view households = columnText(line, 40, 7);
    std::string_view businesses = columnText(line, 48, 7);
    std::string_view area = columnText(line, 56, 7);
    block.lonText = trimmed(lon);
    block.latText = trimmed(lat);
    block.areaText = trimmed(area);
    block.lon = numericScan(lon);
    block.lat = numericScan(lat);
    block.area = numericScan(area);
    block.households = atPlace([&] { return roundTo<int32_t>(numericScan(households)); }, "households",
                               trimmed(households), file, lineNumber);
    block.businesses = atPlace([&] { return roundTo<int16_t>(numericScan(businesses)); }, "businesses",
                               trimmed(businesses), file, lineNumber);
    block.lines =
        atPlace([&] { return checkedInt32(int64_t{block.households} + block.businesses); },
                "households + businesses", trimmed(households) + " + " + trimmed(businesses), file,
                lineNumber);
    // The businesses, 16 bits wide, stay below the bound by their type.
    if (block.households > kMaxBlockLines || block.lines > kMaxBlockLines) {
        throw RunError(ErrorKind::BadRecord,
                       "block " + quotedText(block.number) + " holds " +
                           trimmedNumberText(block.households) + " households and " +
                           trimmedNumberText(block.businesses) + " businesses; no real block " +
                           "holds more than " + trimmedNumberText(kMaxBlockLines) + " lines",
                       file, lineNumber);
    }
    block.SwX = trimmed(columnText(line, 63, 10));
    block.SwY = trimmed(columnText(line, 75, 10));
    block.company = trimmed(columnText(line, 95, 20));
    static constexpr std::size_t kAttributeColumns[6][2] = {{130, 8}, {139, 4}, {144, 8},
                                                            {153, 7}, {161, 7}, {169, 7}};
    for (int i = 0; i < 6; ++i) {
        block.attributes[i] =
            trimmed(columnText(line, kAttributeColumns[i][0], kAttributeColumns[i][1]));
    }
    return block;
}

// Households and businesses of the sub-blocks of one divided block, by sub-block number.
// A plain table for the usual grids; grids much finer than the block's lines (a tiny
// sub-block side under a large block) keep only the sub-blocks that receive lines, so the
// time follows the lines rather than the grid. Both are read in number order.
class SubBlockCounts {
  public:
    SubBlockCounts(int64_t count, int64_t lines)
        : count_(count), dense_(count <= kDenseLimit && count <= 16 * lines + 1024) {
        if (dense_) table_.assign(static_cast<std::size_t>(count), {0, 0});
    }
    void addHousehold(int64_t l) { at(l).first += 1; }
    void addBusiness(int64_t l) { at(l).second += 1; }

    // Calls visit(l, households, businesses) for every sub-block with counts, in number
    // order (sub-blocks never touched hold 0 and 0).
    template <typename V>
    void forEach(V&& visit) const {
        if (dense_) {
            for (int64_t l = 1; l <= count_; ++l) {
                const auto& c = table_[static_cast<std::size_t>(l - 1)];
                visit(l, c.first, c.second);
            }
        } else {
            for (const auto& [l, c] : sparse_) visit(l, c.first, c.second);
        }
    }

  private:
    static constexpr int64_t kDenseLimit = int64_t{1} << 22;
    std::pair<int32_t, int32_t>& at(int64_t l) {
        if (dense_) return table_[static_cast<std::size_t>(l - 1)];
        return sparse_[l];
    }
    int64_t count_;
    bool dense_;
    std::vector<std::pair<int32_t, int32_t>> table_;
    std::map<int64_t, std::pair<int32_t, int32_t>> sparse_;
};

// The sub-block that one draw r picks: the integer part of 1 + r x u x u.
int64_t pickSubBlock(float r, int32_t u, int64_t count) {
    int64_t l = static_cast<int64_t>(std::floor(1 + static_cast<double>(r) * u * u));
    // r < 1 keeps l within the grid; the guard only matters for grids beyond 2^29
    // sub-blocks, where the double product is no longer exact and can round up to u x u.
    return l > count ? count : l;
}

}  // namespace

int32_t subBlocksPerSide(double areaSquareFeet, int32_t subBlockSide) {
    return roundTo<int32_t>(std::sqrt(areaSquareFeet) / subBlockSide + 1);
}

namespace {

// Where the conversion's results go. A conversion writes the location file (and hands its
// records to the raster stage) and draws from the wirecenter's generator, and its first
// error ends it; a check writes nothing, draws nothing, and reports every error of a line
// before going on with the next line.
struct ConversionTarget {
    LocationFileBuilder* out = nullptr;
    RandomGenerator* random = nullptr;
    const std::function<void(const RunError&)>* report = nullptr;
    // The old line of every record written, in order.
    std::vector<int32_t>* convertedLines = nullptr;

    // Runs a step; in a check, an error is reported and false returned.
    template <typename F>
    bool attempt(F&& step) const {
        if (!report) {
            step();
            return true;
        }
        try {
            step();
            return true;
        } catch (const RunError& error) {
            (*report)(error);
            return false;
        }
    }
};

// Writes one record, read first as the location file's reader will read it: a field the
// record cannot carry (a comma in a text, a text where a number belongs) is an error naming
// the old file's line, not a line of the converted file. A check reports it. The record
// as read goes to the table the raster stage takes over.
void emitRecord(const ConversionTarget& target, const Projection& projection,
                std::initializer_list<std::string_view> fields, const std::string& file,
                long lineNumber) {
    std::string line;
    bool first = true;
    for (std::string_view field : fields) {
        if (!first) line += ',';
        first = false;
        line += field;
    }
    LocationRecord record;
    const bool readable = target.attempt([&] {
        try {
            readLocationRecord(line, record, file, lineNumber);
        } catch (const RunError& error) {
            throw RunError(error.kind(),
                           "the block's record in the location file would not read back: " +
                               error.message(),
                           file, lineNumber);
        }
        // A check converts nothing, so the raster stage never sees the record: the check
        // places it around the conversion's centre as the raster stage will.
        if (!target.report) return;
        try {
            projectLocation(projection, record.Lon, record.Lat);
        } catch (const RunError& error) {
            throw RunError(error.kind(),
                           "the block's record in the location file cannot be placed around "
                           "the centre: " + error.message(),
                           file, lineNumber);
        }
    });
    if (!readable || !target.out) return;
    target.out->record(line, record);
    if (target.convertedLines) target.convertedLines->push_back(static_cast<int32_t>(lineNumber));
}

// The centre pass: the line-weighted mean position of the blocks, and the last block, which
// supplies the SwX, SwY and company texts. Nothing when the blocks hold no lines.
struct CentrePass {
    double CenX = 0, CenY = 0;
    OldBlock last;
};

std::optional<CentrePass> centrePass(const fs::path& old, const std::string& file,
                                     const ConversionTarget& target) {
    double lonSum = 0, latSum = 0, lineSum = 0;
    CentrePass pass;
    {
        LineReader reader(old);
        std::string line;
        while (reader.next(line)) {
            target.attempt([&] {
                pass.last = readOldBlock(line, file, reader.lineNumber());
                lonSum += pass.last.lon * pass.last.lines;
                latSum += pass.last.lat * pass.last.lines;
                lineSum += pass.last.lines;
            });
        }
    }
    const bool centred = target.attempt([&] {
        if (lineSum == 0) {
            throw RunError(ErrorKind::DivisionByZero,
                           "the blocks of the old-format file hold no lines (households plus "
                           "businesses add up to 0), so the file has no line-weighted centre",
                           file);
        }
    });
    if (!centred) return std::nullopt;
    pass.CenX = lonSum / lineSum;
    pass.CenY = latSum / lineSum;
    return pass;
}

// The sub-blocks of a conversion: their side, the largest block copied whole, and the
// area text every sub-block record carries. Nothing when no side can be formed.
struct SubBlocks {
    int32_t side = 0;
    double blockAreaLimit = 0;
    std::string areaText;
};

std::optional<SubBlocks> subBlocksOf(const RunSettings& settings, const std::string& file,
                                     const ConversionTarget& target) {
    const double distanceLimit = numericScan(settings.distance_limit);
    const double divideFactor = numericScan(settings.block_divide_factor);
    double quotient = 0;
    SubBlocks sub;
    const bool sized = target.attempt([&] {
        if (divideFactor == 0) {
            throw RunError(ErrorKind::DivisionByZero,
                           "the Block divide factor \"" + settings.block_divide_factor +
                               "\" is 0, so the sub-block side (Distance limit / Block divide "
                               "factor) of the old-format file cannot be formed",
                           file);
        }
        quotient = distanceLimit / divideFactor;
        sub.side =
            atPlace([&] { return roundTo<int32_t>(quotient); },
                    "the sub-block side, Distance limit / Block divide factor",
                    settings.distance_limit + " / " + settings.block_divide_factor, file, 0);
    });
    if (!sized) return std::nullopt;
    sub.blockAreaLimit = quotient * quotient;
    const double sideMetres = sub.side / kFeetPerMetre;
    sub.areaText = trimmedNumberText(sideMetres * sideMetres / 1000);
    return sub;
}

// What the block pass needs besides the block.
struct BlockPass {
    const ConversionTarget& target;
    const Projection& projection;
    const SubBlocks& sub;
    const RunSettings& settings;
    const std::string& file;
};

// A small block is copied one to one, with the exact texts of the old file; one without
// lines is dropped.
void copySmallBlock(const BlockPass& pass, const OldBlock& block, long lineNumber) {
    if (block.lines <= 0) return;
    const std::string households = trimmedNumberText(block.households);
    const std::string businesses = trimmedNumberText(block.businesses);
    emitRecord(pass.target, pass.projection,
               {block.number, block.lonText, block.latText, households, businesses,
                block.attributes[0], block.attributes[1], block.attributes[2],
                block.attributes[3], block.attributes[4], block.attributes[5], block.areaText},
               pass.file, lineNumber);
}

// The block's centre and its sub-blocks per side; nothing (in a check) when the block
// cannot be divided.
std::optional<std::pair<ProjectedPoint, int32_t>> blockGrid(const BlockPass& pass,
                                                            const OldBlock& block,
                                                            double areaFeet, long lineNumber) {
    const int32_t side = pass.sub.side;
    const std::string& file = pass.file;
    ProjectedPoint centre;
    int32_t u = 0;
    const bool divisible = pass.target.attempt([&] {
        // A sub-block side of 0 (or less) cannot divide the block: the grid would need
        // no (or a negative number of) sub-blocks.
        if (side <= 0) {
            throw RunError(ErrorKind::DivisionByZero,
                           "block " + block.number + " is larger than a sub-block, but the " +
                               "sub-block side from Distance limit \"" +
                               pass.settings.distance_limit + "\" / Block divide factor \"" +
                               pass.settings.block_divide_factor + "\" is " +
                               trimmedNumberText(side) + " feet, so it cannot be divided",
                           file, lineNumber);
        }
        centre = atPlace([&] { return projectLocation(pass.projection, block.lon, block.lat); },
                         "the block position", block.lonText + " " + block.latText, file,
                         lineNumber);
        u = atPlace([&] { return subBlocksPerSide(areaFeet, side); },
                    "the sub-blocks per side of area", block.areaText, file, lineNumber);
        if (int64_t{u} * u > kMaxSubBlocks) {
            throw RunError(ErrorKind::BadRecord,
                           "block " + quotedText(block.number) + " of area " +
                               quotedText(block.areaText) + " would be divided into " +
                               trimmedNumberText(u) + " x " + trimmedNumberText(u) +
                               " sub-blocks of " + trimmedNumberText(side) +
                               " feet; no real block needs more than " +
                               trimmedNumberText(kMaxSubBlocks) + " (4096 x 4096)",
                           file, lineNumber);
        }
    });
    if (!divisible) return std::nullopt;
    return std::make_pair(centre, u);
}

// A large block is divided into a grid of u x u sub-blocks centred on its position, and
// its households and then its businesses are scattered over them, one draw each.
void divideLargeBlock(const BlockPass& pass, const OldBlock& block, double areaFeet,
                      long lineNumber) {
    const auto grid = blockGrid(pass, block, areaFeet, lineNumber);
    if (!grid) return;
    // Plain names, not a structured binding: the lambdas below capture them.
    const ProjectedPoint centre = grid->first;
    const int32_t u = grid->second;
    const int32_t side = pass.sub.side;
    const int64_t count = int64_t{u} * u;

    const double E = centre.x - static_cast<double>(int64_t{u - 1} * side) / 2;
    const double F = centre.y - static_cast<double>(int64_t{u - 1} * side) / 2;
    auto subBlockCentre = [&](double origin, int64_t index) {
        return roundTo<int32_t>(origin + static_cast<double>((index - 1) * side));
    };
    // The centres are monotonic in column and row: when the outermost ones fit, all do.
    const bool placed = pass.target.attempt([&] {
        atPlace(
            [&] {
                for (int64_t index : {int64_t{1}, int64_t{u}}) {
                    subBlockCentre(E, index);
                    subBlockCentre(F, index);
                }
                return 0;
            },
            "the sub-block centres of block", block.number, pass.file, lineNumber);
    });
    if (!placed || !pass.target.out) return;

    RandomGenerator& random = *pass.target.random;
    SubBlockCounts counts(count, block.households + int64_t{block.businesses});
    for (int64_t n = 1; n <= block.households; ++n) {
        counts.addHousehold(pickSubBlock(random.draw(), u, count));
    }
    for (int64_t n = 1; n <= block.businesses; ++n) {
        counts.addBusiness(pickSubBlock(random.draw(), u, count));
    }

    counts.forEach([&](int64_t l, int32_t households, int32_t businesses) {
        if (int64_t{households} + businesses <= 0) return;
        const int32_t x = subBlockCentre(E, (l - 1) % u + 1);
        const int32_t y = subBlockCentre(F, (l - 1) / u + 1);
        const GeoPoint position = unprojectLocation(pass.projection, x, y);
        emitRecord(pass.target, pass.projection,
                   {block.number, trimmedNumberText(position.Lon),
                    trimmedNumberText(position.Lat), trimmedNumberText(households),
                    trimmedNumberText(businesses), block.attributes[0], block.attributes[1],
                    block.attributes[2], block.attributes[3], block.attributes[4],
                    block.attributes[5], pass.sub.areaText},
                   pass.file, lineNumber);
    });
}

void convertBlocks(const fs::path& old, const std::string& file, const std::string& code,
                   const RunSettings& settings, const ConversionTarget& target) {
    const std::optional<CentrePass> centre = centrePass(old, file, target);
    if (!centre) return;
    const Projection projection = makeProjection(centre->CenX, centre->CenY);
    if (target.out) {
        target.out->header(code, centre->last.SwX, centre->last.SwY, numberText(centre->CenX),
                           numberText(centre->CenY), centre->last.company);
    }
    const std::optional<SubBlocks> sub = subBlocksOf(settings, file, target);
    if (!sub) return;

    // Block pass.
    const BlockPass pass{target, projection, *sub, settings, file};
    LineReader reader(old);
    std::string line;
    while (reader.next(line)) {
        const long lineNumber = reader.lineNumber();
        OldBlock block;
        if (!target.attempt([&] { block = readOldBlock(line, file, lineNumber); })) continue;
        const double areaFeet = block.area * 1000 * kFeetPerMetre * kFeetPerMetre;
        if (areaFeet <= sub->blockAreaLimit) {
            copySmallBlock(pass, block, lineNumber);
        } else {
            divideLargeBlock(pass, block, areaFeet, lineNumber);
        }
    }
}

// Whether the listed file is the copy itself (the list line names CODE.in1). The copy
// being the same file under another name (a link) is a run error: it is no copy at all,
// and taking it for one would replace the only old data with the conversion.
bool listedFileIsTheCopy(const fs::path& source, const fs::path& copy) {
    const bool isCopyAlready =
        equalIgnoringCase(source.lexically_normal().string(), copy.lexically_normal().string());
    if (!isCopyAlready && sameFile(source, copy)) {
        throw RunError(ErrorKind::FileAccess,
                       copy.filename().string() + ", where the old file is saved, is the same " +
                           "file as " + source.filename().string() + " through a link; " +
                           "converting would replace the old data, so nothing was changed",
                       copy.filename().string());
    }
    return isCopyAlready;
}

// The file the old data is read from: the copy "CODE.in1" saved first. When the list line
// already names the copy (its code is the same eight characters), the file is read where
// it is rather than copied over itself.
fs::path saveOldFile(const WirecenterRun& run, const fs::path& source) {
    const fs::path copy = run.resolve(run.code + ".in1");
    if (listedFileIsTheCopy(source, copy)) return source;
    copyFile(source, copy);
    run.files->added(copy);
    return copy;
}

}  // namespace

void convertOldFormat(WirecenterRun& run, const RunSettings& settings) {
    run.view.logLine("Reformatting input file, old file in *.in1.");

    const fs::path source = run.resolve(run.listLine);
    const fs::path old = saveOldFile(run, source);

    LocationFileBuilder out(run.locationFile());
    // The old line of every record written; handed to the run only once the file is
    // complete, so that no error of the conversion itself is taken for one of its output.
    std::vector<int32_t> convertedLines;
    convertBlocks(old, source.filename().string(), run.code, settings,
                  ConversionTarget{&out, &run.random, nullptr, &convertedLines});
    // The records go to the raster stage as written; it reads the file only when they
    // could not be taken over as they stand.
    run.locations = out.commit();
    run.convertedFrom = old.filename().string();
    run.convertedLines = std::move(convertedLines);
    run.files->added(out.target());
}

void checkOldFormat(const fs::path& file, const std::string& code, const RunSettings& settings,
                    const std::function<void(const RunError&)>& report) {
    try {
        listedFileIsTheCopy(file, resolveName(file.parent_path(), code + ".in1"));
    } catch (const RunError& error) {
        report(error);
        return;
    }
    convertBlocks(file, file.filename().string(), code, settings,
                  ConversionTarget{nullptr, nullptr, &report});
}

}  // namespace wc
