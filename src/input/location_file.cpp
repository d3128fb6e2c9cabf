// The location file: its four header lines, the centre line and one record per customer
// location, read with the type rules of each field and written back in the same form.
#include "input/location_file.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/numbers.h"
#include "common/run_error.h"
#include "run/wirecenter_run.h"

namespace wc {

namespace {

const char* const kFieldNames[12] = {"CBNum",    "Lon",      "Lat",      "HH",
                                     "Bus",      "Bedrock",  "Hardness", "Soil",
                                     "WaterTbl", "MinSlope", "MaxSlope", "Area"};

std::string_view skipLeadingBlanks(std::string_view field) {
    std::size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
    return field.substr(i);
}

// A number field as the general reading takes it: blanks in front skipped, a field of
// blanks 0; nullopt when it is no number.
std::optional<double> generalFieldNumber(std::string_view field) {
    const std::string_view text = skipLeadingBlanks(field);
    if (text.empty()) return 0.0;
    return parseNumber(text);
}

// MaxSlope as the general reading takes it, read straight into single precision so that
// its value is rounded once. A value beyond the single range whose double is finite is an
// overflow; one beyond even the double range stays infinite, as its double does.
struct SingleField {
    std::optional<float> value;  // nullopt: no number
    bool overflow = false;
};
SingleField generalFieldSingle(std::string_view field) {
    const std::string_view text = skipLeadingBlanks(field);
    if (text.empty()) return {0.0f};
    const std::optional<float> value = parseSingleNumber(text);
    if (!value) return {};
    if (std::fabs(*value) >= std::numeric_limits<float>::max()) {
        // Only at the edge of the range: whether the double exceeds the largest single.
        const double wide = *parseNumber(text);
        if (std::isfinite(wide) && std::fabs(wide) > std::numeric_limits<float>::max()) {
            return {value, true};
        }
        if (std::isinf(wide)) return {static_cast<float>(wide)};
    }
    return {value};
}

}  // namespace

bool isLocationFormat(std::string_view firstLine) {
    // A UTF-8 byte-order mark (files saved by spreadsheets carry one) is not part of the
    // format word; without this such a location file would be taken for an old block file
    // and "converted" into nonsense.
    if (firstLine.substr(0, 3) == "\xEF\xBB\xBF") firstLine.remove_prefix(3);
    return firstLine.substr(0, 5) == "BLOCK" || firstLine.substr(0, 9) == "HOUSEHOLD";
}

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) {
            fields.push_back(line.substr(start));
            break;
        }
        fields.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
    return fields;
}

LocationHeader parseCentreLine(std::string_view line) {
    std::vector<std::string_view> fields = splitFields(line);
    LocationHeader header;
    auto field = [&](std::size_t i) -> std::string_view {
        return i < fields.size() ? fields[i] : std::string_view{};
    };
    header.Wc_code = std::string(field(0));
    header.SwX = numericScan(field(1));
    header.SwY = numericScan(field(2));
    header.CenX = numericScan(field(3));
    header.CenY = numericScan(field(4));
    header.Company = std::string(skipLeadingBlanks(field(5)));
    return header;
}

namespace {

// Reads the fields of one record line in one pass from left to right. A field of the
// plain decimal form is converted where it stands; any other (blanks, an exponent, a
// malformed text) goes to the general reading of its whole field. Before anything is
// reported the number of fields is checked, so that a record out of step is named as such
// rather than by the first field that happens not to fit.
class RecordScan {
public:
    RecordScan(std::string_view line, const std::string& file, long lineNumber)
        : begin_(line.data()), end_(line.data() + line.size()), file_(file), line_(lineNumber) {}

    // Where the next field starts.
    const char* position() const { return p_; }

    // Reads field `index` (from 0), which starts at p_, and steps over it and its comma.
    [[gnu::always_inline]] std::string_view text(int index) {
        const char* fieldEnd = endOfField(p_);
        const char* start = p_;
        while (start != fieldEnd && (*start == ' ' || *start == '\t')) ++start;
        step(index, fieldEnd);
        return std::string_view(start, static_cast<std::size_t>(fieldEnd - start));
    }

    [[gnu::always_inline]] double number(int index) {
        const char* fieldEnd;
        const double value = numberField(index, fieldEnd);
        step(index, fieldEnd);
        return value;
    }

    [[gnu::always_inline]] int16_t bus(int index) {
        const char* fieldEnd;
        const std::optional<int16_t> bus = tryRoundTo<int16_t>(numberField(index, fieldEnd));
        if (!bus) busOutOfRange(field(fieldEnd));
        step(index, fieldEnd);
        return *bus;
    }

    [[gnu::always_inline]] float single(int index) {
        float value = 0.0f;
        const char* fieldEnd = p_;
        if (p_ != end_ && *p_ != ',') {
            fieldEnd = readPlainDecimal(p_, end_, value);
            // The edge of the single range is left to the general reading, which tells an
            // overflow from a value beyond even the double range.
            if (fieldEnd == p_ || (fieldEnd != end_ && *fieldEnd != ',') ||
                !(std::fabs(value) < std::numeric_limits<float>::max())) {
                fieldEnd = endOfField(p_);
                value = generalSingle(field(fieldEnd), index);
            }
        }
        step(index, fieldEnd);
        return value;
    }

private:
    // The number of the field that starts at p_, and where the field ends.
    [[gnu::always_inline]] double numberField(int index, const char*& fieldEnd) {
        double value = 0.0;
        fieldEnd = p_;
        // An empty field counts as 0.
        if (p_ != end_ && *p_ != ',') {
            fieldEnd = readPlainDecimal(p_, end_, value);
            if (fieldEnd == p_ || (fieldEnd != end_ && *fieldEnd != ',')) {
                fieldEnd = endOfField(p_);
                value = generalNumber(field(fieldEnd), index);
            }
        }
        return value;
    }

    const char* endOfField(const char* from) const {
        const void* comma = std::memchr(from, ',', static_cast<std::size_t>(end_ - from));
        return comma ? static_cast<const char*>(comma) : end_;
    }

    std::string_view field(const char* fieldEnd) const {
        return std::string_view(p_, static_cast<std::size_t>(fieldEnd - p_));
    }

    // After field `index`: the last one ends the line, every other one ends at a comma.
    [[gnu::always_inline]] void step(int index, const char* fieldEnd) {
        if (index == 11 ? fieldEnd != end_ : fieldEnd == end_) checkFieldCount();
        p_ = fieldEnd == end_ ? end_ : fieldEnd + 1;
    }

    void checkFieldCount() {
        if (!counted_) countFields();
    }

    // Out of line, as the rest of the general reading: the fields of nearly every record
    // need none of it, and the scan stays small enough to be inlined whole.
    [[gnu::noinline]] void countFields() {
        counted_ = true;
        const std::size_t fieldCount = static_cast<std::size_t>(std::count(begin_, end_, ',')) + 1;
        if (fieldCount != 12) {
            throw RunError(ErrorKind::BadRecord,
                           "record has " + std::to_string(fieldCount) +
                               " fields, a location needs 12",
                           file_, line_);
        }
    }

    [[noreturn, gnu::noinline]] void busOutOfRange(std::string_view field) {
        checkFieldCount();
        throw RunError(ErrorKind::Overflow,
                       "field Bus " + quotedText(field) + " is outside -32768 to 32767", file_,
                       line_);
    }

    [[noreturn, gnu::noinline]] void notANumber(std::string_view field, int index) {
        checkFieldCount();
        throw RunError(ErrorKind::BadRecord,
                       std::string("field ") + kFieldNames[index] + " " + quotedText(field) +
                           " is not a number",
                       file_, line_);
    }

    [[gnu::noinline]] double generalNumber(std::string_view field, int index) {
        const std::optional<double> value = generalFieldNumber(field);
        if (!value) notANumber(field, index);
        return *value;
    }

    [[gnu::noinline]] float generalSingle(std::string_view field, int index) {
        const SingleField single = generalFieldSingle(field);
        if (!single.value) notANumber(field, index);
        if (single.overflow) {
            checkFieldCount();
            throw RunError(ErrorKind::Overflow, "field MaxSlope is outside the single range",
                           file_, line_);
        }
        return *single.value;
    }

    const char* const begin_;
    const char* const end_;
    const char* p_ = begin_;
    const std::string& file_;
    const long line_;
    bool counted_ = false;  // the field count has been checked
};

}  // namespace

void readLocationRecord(std::string_view line, LocationRecord& record, const std::string& file,
                        long lineNumber) {
    RecordScan scan(line, file, lineNumber);
    record.CBNum = scan.text(0);
    record.Lon = scan.number(1);
    record.Lat = scan.number(2);
    record.HH = scan.number(3);
    record.Bus = scan.bus(4);
    const char* const attributes = scan.position();
    record.Bedrock = scan.number(5);
    record.Hardness = scan.text(6);
    record.Soil = scan.text(7);
    record.WaterTbl = scan.number(8);
    record.MinSlope = scan.number(9);
    record.MaxSlope = scan.single(10);
    // MaxSlope ended at a comma (a record of fewer fields is refused at its end).
    record.attributeFields =
        std::string_view(attributes, static_cast<std::size_t>(scan.position() - 1 - attributes));
    record.Area = scan.number(11);
}

AttributeValues attributeValues(std::string_view fields) {
    // Six fields at their five commas; the fields are short, so a plain walk.
    std::string_view field[6];
    const char* p = fields.data();
    const char* const last = p + fields.size();
    for (int i = 0; i < 5; ++i) {
        const char* q = p;
        while (q != last && *q != ',') ++q;
        field[i] = std::string_view(p, static_cast<std::size_t>(q - p));
        p = q == last ? last : q + 1;
    }
    field[5] = std::string_view(p, static_cast<std::size_t>(last - p));
    // The fields read without error when the record was read; the plain decimal form
    // first, as the record's reading takes it, which gives the general reading's value.
    auto number = [](std::string_view f) {
        double value = 0;
        const char* end = f.data() + f.size();
        if (!f.empty() && readPlainDecimal(f.data(), end, value) == end) return value;
        return generalFieldNumber(f).value_or(0);
    };
    AttributeValues values;
    values.Bedrock = number(field[0]);
    values.Hardness = skipLeadingBlanks(field[1]);
    values.Soil = skipLeadingBlanks(field[2]);
    values.WaterTbl = number(field[3]);
    values.MinSlope = number(field[4]);
    float single = 0;
    const char* end = field[5].data() + field[5].size();
    values.MaxSlope = !field[5].empty() && readPlainDecimal(field[5].data(), end, single) == end &&
                              std::fabs(single) < std::numeric_limits<float>::max()
                          ? single
                          : generalFieldSingle(field[5]).value.value_or(0);
    return values;
}

namespace {

// The texts while a whole file is read, in a buffer of its own that the table takes at
// the end. Texts read from the line reader's buffer are copied in one or two pieces of 16
// bytes, which that buffer holds readable beyond any field of a line in it (its end mark
// and read-ahead bytes follow the last line; a piece starts at most 16 bytes before the
// text's end): no call and no length-dependent copy for nearly every record.
//
// The attribute fields of a wirecenter repeat from record to record (a block's soil and
// slopes are those of its neighbours), so the fields last kept are remembered by their
// first sixteen bytes: a record whose fields are the same bytes as remembered ones, ended
// by a comma, reads as they did (they were checked in full then) and shares their text.
class FileTexts {
public:
    static constexpr std::size_t kChunk = 16;
    static_assert(LineReader::kReadAhead >= kChunk);

    std::size_t size() const { return size_; }
    // Where the record's attribute fields are kept: the remembered text they repeat (see
    // repeats), or else a copy of them added now. `buffered`: the view points into the line
    // reader's buffer, and the record was read by the one-pass scan, which asked repeats.
    [[gnu::always_inline]] std::size_t add(std::string_view fields, bool buffered) {
        if (buffered && repeated_) return repeatedOffset_;
        if (capacity_ - size_ < 2 * kChunk + fields.size()) grow(fields.size());
        const std::size_t offset = size_;
        char* const to = data_.get() + size_;
        size_ += fields.size();
        if (buffered && fields.size() <= 2 * kChunk) {
            std::memcpy(to, fields.data(), kChunk);
            if (fields.size() > kChunk) std::memcpy(to + kChunk, fields.data() + kChunk, kChunk);
            recent_[slot_] = Remembered{static_cast<uint32_t>(offset),
                                        static_cast<uint32_t>(fields.size())};
            return offset;
        }
        std::memcpy(to, fields.data(), fields.size());
        return offset;
    }
    void reserve(std::size_t bytes) {
        if (bytes > capacity_) resize(bytes);
    }
    std::string take() const { return std::string(data_.get(), size_); }

    // Whether the attribute fields that start at `p` (in the line reader's buffer) are
    // the bytes of remembered fields followed by a comma; their length then.
    [[gnu::always_inline]] bool repeats(const char* p, std::size_t& length) {
        const uint64_t first = detail::loadEight(p);
        // The next eight bytes as well (the read-ahead bytes cover them): fields that
        // begin alike (the same Bedrock and Hardness) and differ after would take each
        // other's slot.
        const uint64_t second = detail::loadEight(p + 8);
        slot_ = static_cast<std::size_t>(((first ^ (second * 0xC2B2AE3D27D4EB4Full)) *
                                          0x9E3779B97F4A7C15ull) >>
                                         (64 - kSlotBits));
        const Remembered r = recent_[slot_];
        repeated_ = false;
        // An empty slot has length 0 and never matches: fields hold five commas at least.
        if (r.length == 0) return false;
        // Piece by piece, to the first that differs: no piece is read that starts past the
        // first byte that is not the remembered text's, which is at or before the end
        // mark of the line reader's buffer (the text holds no control character), so the
        // read-ahead bytes cover it. The remembered text has 2 * kChunk bytes readable
        // after it in this buffer.
        const char* q = data_.get() + r.offset;
#if defined(__SSE2__)
        // Sixteen bytes a piece: a remembered text takes one or two.
        static_assert(kChunk == 16);
        const auto sameBytes = [](const char* a, const char* b) {
            return static_cast<unsigned>(_mm_movemask_epi8(
                _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)))));
        };
        unsigned same = sameBytes(p, q);
        std::size_t rest = r.length;
        if (rest > kChunk) {
            if (same != 0xFFFF) return false;
            same = sameBytes(p + kChunk, q + kChunk);
            rest -= kChunk;
        }
        const unsigned needed = (1u << rest) - 1;
        if ((same & needed) != needed) return false;
#else
        uint64_t diff = first ^ detail::loadEight(q);
        std::size_t k = 0;
        while (r.length - k > 8) {
            if (diff) return false;
            k += 8;
            diff = detail::loadEight(p + k) ^ detail::loadEight(q + k);
        }
        if (diff & (~uint64_t{0} >> (64 - 8 * (r.length - k)))) return false;
#endif
        if (p[r.length] != ',') return false;
        repeated_ = true;
        repeatedOffset_ = r.offset;
        length = r.length;
        return true;
    }

private:
    [[gnu::noinline]] void grow(std::size_t more) {
        resize(std::max(2 * capacity_, size_ + more + 2 * kChunk + 1024));
    }
    void resize(std::size_t capacity) {
        std::unique_ptr<char[]> bigger(new char[capacity]);
        if (size_) std::memcpy(bigger.get(), data_.get(), size_);
        data_ = std::move(bigger);
        capacity_ = capacity;
    }
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0, capacity_ = 0;

    // Fields of at most 2 * kChunk bytes, one a slot: a slot that another text hashes to
    // is written over. 1024 slots: a town's wirecenter holds a thousand or so distinct
    // sets of fields, and with fewer slots they keep throwing each other out (each slot
    // found again saves the checks of a record); more slots cost more to clear than they
    // find.
    static constexpr int kSlotBits = 10;
    struct Remembered {
        uint32_t offset = 0, length = 0;
    };
    Remembered recent_[std::size_t{1} << kSlotBits];
    std::size_t slot_ = 0;  // of the fields last asked about
    bool repeated_ = false;
    std::size_t repeatedOffset_ = 0;
};

// The record-by-record reading: no texts remembered.
struct NoRecentTexts {
    static bool repeats(const char*, std::size_t&) { return false; }
};

// The record lines nearly every file holds, read in one pass straight from the line
// reader's buffer, which also finds the line's end: twelve fields; texts without a control
// character (nor a blank in front where the record's texts are given); numbers empty or of
// the plain decimal form within the exact digits (readPlainDecimalAhead); a Bus that fits.
// Such a line reads the same as readLocationRecord reads it, field for field. Any other
// line (and one that runs into the end of the buffer) is left whole to the general
// reading, which gives every error.
class CommonRecordScan {
public:
    static constexpr std::size_t kNotCommon = static_cast<std::size_t>(-1);
    static_assert(LineReader::kReadAhead >= kDecimalReadAhead &&
                  LineReader::kReadAhead >= sizeof(uint64_t));

    // The line that starts at `first`, in bytes that a NUL ends (buffered()); its length,
    // or kNotCommon. No field runs past a NUL: it is a control character in a text, and
    // neither a digit nor a field's end after a number.
    // Without `values` the four attribute numbers are only checked (attributeNumber) and
    // the record keeps their fields' text alone, which attributeValues reads for the few
    // records whose attributes are written.
    // `recent` (FileTexts, or NoRecentTexts) tells attribute fields that repeat ones
    // checked before; those are taken as they stand.
    template <bool values, typename Recent>
    static std::size_t read(const char* first, LocationRecord& record, Recent& recent) {
        CommonRecordScan scan(first);
        const bool cbNum = values ? scan.text(record.CBNum) : scan.skipShortText();
        if (!(cbNum && scan.number(record.Lon) && scan.number(record.Lat) &&
              scan.wholeOrNumber(record.HH) && scan.bus(record.Bus))) {
            return kNotCommon;
        }
        const char* const attributes = scan.p_;
        bool common;
        if constexpr (values) {
            common = scan.number(record.Bedrock) && scan.text(record.Hardness) &&
                     scan.text(record.Soil) && scan.number(record.WaterTbl) &&
                     scan.number(record.MinSlope) && scan.number(record.MaxSlope);
        } else {
            std::size_t length;
            if (recent.repeats(attributes, length)) {
                scan.p_ = attributes + length + 1;
                common = true;
            } else {
                common = scan.attributeNumber() && scan.skipText() && scan.skipText() &&
                         scan.attributeNumber() && scan.attributeNumber() &&
                         scan.attributeNumber();
            }
        }
        if (!common) return kNotCommon;
        record.attributeFields =
            std::string_view(attributes, static_cast<std::size_t>(scan.p_ - 1 - attributes));
        if (!scan.last(record.Area)) return kNotCommon;
        return static_cast<std::size_t>(scan.p_ - first);
    }

private:
    explicit CommonRecordScan(const char* first) : p_(first) {}

    // The first byte of a word below '-': the comma, the control characters and the few
    // others below it (the blank, !"#$%&'()*+). The lowest byte flagged is exact (borrows
    // run upwards only); one at or above 0x80 is none.
    static uint64_t belowMinus(uint64_t word) {
        using detail::kEachByte;
        using detail::kHighBits;
        return (word - kEachByte * '-') & ~word & kHighBits;
    }

    [[gnu::always_inline]] bool text(std::string_view& out) {
        if (*p_ == ' ' || *p_ == '\t') return false;
        return skipText(out);
    }

    // A text whose leading blanks do not matter: one the table keeps as written (the
    // attribute fields, whose texts lose their blanks when they are read) or not at all
    // (CBNum), as the general reading would.
    [[gnu::always_inline]] bool skipText(std::string_view& out) {
        const char* q = p_;
        while (true) {
            uint64_t found;
            while (!(found = belowMinus(detail::loadEight(q)))) q += 8;
            q += std::countr_zero(found) >> 3;
            if (*q == ',') break;
            // A control character ends the one-pass reading; any other goes on the text.
            if (static_cast<unsigned char>(*q) < 0x20) return false;
            ++q;
        }
        out = std::string_view(p_, static_cast<std::size_t>(q - p_));
        p_ = q + 1;
        return true;
    }

    [[gnu::always_inline]] bool skipText() {
        std::string_view text;
        return skipText(text);
    }

    // skipText for a text that usually ends within sixteen bytes (CBNum): its comma and any
    // control character before it found in one look at them. The line reader's read-ahead
    // bytes cover the sixteen: the text starts at or before the buffer's end mark.
    [[gnu::always_inline]] bool skipShortText() {
#if defined(__SSE2__)
        static_assert(LineReader::kReadAhead >= 16);
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_));
        const auto commas = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(','))));
        // A control character (below 0x20) is its own minimum with 0x1F.
        const auto controls = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes)));
        if (commas != 0) {
            const unsigned before = (commas & (0u - commas)) - 1;  // the bytes before the comma
            if (controls & before) return false;
            p_ += std::countr_zero(commas) + 1;
            return true;
        }
        if (controls) return false;
#endif
        return skipText();
    }

    // An attribute number checked only: empty, or the plain decimal form (a minus sign,
    // digits with at most one point among them, one digit at least) ended by a comma. The
    // form is a finite number of either type whatever its digits, so the general reading
    // takes it without an error. Eight or more digits on either side of the point (and
    // anything else) go to the general reading, which decides.
    [[gnu::always_inline]] bool attributeNumber() {
        const char* q = p_ + (*p_ == '-');
        unsigned digits = detail::leadingDigits(detail::loadEight(q));
        q += digits;
        if (*q == '.') {
            const unsigned fraction = detail::leadingDigits(detail::loadEight(q + 1));
            q += 1 + fraction;
            digits += fraction;
        }
        // A sign or a point without a digit is no number; nothing at all is an empty field.
        if (*q != ',' || (digits == 0 && q != p_)) return false;
        p_ = q + 1;
        return true;
    }

    // A number field ended by a comma; an empty one counts as 0.
    template <typename T>
    [[gnu::always_inline]] bool number(T& out) {
        const char* q = readPlainDecimalAhead(p_, out);
        if (q == p_) out = 0;
        if (*q != ',') return false;
        p_ = q + 1;
        return true;
    }

    // A number field that is mostly a whole number of one to four digits (HH): such a
    // field straight to its value, which is the plain decimal form's; any other through
    // number.
    [[gnu::always_inline]] bool wholeOrNumber(double& out) {
        const uint64_t word = detail::loadEight(p_);
        const unsigned digits = detail::leadingDigits(word);
        if (digits - 1 < 4 && p_[digits] == ',') {
            out = static_cast<double>(detail::fewDigitsValue(word, digits));
            p_ += digits + 1;
            return true;
        }
        return number(out);
    }

    // Bus: a whole number of one to four digits, which always fits, straight to its
    // integer; any other number through its double, which must round into the range.
    [[gnu::always_inline]] bool bus(int16_t& out) {
        const bool negative = *p_ == '-';
        const char* q = p_ + negative;
        const uint64_t word = detail::loadEight(q);
        const unsigned digits = detail::leadingDigits(word);
        if (digits - 1 < 4 && q[digits] == ',') {
            const auto magnitude = static_cast<int16_t>(detail::fewDigitsValue(word, digits));
            out = negative ? static_cast<int16_t>(-magnitude) : magnitude;
            p_ = q + digits + 1;
            return true;
        }
        double value = 0;
        if (!number(value)) return false;
        const std::optional<int16_t> fits = tryRoundTo<int16_t>(value);
        if (!fits) return false;
        out = *fits;
        return true;
    }

    // The last field, ended by the line's end.
    [[gnu::always_inline]] bool last(double& out) {
        const char* q = readPlainDecimalAhead(p_, out);
        if (q == p_) out = 0;
        if (*q != '\r' && *q != '\n') return false;
        p_ = q;
        return true;
    }

    const char* p_;
};

// A record as read, with its texts copied out of the line.
Location locationOf(const LocationRecord& record) {
    Location loc;
    loc.CBNum = std::string(record.CBNum);
    loc.Lon = record.Lon;
    loc.Lat = record.Lat;
    loc.HH = record.HH;
    loc.Bus = record.Bus;
    loc.Bedrock = record.Bedrock;
    loc.Hardness = std::string(record.Hardness);
    loc.Soil = std::string(record.Soil);
    loc.WaterTbl = record.WaterTbl;
    loc.MinSlope = record.MinSlope;
    loc.MaxSlope = record.MaxSlope;
    loc.Area = record.Area;
    return loc;
}

}  // namespace

Location parseLocationRecord(std::string_view line, const std::string& file, long lineNumber) {
    LocationRecord record;
    readLocationRecord(line, record, file, lineNumber);
    return locationOf(record);
}

LocationReader::LocationReader(const fs::path& path)
    : lines_(path), file_(lines_.displayName()) {
    readHeader();
}

LocationReader::LocationReader(LineReader&& lines)
    : lines_(std::move(lines)), file_(lines_.displayName()) {
    readHeader();
}

void LocationReader::readHeader() {
    std::string_view line;
    for (long i = lines_.lineNumber() + 1; i <= 4; ++i) {
        if (!lines_.next(line)) {
            throw RunError(ErrorKind::BadRecord,
                           "the location file ends inside its four header lines", file_,
                           lines_.lineNumber());
        }
        if (i == 3) header_ = parseCentreLine(line);
    }
}

template <bool values, typename Recent>
[[gnu::always_inline]] inline bool LocationReader::nextCommon(LocationRecord& record,
                                                              Recent& recent) {
    if (holding_ || pendingBlank_) return false;
    const std::string_view ahead = lines_.buffered();
    if (ahead.empty()) return false;
    const std::size_t length = CommonRecordScan::read<values>(ahead.data(), record, recent);
    if (length == CommonRecordScan::kNotCommon) return false;
    lines_.takeLine(length);
    return true;
}

template <typename Recent, typename Take>
[[gnu::always_inline]] inline void LocationReader::readCommonLines(Recent& recent, Take&& take) {
    if (holding_ || pendingBlank_) return;
    // A record of the loop's own, whose address goes nowhere else: its fields can stay in
    // registers from the scan to the table.
    LocationRecord record;
    const std::string_view ahead = lines_.buffered();
    const char* const first = ahead.data();
    const char* const end = first + ahead.size();
    const char* p = first;
    long count = 0;
    bool lineFeedPending = false;
    // The reader's place is kept here and handed back at the end: each line's end as
    // takeLine finds it (the LF of a CRLF taken when the buffer holds it).
    while (p != end) {
        const std::size_t length = CommonRecordScan::read<false>(p, record, recent);
        if (length == CommonRecordScan::kNotCommon) break;
        p += length;
        const char lineEnd = *p++;
        if (lineEnd == '\r') {
            if (p == end) {
                lineFeedPending = true;
            } else if (*p == '\n') {
                ++p;
            }
        }
        ++count;
        take(record);
        if (lineFeedPending) break;
    }
    lines_.takeLines(static_cast<std::size_t>(p - first), count, lineFeedPending);
}

bool LocationReader::next(LocationRecord& record) {
    NoRecentTexts none;
    return nextCommon<true>(record, none) || nextLine(record);
}

bool LocationReader::nextLine(LocationRecord& record) {
    std::string_view line;
    while (holding_ || lines_.next(line)) {
        if (holding_) {
            line = heldLine_;
            holding_ = false;
        }
        if (pendingBlank_) {
            // A blank line followed by more lines is a blank line in the middle. The line
            // just read is kept for the next call, so a reader that goes on after the error
            // (the check before a run) sees every record.
            pendingBlank_ = false;
            heldLine_ = line;
            holding_ = true;
            throw RunError(ErrorKind::BadRecord, "blank line among the records", file_,
                           blankLine_);
        }
        if (line.empty()) {
            // Editors add a single empty line at the end of a file; accept that one only.
            pendingBlank_ = true;
            blankLine_ = lines_.lineNumber();
            continue;
        }
        readLocationRecord(line, record, file_, lines_.lineNumber());
        return true;
    }
    return false;
}

bool LocationReader::next(Location& location) {
    LocationRecord record;
    if (!next(record)) return false;
    location = locationOf(record);
    return true;
}

namespace {

// A record that cannot be placed around a centre that is no position in degrees (a NaN, an
// infinity, a value beyond a full turn, or a centre whose longitude scale is no number)
// is the centre line's fault: the error names line 3, not the record.
[[noreturn, gnu::noinline]] void cannotPlace(const RunError& error, const Projection& projection,
                                             const std::string& file, long recordLine) {
    constexpr long kCentreLine = 3;
    const bool centreIsAPosition = std::fabs(projection.CenX) <= 360 &&
                                   std::fabs(projection.CenY) <= 360 &&
                                   std::isfinite(projection.lonFeet);
    if (centreIsAPosition) throw RunError(error.kind(), error.message(), file, recordLine);
    throw RunError(error.kind(),
                   "the centre line's CenX " + messageNumberText(projection.CenX) +
                       " and CenY " + messageNumberText(projection.CenY) +
                       " are no position in degrees to place the records around (the feet "
                       "east of it, per degree, are " +
                       messageNumberText(projection.lonFeet / 360) + "; the record on line " +
                       std::to_string(recordLine) + " gives " + error.message() + ")",
                   file, kCentreLine);
}

[[gnu::always_inline]] inline ProjectedPoint placeRecord(const Projection& projection, double Lon,
                                                         double Lat, const std::string& file,
                                                         long recordLine) {
    try {
        return projectLocation(projection, Lon, Lat);
    } catch (const RunError& error) {
        cannotPlace(error, projection, file, recordLine);
    }
}

}  // namespace

ProjectedPoint projectRecord(const Projection& projection, const Location& location,
                             const fs::path& file, long recordLine) {
    return placeRecord(projection, location.Lon, location.Lat, file.filename().string(),
                       recordLine);
}

namespace {

// Where the Hardness and Soil texts of the records go: straight into the table's texts.
struct TableTexts {
    std::string& texts;
    std::size_t size() const { return texts.size(); }
    std::size_t add(std::string_view fields, bool) {
        const std::size_t offset = texts.size();
        texts += fields;
        return offset;
    }
};

// appendLocation, inline for the record loop of readLocationTable.
template <typename Texts>
[[gnu::always_inline]] inline void addLocation(LocationTable& table, const LocationRecord& record,
                                               Texts& texts, bool buffered) {
    const std::size_t index = table.size();
    const ProjectedPoint point =
        placeRecord(table.projection, record.Lon, record.Lat, table.file, table.lineOf(index));
    // The offsets are 32-bit: a file whose texts alone pass 4 GiB is refused.
    if (texts.size() + record.attributeFields.size() > UINT32_MAX) {
        throw RunError(ErrorKind::BadRecord, "the location file's texts are too large to hold",
                       table.file, table.lineOf(index));
    }
    const std::size_t offset = texts.add(record.attributeFields, buffered);
    table.attributes.push_back(LocationAttributes{
        static_cast<uint32_t>(offset), static_cast<uint32_t>(record.attributeFields.size())});
    table.points.push_back(point);
    table.lines.push_back(record.lines());
    table.area.push_back(record.Area);
}

}  // namespace

void appendLocation(LocationTable& table, const LocationRecord& record) {
    TableTexts texts{table.texts};
    addLocation(table, record, texts, false);
}

const LocationTable& locationTableOf(WirecenterRun& run, LineReader* opened) {
    if (!run.locations) {
        // The list line's file under the code's own name, exactly, is the code's file: the
        // run has it open, so the disk is not asked for the name again.
        if (opened && opened->path() == run.files->folder() / fs::path(run.code + ".in")) {
            run.locations = readLocationTable(std::move(*opened));
            return *run.locations;
        }
        const fs::path file = run.locationFile();
        if (opened && opened->path() == file) {
            run.locations = readLocationTable(std::move(*opened));
        } else {
            run.locations = readLocationTable(file);
        }
    }
    return *run.locations;
}

namespace {

// Room for about `records` records; Hardness and Soil take a few characters each.
void reserveLocations(LocationTable& table, std::size_t records) {
    table.points.reserve(records);
    table.lines.reserve(records);
    table.area.reserve(records);
    table.attributes.reserve(records);
}

}  // namespace

LocationTable readLocationTable(const fs::path& path) {
    return readLocationTable(LocationReader(path));
}

LocationTable readLocationTable(LineReader&& lines) {
    return readLocationTable(LocationReader(std::move(lines)));
}

LocationTable readLocationTable(LocationReader&& reader) {
    LocationTable table;
    table.file = reader.displayName();
    table.firstLine = 5;
    table.projection = makeProjection(reader.header().CenX, reader.header().CenY);
    // Room for the records the file's size suggests, so that the columns are not grown
    // (and their pages touched) again and again: a record line is rarely shorter than 60
    // bytes, so the guess stays near the file's own size in memory.
    const std::uintmax_t bytes = reader.lines_.sizeAtOpen();
    FileTexts texts;
    reserveLocations(table, static_cast<std::size_t>(bytes / 60));
    // The attribute fields take about a quarter of a record line, rarely a third.
    texts.reserve(static_cast<std::size_t>(bytes / 3));
    LocationRecord record;
    while (true) {
        reader.readCommonLines(texts, [&](const LocationRecord& common) {
            addLocation(table, common, texts, true);
        });
        if (!reader.nextLine(record)) break;
        addLocation(table, record, texts, false);
    }
    table.texts = texts.take();
    return table;
}

void writeLocationHeader(AtomicFileWriter& out, const std::string& code, const std::string& swX,
                         const std::string& swY, const std::string& cenX,
                         const std::string& cenY, const std::string& company) {
    out.writeLine("BLOCK");
    out.writeLine(kHeaderColumns);
    out.writeLine(code + "," + swX + "," + swY + "," + cenX + "," + cenY + "," + company);
    out.writeLine(kLocationColumns);
}

void writeLocation(AtomicFileWriter& out, const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) line += ',';
        line += fields[i];
    }
    out.writeLine(line);
}

}  // namespace wc

namespace wc {

namespace {

// The longest line handed over to the table as written; longer ones are read back.
constexpr std::size_t kHandOverLine = 4096;

// Whether the reader takes the line exactly as it stands: no line end or other control
// character inside it, and of a plain length.
bool plainLine(std::string_view line) {
    if (line.size() > kHandOverLine) return false;
    return std::none_of(line.begin(), line.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 && c != '\t';
    });
}

}  // namespace

LocationFileBuilder::LocationFileBuilder(const fs::path& target) : out_(target) {
    table_.file = target.filename().string();
    table_.firstLine = 5;
}

bool LocationFileBuilder::writeLine(std::string_view line) {
    out_.writeLine(std::string(line));
    ++lineNumber_;
    if (tableValid_ && !plainLine(line)) tableValid_ = false;
    return tableValid_ && !table_.failure;
}

void LocationFileBuilder::header(const std::string& code, const std::string& swX,
                                 const std::string& swY, const std::string& cenX,
                                 const std::string& cenY, const std::string& company) {
    writeLine("BLOCK");
    writeLine(kHeaderColumns);
    const std::string centre =
        code + "," + swX + "," + swY + "," + cenX + "," + cenY + "," + company;
    if (writeLine(centre)) {
        const LocationHeader header = parseCentreLine(centre);
        table_.projection = makeProjection(header.CenX, header.CenY);
    }
    writeLine(kLocationColumns);
}

void LocationFileBuilder::record(std::string_view line, const LocationRecord& record) {
    if (!writeLine(line)) return;
    try {
        appendLocation(table_, record);
    } catch (const RunError&) {
        // The reading of the file would stop here: the raster stage raises it there.
        table_.failure = std::current_exception();
    }
}

std::optional<LocationTable> LocationFileBuilder::commit() {
    out_.commit();
    if (!tableValid_) return std::nullopt;
    return std::move(table_);
}

}  // namespace wc
