// A whole wirecenter on arbitrary bytes: the location file through every stage after the
// start (raster, clustering, the reassignment passes, the full optimisation, the second
// reassignment, the totals and the cluster file), with the settings picked by the first
// three bytes: the method and the optimisation choice, the Line Limit, the Distance Limit
// and the Raster Size, corners included (limits of 0, negative, tiny and huge). Every
// input must end with a cluster file or a run error, never a crash, a hang or undefined
// behaviour; a run error leaves no cluster file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "app/recording_view.h"
#include "app/run_driver.h"
#include "common/run_error.h"
#include "fuzz_folder.h"
#include "run/run_settings.h"
#include "run/wirecenter_run.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kLineLimits[] = {"2000", "30", "1", "0", "-5", "1e9", "7.5", "x"};
constexpr const char* kDistanceLimits[] = {"18000", "3000", "0", "-100", "1e9", "250"};
constexpr const char* kRasterSizes[] = {"500", "100", "1", "5000", "1e6"};

template <typename T, std::size_t N>
const T& pick(const T (&table)[N], uint8_t byte) {
    return table[byte % N];
}

const fs::path& folder() { return wcfuzz::fuzzFolder("wc"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    wc::RunSettings settings;
    settings.use_divisive = data[0] % 3 == 0;
    settings.use_aglomerative = data[0] % 3 == 1;
    settings.use_nearestneighbor = data[0] % 3 == 2;
    settings.use_auto = (data[0] / 3) % 3 == 0;
    settings.use_fullopt = (data[0] / 3) % 3 == 1;
    settings.use_reassign = (data[0] / 3) % 3 == 2;
    settings.line_limit = pick(kLineLimits, data[1]);
    settings.distance_limit = pick(kDistanceLimits, data[2]);
    settings.raster_size = pick(kRasterSizes, static_cast<uint8_t>(data[1] >> 4));

    const fs::path input = folder() / "FUZZWC01.in";
    const fs::path output = folder() / "FUZZWC01.clu";
    std::error_code ec;
    fs::remove(output, ec);
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data) + 3, static_cast<std::streamsize>(size - 3));
    }
    // Only location-format files: the old format has its own target, and its conversion
    // would replace the input under the same name.
    {
        std::ifstream in(input, std::ios::binary);
        std::string first;
        std::getline(in, first);
        if (first.rfind("BLOCK", 0) != 0 && first.rfind("HOUSEHOLD", 0) != 0) return 0;
    }

    wc::RecordingView view;
    wc::WirecenterRun run(view, folder(), [] { return 0.0; });
    bool finished = false;
    try {
        wc::startWirecenter(run, "FUZZWC01.in");
        wc::processWirecenter(run, settings);
        finished = true;
    } catch (const wc::RunError&) {
    }
    if (fs::exists(output, ec) != finished) std::abort();
    return 0;
}
