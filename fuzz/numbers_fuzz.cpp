// The numeric scan, the strict number and numberText on arbitrary texts.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/numbers.h"
#include "common/run_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    double scanned = wc::numericScan(text);
    std::string shown = wc::numberText(scanned);
    if (shown.empty() || (shown[0] != ' ' && shown[0] != '-')) std::abort();
    (void)wc::numberText(static_cast<float>(scanned));
    std::optional<double> strict = wc::parseNumber(text);
    if (strict && std::isfinite(*strict)) {
        // A text that is a number scans to the same value.
        if (text.find_first_of(" \t\r\n") == std::string::npos && wc::numericScan(text) != *strict)
            std::abort();
    }
    try {
        (void)wc::strictNumber(text, "fuzz");
        (void)wc::roundToInt32(scanned);
        (void)wc::roundToInt16(scanned);
        (void)wc::integerDivide(scanned, 3);
    } catch (const wc::RunError&) {
    }
    (void)wc::fixed4(scanned);
    return 0;
}
