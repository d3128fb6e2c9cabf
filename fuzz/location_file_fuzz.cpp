// The location-file reader on arbitrary bytes: it must end every input with records or a
// run error, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>

#include "common/run_error.h"
#include "input/location_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/wcluster-fuzz-" + std::to_string(::getpid()) + ".in";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        wc::LocationReader reader(path);
        wc::Location loc;
        while (reader.next(loc)) {
            (void)loc.lines();
        }
    } catch (const wc::RunError&) {
    }
    // Each line alone, as the format check and the centre-line reader see it.
    std::string text(reinterpret_cast<const char*>(data), size);
    (void)wc::isLocationFormat(text);
    (void)wc::parseCentreLine(text);
    return 0;
}
