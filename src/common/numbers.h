// Numbers as the system shows, reads and rounds them. Every file, panel and plot line
// goes through these functions, so that a value reads the same wherever it appears.
//
//  - numberText: a blank (or the minus sign) and then the digits; whole values have no
//    decimal point, others at most 15 significant digits (doubles) or 7 (singles), no
//    trailing zeros and no 0 before the point (.5, -.0625). Magnitudes outside
//    [1E-04, 1E+15) (doubles) or [1E-04, 1E+07) (singles) take the exponent form 1.5E-05.
//  - printForm: numberText and one blank, the form of a number item in a line of text.
//  - Numbers are read with std::from_chars and written with std::to_chars (with the
//    precision of the digits shown, which gives printf's correctly rounded digits): both
//    are exact and independent of the locale.
//  - numericScan: the leading part of a text that reads as a number, blanks ignored
//    anywhere in it, 0 when there is none. strictNumber: the whole text must be a number.
//  - Rounding to whole numbers is to the nearest, ties to even, with an overflow error
//    outside the target range.
#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace wc {

// Room for the longest numberText (a 64-bit integer, or a double in the exponent form).
inline constexpr std::size_t kNumberTextSize = 32;

namespace detail {
// numberText into `out` (kNumberTextSize characters); returns its length.
std::size_t writeNumberText(char* out, int64_t value);
std::size_t writeNumberText(char* out, double value);
std::size_t writeNumberText(char* out, float value);
// The same through the general way alone (the digits rounded by std::to_chars with the
// precision shown), which the fast ways for common values must match.
std::size_t writeNumberTextGenerally(char* out, double value);
std::size_t writeNumberTextGenerally(char* out, float value);

// "00" to "99": whole numbers are written two digits at a time.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Two digits of `pair` (0 to 99) at `out`, copied as one 16-bit piece.
inline void putDigitPair(char* out, uint32_t pair) { std::memcpy(out, kDigitPairs + 2 * pair, 2); }

// Exactly four digits of `value` (0 to 9999), leading zeros included.
inline void putFourDigits(char* out, uint32_t value) {
    putDigitPair(out, value / 100);
    putDigitPair(out + 2, value % 100);
}

// One to four digits of `value` (0 to 9999), without leading zeros; returns their end.
inline char* putUpToFourDigits(char* out, uint32_t value) {
    if (value < 100) {
        if (value < 10) {
            *out = static_cast<char>('0' + value);
            return out + 1;
        }
        putDigitPair(out, value);
        return out + 2;
    }
    const uint32_t high = value / 100;
    const uint32_t low = value % 100;
    if (high < 10) {
        *out++ = static_cast<char>('0' + high);
    } else {
        putDigitPair(out, high);
        out += 2;
    }
    putDigitPair(out, low);
    return out + 2;
}

// The decimal digits of a 32-bit value, split by magnitude into groups of four, so that
// the common values (coordinates in feet, cluster numbers) take a few multiplications and
// no loop.
inline char* putDecimalDigits32(char* out, uint32_t value) {
    if (value < 10000) return putUpToFourDigits(out, value);
    if (value < 100000000) {
        out = putUpToFourDigits(out, value / 10000);
        putFourDigits(out, value % 10000);
        return out + 4;
    }
    out = putUpToFourDigits(out, value / 100000000);  // 1 to 42
    const uint32_t rest = value % 100000000;
    putFourDigits(out, rest / 10000);
    putFourDigits(out + 4, rest % 10000);
    return out + 8;
}

// The decimal digits of `value` at `out`; returns their end.
template <typename Unsigned>
inline char* putDecimalDigits(char* out, Unsigned value) {
    static_assert(std::is_unsigned_v<Unsigned>);
    if (static_cast<uint64_t>(value) <= UINT32_MAX) {
        return putDecimalDigits32(out, static_cast<uint32_t>(value));
    }
    // The digit count from the bit length (log10 2 ~ 1233 / 4096): that count or one more.
    static constexpr uint64_t kPowerOfTen[20] = {1ull, 10ull, 100ull, 1000ull, 10000ull,
                                                 100000ull, 1000000ull, 10000000ull,
                                                 100000000ull, 1000000000ull, 10000000000ull,
                                                 100000000000ull, 1000000000000ull,
                                                 10000000000000ull, 100000000000000ull,
                                                 1000000000000000ull, 10000000000000000ull,
                                                 100000000000000000ull, 1000000000000000000ull,
                                                 10000000000000000000ull};
    const int bits = 64 - __builtin_clzll(static_cast<uint64_t>(value) | 1);
    int length = (bits * 1233) >> 12;
    length += length < 20 && static_cast<uint64_t>(value) >= kPowerOfTen[length];
    if (length == 0) length = 1;
    char* const end = out + length;
    char* p = end;
    while (value >= 100) {
        const auto pair = static_cast<unsigned>(value % 100);
        value /= 100;
        p -= 2;
        putDigitPair(p, pair);
    }
    if (value >= 10) {
        putDigitPair(p - 2, static_cast<uint32_t>(value));
    } else {
        p[-1] = static_cast<char>('0' + value);
    }
    return end;
}

// Trimmed numberText of a whole number at `out` (room for kNumberTextSize characters);
// returns its end. Inline: the cluster file writes three for each customer location.
inline char* putTrimmedNumberText(char* out, int32_t value) {
    if (value < 0) {
        *out++ = '-';
        return putDecimalDigits32(out, 0u - static_cast<uint32_t>(value));
    }
    return putDecimalDigits32(out, static_cast<uint32_t>(value));
}
}  // namespace detail

std::string numberText(int32_t value);
std::string numberText(int64_t value);
std::string numberText(double value);
// Single precision: at most 7 significant digits.
std::string numberText(float value);

// Overloads for the other integer widths, so a 16-bit count prints like any integer.
inline std::string numberText(int16_t value) { return numberText(static_cast<int32_t>(value)); }
inline std::string numberText(long long value) { return numberText(static_cast<int64_t>(value)); }
inline std::string numberText(unsigned value) { return numberText(static_cast<int64_t>(value)); }
inline std::string numberText(std::size_t value) {
    return numberText(static_cast<int64_t>(value));
}

// numberText without its leading blank (a negative value keeps its minus sign).
template <typename T>
std::string trimmedNumberText(T value) {
    std::string text = numberText(value);
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    return text;
}

// Trimmed numberText appended to `out`, for lines built from many numbers.
inline void appendTrimmedNumberText(std::string& out, int64_t value) {
    char buffer[kNumberTextSize];
    const std::size_t length = detail::writeNumberText(buffer, value);
    out.append(buffer + (buffer[0] == ' '), buffer + length);
}
inline void appendTrimmedNumberText(std::string& out, int32_t value) {
    appendTrimmedNumberText(out, static_cast<int64_t>(value));
}
inline void appendTrimmedNumberText(std::string& out, double value) {
    char buffer[kNumberTextSize];
    const std::size_t length = detail::writeNumberText(buffer, value);
    out.append(buffer + (buffer[0] == ' '), buffer + length);
}
inline void appendTrimmedNumberText(std::string& out, float value) {
    char buffer[kNumberTextSize];
    const std::size_t length = detail::writeNumberText(buffer, value);
    out.append(buffer + (buffer[0] == ' '), buffer + length);
}

// numberText followed by one blank.
template <typename T>
std::string printForm(T value) {
    return numberText(value) + " ";
}

// The numeric scan of a setting's text ("12abc" -> 12, " 1 5" -> 15, "" -> 0).
double numericScan(std::string_view text);

// The whole text, blanks around it aside, read as a number; nullopt when it is none.
std::optional<double> parseNumber(std::string_view text);

// The same read as a single-precision number, rounded once from the decimal value of the
// text (through a double, "9999999.4999999999999" would round twice and give 1E+07 instead
// of 9999999). Beyond the single range it is infinite.
std::optional<float> parseSingleNumber(std::string_view text);

// The plain decimal form at the start of [first, last): an optional sign, then digits
// with at most one point among them (one digit at least), no blank and no exponent, the
// form nearly every number of a location file has. Returns where that form ends and sets
// `value` to what parseNumber (parseSingleNumber) gives for the form's text alone,
// correctly rounded. Returns `first` when no such form starts there or its value lies
// beyond the type's range: the general reading then decides. The caller checks that the
// form fills the field, which the general reading would otherwise see more of.
template <typename T>
const char* readPlainDecimal(const char* first, const char* last, T& value);

// readPlainDecimal eight characters at a time, for a text that ends at a character that is
// neither a digit nor a point, the end mark, which at least kDecimalReadAhead readable
// bytes follow (whatever they hold). Where it returns more than `first` it gives exactly
// what readPlainDecimal gives for the text up to its end mark. It leaves to
// readPlainDecimal (returns `first`) every form it does not take: a plus sign, eight or
// more digits before the point or more than fifteen after it, more digits than the
// quotient holds exactly, and no digit.
inline constexpr std::size_t kDecimalReadAhead = 8;
template <typename T>
const char* readPlainDecimalAhead(const char* first, T& value);

// The strict number: a text that is not a number (the empty text included) is a
// type-mismatch error naming what was being converted.
double strictNumber(std::string_view text, std::string_view what);

// Round to the nearest whole value, ties to even, kept as a double.
double roundHalfEven(double value);

// Whether a value is a whole number, as value == std::trunc(value) tells, without the call
// where it matters: below 2^51, adding and taking away 1.5 x 2^52 rounds to a whole number,
// which changes only a value that is none. Larger magnitudes, the infinities and NaN ask
// trunc.
inline bool isWholeNumber(double value) {
#if FLT_EVAL_METHOD == 0
    constexpr double kRoundingShift = 6755399441055744.0;
    if (std::fabs(value) < 2251799813685248.0) {
        return (value + kRoundingShift) - kRoundingShift == value;
    }
#endif
    return value == std::trunc(value);
}

// Round to the nearest whole value, ties to even, into the signed integer type T; nullopt
// when the rounded value lies outside T's range (NaN included).
template <typename T>
std::optional<T> tryRoundTo(double value) {
    static_assert(std::is_integral_v<T> && std::is_signed_v<T> && sizeof(T) <= 4);
#if FLT_EVAL_METHOD == 0
    // Adding and taking away 1.5 x 2^52 rounds to a whole number as nearbyint does (to
    // nearest, ties to even) wherever |value| < 2^51, in two instructions instead of a
    // call; beyond that the result, like the value, lies far outside any 32-bit range.
    // It needs additions rounded to double, hence the evaluation method.
    constexpr double kRoundingShift = 6755399441055744.0;
    const double r = (value + kRoundingShift) - kRoundingShift;
#else
    const double r = std::nearbyint(value);
#endif
    // The bounds of a type of at most 32 bits are exact doubles.
    if (!(r >= static_cast<double>(std::numeric_limits<T>::min()) &&
          r <= static_cast<double>(std::numeric_limits<T>::max()))) {
        return std::nullopt;
    }
    return static_cast<T>(r);
}

// The overflow error of a value that does not fit a `bits`-bit integer.
[[noreturn]] void throwDoesNotFit(double value, int bits);

// Trimmed numberText for an error message, where a NaN is "NaN" and an infinity
// "infinity" (or "-infinity"): numberText would show 0 or 1.#INF and so hide what went
// wrong.
std::string messageNumberText(double value);

// Round into the signed integer type T as above; an overflow error outside its range.
template <typename T>
T roundTo(double value) {
    if (std::optional<T> r = tryRoundTo<T>(value)) return *r;
    throwDoesNotFit(value, static_cast<int>(sizeof(T) * 8));
}

// The overflow error of checkedInt32, out of line so that the check itself inlines.
[[noreturn]] void throwDoesNotFitInt32(int64_t value);

// A 64-bit whole value into 32 bits; an overflow error outside the range.
inline int32_t checkedInt32(int64_t value) {
    if (value < INT32_MIN || value > INT32_MAX) throwDoesNotFitInt32(value);
    return static_cast<int32_t>(value);
}

// Integer division: both operands rounded to 32-bit integers first, then the quotient
// truncated toward zero. Division by zero is an error.
int32_t integerDivide(double dividend, double divisor);

// A value rounded to four decimal places, ties to even (elapsed minutes, the cost).
double fixed4(double value);

// A fraction as a percentage: rounded to four decimals first, then times 100.
double percent4(double fraction);

namespace detail {

// Powers of ten that the type holds exactly, and how many decimal digits always make an
// exact integer of it (10^15 < 2^53, 10^7 < 2^24): a quotient of two exact values is
// rounded once, so a mantissa of that many digits divided by one of these powers is the
// correctly rounded value of the decimal.
template <typename T>
struct ExactDecimal;
template <>
struct ExactDecimal<double> {
    static constexpr int kDigits = 15;
    static constexpr double kPowerOfTen[kDigits + 1] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,
                                                        1e6, 1e7,  1e8,  1e9,  1e10, 1e11,
                                                        1e12, 1e13, 1e14, 1e15};
};
template <>
struct ExactDecimal<float> {
    static constexpr int kDigits = 7;
    static constexpr float kPowerOfTen[kDigits + 1] = {1e0f, 1e1f, 1e2f, 1e3f,
                                                       1e4f, 1e5f, 1e6f, 1e7f};
};

// [first, end) in the plain form, converted by std::from_chars; `first` when its value
// lies beyond the range.
const char* convertPlainDecimal(const char* first, const char* end, double& value);
const char* convertPlainDecimal(const char* first, const char* end, float& value);

// Eight characters as one word, the first in the lowest byte on any byte order.
[[gnu::always_inline]] inline uint64_t loadEight(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
        uint64_t swapped = 0;
        for (int i = 0; i < 8; ++i) swapped |= ((word >> (8 * i)) & 0xFF) << (8 * (7 - i));
        word = swapped;
    }
    return word;
}

inline constexpr uint64_t kEachByte = 0x0101010101010101;
inline constexpr uint64_t kHighBits = 0x8080808080808080;

// The number of decimal digits at the start of a word, 0 to 8. A byte above '9' gets its
// high bit from the addition, one below '0' from the subtraction; a carry or borrow only
// runs upwards from a non-digit, so the lowest byte flagged is the first non-digit.
[[gnu::always_inline]] inline unsigned leadingDigits(uint64_t word) {
    const uint64_t nonDigit =
        ((word + kEachByte * (0x80 - 0x3A)) | (word - kEachByte * '0')) & kHighBits;
    return nonDigit ? static_cast<unsigned>(std::countr_zero(nonDigit)) >> 3 : 8;
}

// The value of the first `count` (1 to 8) characters of a word, all digits: shifted up so
// that they end the word behind leading zeros, then the digits combined in pairs, fours
// and the eight in three multiplications.
[[gnu::always_inline]] inline uint64_t digitsValue(uint64_t word, unsigned count) {
    uint64_t v = (word - kEachByte * '0') << (8 * (8 - count));
    v = v * 10 + (v >> 8);
    constexpr uint64_t kPairs = 0x000000FF000000FF;
    return (((v & kPairs) * (100 + (1000000ULL << 32))) +
            (((v >> 16) & kPairs) * (1 + (10000ULL << 32)))) >>
           32;
}

// The same for at most four digits, in 32 bits and one multiplication: the two pairs,
// the first times 100 plus the second, land in bits 16 to 31 of the product.
[[gnu::always_inline]] inline uint32_t fewDigitsValue(uint64_t word, unsigned count) {
    uint32_t v = (static_cast<uint32_t>(word) - 0x30303030u) << (8 * (4 - count));
    v = v * 10 + (v >> 8);
    return ((v & 0x00FF00FFu) * (1 + (100u << 16))) >> 16;
}

// digitsValue, through the shorter way where the count allows.
[[gnu::always_inline]] inline uint64_t anyDigitsValue(uint64_t word, unsigned count) {
    return count <= 4 ? fewDigitsValue(word, count) : digitsValue(word, count);
}

inline constexpr uint64_t kTenTo[9] = {1,      10,      100,      1000,     10000,
                                       100000, 1000000, 10000000, 100000000};

}  // namespace detail

// Inline: it runs for nearly every field of a location file, mostly on a few digits.
template <typename T>
inline const char* readPlainDecimal(const char* first, const char* last, T& value) {
    static_assert(std::is_same_v<T, double> || std::is_same_v<T, float>);
    using Exact = detail::ExactDecimal<T>;
    if (first == last) return first;
    const char* p = first;
    const bool negative = *p == '-';
    p += negative || *p == '+';
    // Beyond the exact digits the mantissa may wrap, but it is not used then.
    uint64_t mantissa = 0;
    const char* digits = p;
    for (unsigned d; p < last && (d = static_cast<unsigned char>(*p) - unsigned{'0'}) < 10; ++p) {
        mantissa = mantissa * 10 + d;
    }
    std::ptrdiff_t fraction = 0;
    std::ptrdiff_t count = p - digits;
    if (p < last && *p == '.') {
        const char* fractionStart = ++p;
        for (unsigned d; p < last && (d = static_cast<unsigned char>(*p) - unsigned{'0'}) < 10;
             ++p) {
            mantissa = mantissa * 10 + d;
        }
        fraction = p - fractionStart;
        count += fraction;
    }
    if (count == 0) return first;
    if (count > Exact::kDigits) return detail::convertPlainDecimal(first, p, value);
    // At most 15 digits: the mantissa is well inside the signed range, whose conversion
    // is the cheaper one.
    T magnitude = static_cast<T>(static_cast<int64_t>(mantissa));
    if (fraction != 0) magnitude /= Exact::kPowerOfTen[fraction];
    value = negative ? -magnitude : magnitude;
    return p;
}

namespace detail {
// readPlainDecimalAhead after its sign, which `negative` tells.
template <typename T, bool negative>
[[gnu::always_inline]] inline const char* readUnsignedDecimalAhead(const char* first, const char* p,
                                                                 T& value) {
    static_assert(std::is_same_v<T, double> || std::is_same_v<T, float>);
    using Exact = detail::ExactDecimal<T>;
    const uint64_t wholeWord = loadEight(p);
    const unsigned whole = leadingDigits(wholeWord);
    if (whole == 8) return first;
    p += whole;
    uint64_t mantissa = 0;
    unsigned fraction = 0;
    if (*p == '.') {
        ++p;
        const uint64_t word = loadEight(p);
        fraction = leadingDigits(word);
        if (fraction < 8 && whole + fraction <= 8) {
            // Both sides of the point in one word: the whole digits, then the fraction's
            // moved down over the point.
            if (whole + fraction == 0) return first;
            const uint64_t wholeBytes = (uint64_t{1} << (8 * whole)) - 1;
            mantissa = anyDigitsValue((wholeWord & wholeBytes) | (word << (8 * whole)),
                                      whole + fraction);
        } else if (fraction < 8) {
            mantissa = (whole ? anyDigitsValue(wholeWord, whole) : 0) * kTenTo[fraction] +
                       digitsValue(word, fraction);
        } else {
            const uint64_t more = loadEight(p + 8);
            const unsigned further = leadingDigits(more);
            if (further == 8) return first;
            mantissa = (whole ? digitsValue(wholeWord, whole) : 0) * kTenTo[8] +
                       digitsValue(word, 8);
            if (further) mantissa = mantissa * kTenTo[further] + digitsValue(more, further);
            fraction += further;
        }
        p += fraction;
    } else {
        if (whole == 0) return first;
        mantissa = anyDigitsValue(wholeWord, whole);
    }
    // Beyond the exact digits the mantissa may have wrapped; it is not used then.
    if (whole + fraction > static_cast<unsigned>(Exact::kDigits)) return first;
    // The same quotient as readPlainDecimal, so the same value to the last bit.
    T magnitude = static_cast<T>(static_cast<int64_t>(mantissa));
    if (fraction != 0) magnitude /= Exact::kPowerOfTen[fraction];
    value = negative ? -magnitude : magnitude;
    return p;
}
}  // namespace detail

template <typename T>
[[gnu::always_inline]] inline const char* readPlainDecimalAhead(const char* first, T& value) {
    // Every run of digits stops at the end mark at the latest, so no word is read from
    // further than kDecimalReadAhead bytes beyond it. The sign is a branch: each field of a
    // file nearly always has the same one.
    if (*first == '-') return detail::readUnsignedDecimalAhead<T, true>(first, first + 1, value);
    return detail::readUnsignedDecimalAhead<T, false>(first, first, value);
}

}  // namespace wc
