// The numeric scan, the strict number and numberText on arbitrary texts.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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
    // The plain-decimal reading gives, bit for bit, what the general reading gives for the
    // part it takes.
    {
        const char* first = text.data();
        const char* last = first + text.size();
        double plain = 0;
        const char* end = wc::readPlainDecimal(first, last, plain);
        if (end != first) {
            const std::optional<double> general =
                wc::parseNumber(std::string_view(first, static_cast<std::size_t>(end - first)));
            if (!general || std::memcmp(&plain, &*general, sizeof plain) != 0) std::abort();
        }
        // Eight characters at a time, up to an end mark with digits behind it: where it
        // reads the text, what readPlainDecimal reads.
        std::string marked = text + '\0' + "99999999";
        double ahead = 0;
        const char* aheadEnd = wc::readPlainDecimalAhead(marked.data(), ahead);
        if (aheadEnd != marked.data() &&
            (aheadEnd - marked.data() != end - first || std::memcmp(&ahead, &plain, sizeof ahead) != 0))
            std::abort();
        float plainSingle = 0;
        end = wc::readPlainDecimal(first, last, plainSingle);
        if (end != first) {
            const std::optional<float> general = wc::parseSingleNumber(
                std::string_view(first, static_cast<std::size_t>(end - first)));
            if (!general || std::memcmp(&plainSingle, &*general, sizeof plainSingle) != 0)
                std::abort();
        }
        float aheadSingle = 0;
        aheadEnd = wc::readPlainDecimalAhead(marked.data(), aheadSingle);
        if (aheadEnd != marked.data() &&
            (aheadEnd - marked.data() != end - first ||
             std::memcmp(&aheadSingle, &plainSingle, sizeof aheadSingle) != 0))
            std::abort();
    }
    // numberText gives 15 significant digits, and the readers take its text back: the
    // conversion writes positions that the raster stage reads again. Kept away from the
    // ends of the range (where 15 digits round past the largest double, or subnormals
    // have fewer digits).
    const double magnitude = std::fabs(scanned);
    if (magnitude > 1e-300 && magnitude < 1e300) {
        std::optional<double> back = wc::parseNumber(wc::trimmedNumberText(scanned));
        if (!back || std::fabs(*back - scanned) > 1e-14 * magnitude) std::abort();
        const float single = static_cast<float>(scanned);
        if (std::isfinite(single) && std::fabs(single) > 1e-30f) {
            std::optional<double> backSingle = wc::parseNumber(wc::trimmedNumberText(single));
            if (!backSingle || std::fabs(*backSingle - single) > 1e-6 * std::fabs(single))
                std::abort();
        }
    }
    (void)wc::percent4(scanned);
    (void)wc::printForm(scanned);
    try {
        if (std::isfinite(scanned))
            (void)wc::checkedInt32(static_cast<int64_t>(std::fmod(scanned, 9.2e18)));
        (void)wc::strictNumber(text, "fuzz");
        (void)wc::roundTo<int32_t>(scanned);
        (void)wc::roundTo<int16_t>(scanned);
        (void)wc::integerDivide(scanned, 3);
    } catch (const wc::RunError&) {
    }
    (void)wc::fixed4(scanned);
    return 0;
}
