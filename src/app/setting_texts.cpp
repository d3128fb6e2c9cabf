// The settings' texts read strictly: what each box's text says against what the run's
// numeric scan will read it as, for the check before a run and the warning of every run.
#include "app/setting_texts.h"

#include <cmath>

#include "common/numbers.h"
#include "common/run_error.h"

namespace wc {

namespace {

enum class Conversion { Number, Whole, Strict };

SettingReading readingOf(SettingField field, const char* caption, const std::string& text,
                         Conversion conversion) {
    SettingReading reading{};
    reading.field = field;
    reading.caption = caption;
    reading.text = text;
    // Parsed whatever the conversion, because settingNote reports a text that is not wholly a
    // number. `wholeNumber` does not mean an integer: "500.5" sets it too.
    const std::optional<double> exact = parseNumber(text);
    reading.wholeNumber = exact.has_value();
    switch (conversion) {
        case Conversion::Number:
            reading.readAs = numericScan(text);
            break;
        case Conversion::Whole: {
            // Scanned first, then rounded with halves going to the even neighbour: "500.5" gives
            // 500, "501.5" gives 502.
            const double rounded = roundHalfEven(numericScan(text));
            // The range is tested on the rounded double: 2147483647.4 still fits, 2147483647.5
            // rounds up to 2147483648 and does not. `readAs` then stays empty.
            if (rounded >= -2147483648.0 && rounded <= 2147483647.0) {
                reading.readAs = rounded;
            } else {
                reading.endsRun = "is beyond the 32-bit range: the run ends with an overflow";
            }
            break;
        }
        case Conversion::Strict:
            // No scan here: "2k", which the other conversions read as 2, leaves `readAs` empty and
            // ends the run.
            if (exact) {
                reading.readAs = *exact;
            } else {
                reading.endsRun = "is not a number: the run ends with a type mismatch";
            }
            break;
    }
    return reading;
}

}  // namespace

std::vector<SettingReading> settingReadings(const RunSettings& s) {
    std::vector<SettingReading> readings = {
        readingOf(SettingField::RasterSize, "Raster Size", s.raster_size, Conversion::Whole),
        readingOf(SettingField::DistanceLimit, "Distance Limit", s.distance_limit,
                  Conversion::Number),
        readingOf(SettingField::LineLimit, "Line Limit", s.line_limit, Conversion::Whole),
        readingOf(SettingField::LineFill, "Line Fill %", s.line_limit_fill, Conversion::Number),
        readingOf(SettingField::BlockDivideFactor, "Block divide factor", s.block_divide_factor,
                  Conversion::Number),
        readingOf(SettingField::MaxPopCells, "Max pop cells", s.max_pop_cells,
                  Conversion::Strict),
        readingOf(SettingField::OptTime, "Minutes per wc", s.Opt_time, Conversion::Number),
    };
    // The raster grows in steps of its whole value: none at all cannot make a raster.
    SettingReading& raster = readings.front();
    // Relies on Raster Size being first in the list. The value is already rounded, so "0.5" counts
    // as 0. `readAs` is kept beside `endsRun`; a size beyond 32 bits has no `readAs` and keeps its
    // own message.
    if (raster.readAs && *raster.readAs <= 0) {
        raster.endsRun = "is read as " + trimmedNumberText(*raster.readAs) +
                         ": the raster needs a positive cell side, the run ends at the first "
                         "wirecenter";
    }
    return readings;
}

std::string settingNote(const SettingReading& reading, bool strict) {
    // Comes first, since a raster size of 0 also has a `readAs` and would otherwise get a milder
    // note or none.
    if (strict && !reading.endsRun.empty()) return reading.endsRun;
    if (!reading.wholeNumber) {
        // Reached without `strict` too, so a text with no usable value still gets its reason.
        if (!reading.readAs) return reading.endsRun;
        return "is read as " + trimmedNumberText(*reading.readAs);
    }
    // Catches true numbers changed by rounding: "500.5" in Line Limit gives "is read as 500",
    // while "500" gives no note.
    if (strict && reading.readAs) {
        const std::optional<double> exact = parseNumber(reading.text);
        if (exact && *exact != *reading.readAs) {
            return "is read as " + trimmedNumberText(*reading.readAs);
        }
    }
    return {};
}

}  // namespace wc
