// The old-format reader and conversion on arbitrary bytes. The first byte picks the
// Distance limit and Block divide factor texts (the two settings the conversion reads);
// the rest is the old file. Every input must end in a location file or a run error, never
// a crash, a hang or undefined behaviour; a location file it writes must then read back
// whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "app/recording_view.h"
#include "common/numbers.h"
#include "common/run_error.h"
#include "fuzz_folder.h"
#include "input/location_file.h"
#include "input/old_format.h"
#include "run/run_settings.h"
#include "run/wirecenter_run.h"

namespace fs = std::filesystem;

namespace {

struct SettingsPair {
    const char* distanceLimit;
    const char* blockDivideFactor;
};

// The defaults first, then the corners: a zero on either side, a tiny and a huge
// sub-block side, negative and non-numeric texts.
constexpr SettingsPair kSettings[] = {
    {"18000", "36"}, {"18000", "0"}, {"0", "36"},  {"1", "1000"},  {"1e12", "1"},
    {"-18000", "36"}, {"abc", "x"},  {"18000", "1e-9"}, {"100", "3"}, {"5", "7"},
};

// The scatter makes one draw per household and business. The conversion refuses a block
// of more than 100,000 lines in its first pass, before any draw, so such a file is quick
// and is always run. A file of many blocks each within the limit can still ask for
// millions of draws, slow by design rather than a hang: such a file is passed over above
// this total, far above the limit of one block, so the limit and the blocks around it are
// reached.
constexpr double kMaxBlockLines = 100000;
constexpr double kMaxScatteredLines = 2000000;

bool tooManyLines(std::string_view text) {
    double total = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        // The reader ends a line at LF, CR or CRLF.
        std::size_t end = text.find_first_of("\r\n", start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        double lines = 0;
        for (std::size_t position : {std::size_t{40}, std::size_t{48}}) {
            if (line.size() >= position) {
                double value = wc::numericScan(line.substr(position - 1, 7));
                if (!(value > -1e12 && value < 1e12)) return false;  // refused as it is read
                lines += value > 0 ? value : 0;
            }
        }
        if (lines > kMaxBlockLines) return false;  // refused in the first pass
        total += lines;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return total > kMaxScatteredLines;
}

const fs::path& folder() { return wcfuzz::fuzzFolder("old"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const SettingsPair& pair = kSettings[data[0] % (sizeof kSettings / sizeof kSettings[0])];
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (tooManyLines(text)) return 0;

    std::error_code ec;
    for (const char* name : {"OLDBLK01.dat", "OLDBLK01.in", "OLDBLK01.in1"}) {
        fs::remove(folder() / name, ec);
    }
    {
        std::ofstream out(folder() / "OLDBLK01.dat", std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }

    wc::RunSettings settings;
    settings.distance_limit = pair.distanceLimit;
    settings.block_divide_factor = pair.blockDivideFactor;
    wc::RecordingView view;
    wc::WirecenterRun run(view, folder(), [] { return 0.0; });
    run.listLine = "OLDBLK01.dat";
    run.code = "OLDBLK01";
    run.random.reseed();

    bool converted = false;
    try {
        wc::convertOldFormat(run, settings);
        converted = true;
    } catch (const wc::RunError&) {
    }
    // A failed conversion leaves no location file behind.
    if (!converted && fs::exists(folder() / "OLDBLK01.in", ec)) std::abort();
    if (converted) {
        // Every record was read back before it was written, so the file reads back whole,
        // one record for each old line the conversion noted.
        std::size_t records = 0;
        try {
            wc::LocationReader reader(run.locationFile());
            wc::Location location;
            while (reader.next(location)) ++records;
        } catch (const wc::RunError&) {
            std::abort();
        }
        if (records != run.convertedLines.size()) std::abort();
    }
    // No temporary file is left in the folder.
    for (const auto& entry : fs::directory_iterator(folder(), ec)) {
        if (entry.path().filename().string().rfind(".", 0) == 0) std::abort();
    }
    return 0;
}
