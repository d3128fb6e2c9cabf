// Numbers to text and back: numberText and the print form, the numeric scan of settings
// texts, strict numbers, rounding ties to even and the checked conversions.
#include "common/numbers.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/run_error.h"

namespace wc {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Texts up to this length are copied on the stack when a reading needs a changed copy
// (blanks taken out, a D exponent letter turned into E); longer ones, which no sane file
// holds, go to the heap.
constexpr std::size_t kStackText = 128;

// The length of the longest prefix of [s, s + n) that forms a number: an optional sign,
// digits with at most one point among them (at least one digit), and an exponent (E or D,
// optional sign, at least one digit) where one follows. 0 when there is no number.
std::size_t numberPrefix(const char* s, std::size_t n) {
    std::size_t i = 0;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < n && isDigit(s[i])) ++i, ++digits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && isDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < n && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        std::size_t j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
        const std::size_t exponentStart = j;
        while (j < n && isDigit(s[j])) ++j;
        if (j > exponentStart) i = j;
    }
    return i;
}

// The value of a number text beyond the type's range, which std::from_chars does not give:
// infinite when the text's magnitude is at least 1 (it overflowed), zero otherwise (it
// underflowed), with the text's sign, as strtod gives it. [first, last) is a number as
// numberPrefix accepts it, without a leading '+', with E as its exponent letter.
template <typename T>
T outOfRange(const char* first, const char* last) {
    const bool negative = *first == '-';
    const char* p = negative ? first + 1 : first;
    // The decimal exponent of the first significant digit: digits before the point after
    // leading zeros, or minus the zeros after the point, plus the written exponent.
    int64_t position = 0;
    while (p < last && *p == '0') ++p;
    while (p < last && isDigit(*p)) ++p, ++position;
    if (p < last && *p == '.') {
        ++p;
        if (position == 0) {
            while (p < last && *p == '0') ++p, --position;
        }
        while (p < last && isDigit(*p)) ++p;
    }
    int64_t exponent = 0;
    if (p < last && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negativeExponent = false;
        if (p < last && (*p == '+' || *p == '-')) negativeExponent = *p++ == '-';
        for (; p < last && isDigit(*p); ++p) {
            // Saturated well beyond any exponent a double or a single can hold.
            if (exponent < 1000000000) exponent = exponent * 10 + (*p - '0');
        }
        if (negativeExponent) exponent = -exponent;
    }
    const T magnitude = position + exponent > 0 ? std::numeric_limits<T>::infinity() : T(0);
    return negative ? -magnitude : magnitude;
}

// The value of a text that numberPrefix accepted whole, correctly rounded to T.
template <typename T>
T convertNumber(const char* text, std::size_t n) {
    const char* first = text;
    const char* last = text + n;
    if (*first == '+') ++first;  // std::from_chars takes no plus sign
    char buffer[kStackText];
    std::string longCopy;
    const char* d = first;
    while (d < last && *d != 'd' && *d != 'D') ++d;
    if (d != last) {
        // std::from_chars knows E only as the exponent letter.
        const std::size_t length = static_cast<std::size_t>(last - first);
        char* copy = buffer;
        if (length > sizeof buffer) {
            longCopy.assign(first, last);
            copy = longCopy.data();
        } else {
            std::memcpy(buffer, first, length);
        }
        copy[d - first] = 'E';
        first = copy;
        last = copy + length;
    }
    T value{};
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) return outOfRange<T>(first, last);
    return value;
}

// The text with blanks at both ends taken off.
std::string_view trimBlanks(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// The whole text as a number of type T; nullopt when it is none.
template <typename T>
std::optional<T> parseWhole(std::string_view text) {
    const std::string_view core = trimBlanks(text);
    if (core.empty() || numberPrefix(core.data(), core.size()) != core.size()) {
        return std::nullopt;
    }
    return convertNumber<T>(core.data(), core.size());
}

// Lays out the significant digits [mantissa, mantissa + length) (no trailing zeros, the
// first not 0) of a magnitude whose first digit stands for 10^exponent, in the system's
// style: plain digits for exponents in [-4, plainExponent), the exponent form elsewhere.
char* layOutDigits(char* out, const char* mantissa, std::size_t length, int exponent,
                   int plainExponent) {
    if (exponent >= -4 && exponent < plainExponent) {
        if (exponent >= 0) {
            const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
            if (length <= whole) {
                out = std::copy(mantissa, mantissa + length, out);
                out = std::fill_n(out, whole - length, '0');
            } else {
                out = std::copy(mantissa, mantissa + whole, out);
                *out++ = '.';
                out = std::copy(mantissa + whole, mantissa + length, out);
            }
        } else {
            *out++ = '.';
            out = std::fill_n(out, -exponent - 1, '0');
            out = std::copy(mantissa, mantissa + length, out);
        }
        return out;
    }
    *out++ = mantissa[0];
    if (length > 1) {
        *out++ = '.';
        out = std::copy(mantissa + 1, mantissa + length, out);
    }
    *out++ = 'E';
    *out++ = exponent < 0 ? '-' : '+';
    const int absExponent = exponent < 0 ? -exponent : exponent;
    if (absExponent < 10) *out++ = '0';
    return std::to_chars(out, out + 8, absExponent).ptr;
}

// The digits of std::to_chars's scientific form "d.dddde[+-]XX" (or "de[+-]XX") into
// `mantissa`, trailing zeros dropped; returns their count and sets the exponent.
std::size_t scientificDigits(const char* first, const char* last, char* mantissa,
                             int& exponent) {
    std::size_t length = 0;
    const char* p = first;
    for (; p < last && *p != 'e'; ++p) {
        if (*p != '.') mantissa[length++] = *p;
    }
    exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+'), last, exponent);
    while (length > 1 && mantissa[length - 1] == '0') --length;
    return length;
}

// Writes the magnitude of a finite non-zero value in the system's style with at most
// `digits` significant digits. std::to_chars with a precision gives exactly printf's
// "%.*e" digits, correctly rounded. This is the general way; the fast ways below give the
// same text for the values they take.
char* writeMagnitude(char* out, double magnitude, int digits, int plainExponent) {
    char scientific[64];
    const auto written = std::to_chars(scientific, scientific + sizeof scientific, magnitude,
                                       std::chars_format::scientific, digits - 1);
    char mantissa[32];
    int exponent = 0;
    const std::size_t length = scientificDigits(scientific, written.ptr, mantissa, exponent);
    // The decision between plain and exponent form is made on the rounded value.
    return layOutDigits(out, mantissa, length, exponent, plainExponent);
}

// A value in [0, 2^52) rounded to the nearest whole value, ties to even: adding 2^52 leaves
// no bits below the units, and the addition rounds to the nearest. Inline, where
// std::nearbyint is a library call without SSE 4.1.
double roundSmallHalfEven(double value) {
    constexpr double kUnitsOnly = 4503599627370496.0;  // 2^52
    return (value + kUnitsOnly) - kUnitsOnly;
}

// A whole magnitude below `limit` (10^digits) has at most `digits` digits, so it is its own
// rounding: its plain digits. nullptr for any other magnitude.
char* writeWholeMagnitude(char* out, double magnitude, double limit) {
    if (!(magnitude < limit)) return nullptr;
    const auto whole = static_cast<uint64_t>(magnitude);
    if (static_cast<double>(whole) != magnitude) return nullptr;
    return detail::putDecimalDigits(out, whole);
}

// Magnitudes within which writeShortDecimalMagnitude finds every value of at most 15
// significant digits: such a decimal is n / 10^k with n below 10^15 and k at most 21.
constexpr double kShortDecimalLow = 1e-7;
constexpr double kShortDecimalHigh = 1e15;

// A double that is the value of a decimal n / 10^k with n below 10^15 (k at most 22), as
// most values read from a file are: the decimal is then its 15-digit rounding (see
// writeShortestMagnitude). n and 10^k are exact doubles and their quotient is correctly
// rounded, so it equals the value exactly when the decimal reads back as the value. Tried
// for each k in turn; nullptr when none gives the value.
char* writeShortDecimalMagnitude(char* out, double magnitude) {
    static constexpr double kPowerOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    for (int k = 0; k < 23; ++k) {
        const double product = magnitude * kPowerOfTen[k];
        if (!(product < kShortDecimalHigh)) return nullptr;
        const double scaled = roundSmallHalfEven(product);
        // The value of such a decimal and the product carry one rounding each, so the
        // product differs from n by less than 2^-51 of itself; a product farther from a
        // whole number fails without the division.
        if (std::fabs(product - scaled) > product * 0x1p-50) continue;
        if (scaled / kPowerOfTen[k] != magnitude) continue;
        char mantissa[24];
        const auto whole = static_cast<uint64_t>(scaled);
        std::size_t length =
            static_cast<std::size_t>(detail::putDecimalDigits(mantissa, whole) - mantissa);
        const int exponent = static_cast<int>(length) - 1 - k;
        while (length > 1 && mantissa[length - 1] == '0') --length;
        return layOutDigits(out, mantissa, length, exponent, 15);
    }
    return nullptr;
}

// A double of 15 significant digits: when the shortest digits that read back as the value
// number at most 15, they are its 15-digit rounding. Any decimal of at most 15 digits
// survives the trip to a double and back to 15 digits (10^15 < 2^52: the 15-digit
// decimals lie farther apart than the doubles, so the one the shortest digits name is the
// nearest to the value). That holds for normal magnitudes only; nullptr for the others and
// for values whose shortest digits are longer.
char* writeShortestMagnitude(char* out, double magnitude) {
    if (!(magnitude >= std::numeric_limits<double>::min())) return nullptr;
    char scientific[32];
    const auto written = std::to_chars(scientific, scientific + sizeof scientific, magnitude,
                                       std::chars_format::scientific);
    char mantissa[24];
    int exponent = 0;
    const std::size_t length = scientificDigits(scientific, written.ptr, mantissa, exponent);
    if (length > 15) return nullptr;
    return layOutDigits(out, mantissa, length, exponent, 15);
}

// A single value of 7 significant digits, rounded exactly in double arithmetic: its 24-bit
// mantissa times 10^p (p up to 12, 5^12 < 2^28) needs at most 52 bits, so the product is
// exact and its rounding to a whole number, ties to even, is the 7-digit rounding of the
// value. Magnitudes in [1E-06, 1E+07) only; nullptr for the others.
char* writeSingleMagnitude(char* out, float single) {
    static constexpr double kPowerOfTen[13] = {1e0, 1e1, 1e2, 1e3, 1e4,  1e5, 1e6,
                                               1e7, 1e8, 1e9, 1e10, 1e11, 1e12};
    const double magnitude = static_cast<double>(single);
    if (!(magnitude >= 1e-6 && magnitude < 1e7)) return nullptr;
    // The decimal exponent from the binary one (log10 2 ~ 1233 / 4096), within one of the
    // exact one; the scaled value, exact, tells which.
    const int binary = static_cast<int>(std::bit_cast<uint64_t>(magnitude) >> 52) - 1023;
    int exponent = std::clamp((binary * 1233) >> 12, -6, 6);
    double scaled = magnitude * kPowerOfTen[6 - exponent];
    if (scaled >= 1e7 && exponent < 6) {
        ++exponent;
        scaled = magnitude * kPowerOfTen[6 - exponent];
    } else if (scaled < 1e6 && exponent > -6) {
        --exponent;
        scaled = magnitude * kPowerOfTen[6 - exponent];
    }
    if (!(scaled >= 1e6 && scaled < 1e7)) return nullptr;
    uint64_t digits = static_cast<uint64_t>(roundSmallHalfEven(scaled));
    if (digits == 10000000) {
        digits = 1000000;
        ++exponent;
    }
    char mantissa[8];
    detail::putDecimalDigits(mantissa, digits);
    std::size_t length = 7;
    while (length > 1 && mantissa[length - 1] == '0') --length;
    return layOutDigits(out, mantissa, length, exponent, 7);
}

// numberText of a real value into `out`, which holds kNumberTextSize characters.
template <typename Real>
std::size_t writeReal(char* out, Real value) {
    constexpr bool single = std::is_same_v<Real, float>;
    constexpr int digits = single ? 7 : 15;
    char* p = out;
    if (value == 0 || std::isnan(value)) {
        *p++ = ' ';
        *p++ = '0';
        return 2;
    }
    *p++ = value < 0 ? '-' : ' ';
    const double magnitude = std::fabs(static_cast<double>(value));
    if (std::isinf(magnitude)) {
        constexpr std::string_view kInfinity = "1.#INF";
        return static_cast<std::size_t>(std::copy(kInfinity.begin(), kInfinity.end(), p) - out);
    }
    char* end = nullptr;
    if constexpr (single) {
        end = writeWholeMagnitude(p, magnitude, 1e7);
        if (!end) end = writeSingleMagnitude(p, std::fabs(value));
    } else {
        end = writeShortDecimalMagnitude(p, magnitude);
        // Within those magnitudes a value it does not take has more than 15 digits.
        if (!end && !(magnitude >= kShortDecimalLow && magnitude < kShortDecimalHigh)) {
            end = writeShortestMagnitude(p, magnitude);
        }
    }
    if (!end) end = writeMagnitude(p, magnitude, digits, digits);
    return static_cast<std::size_t>(end - out);
}

}  // namespace

namespace detail {

std::size_t writeNumberText(char* out, int64_t value) {
    out[0] = value < 0 ? '-' : ' ';
    // Through unsigned so that the most negative value prints too.
    const uint64_t magnitude =
        value < 0 ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
    return static_cast<std::size_t>(putDecimalDigits(out + 1, magnitude) - out);
}

std::size_t writeNumberText(char* out, double value) { return writeReal(out, value); }

std::size_t writeNumberText(char* out, float value) { return writeReal(out, value); }

std::size_t writeNumberTextGenerally(char* out, double value) {
    char* p = out;
    if (value == 0.0 || std::isnan(value) || std::isinf(value)) return writeReal(out, value);
    *p++ = value < 0 ? '-' : ' ';
    return static_cast<std::size_t>(writeMagnitude(p, std::fabs(value), 15, 15) - out);
}

std::size_t writeNumberTextGenerally(char* out, float value) {
    char* p = out;
    if (value == 0.0f || std::isnan(value) || std::isinf(value)) return writeReal(out, value);
    *p++ = value < 0 ? '-' : ' ';
    return static_cast<std::size_t>(
        writeMagnitude(p, std::fabs(static_cast<double>(value)), 7, 7) - out);
}

}  // namespace detail

std::string numberText(int32_t value) { return numberText(static_cast<int64_t>(value)); }

std::string numberText(int64_t value) {
    char buffer[kNumberTextSize];
    return std::string(buffer, detail::writeNumberText(buffer, value));
}

std::string numberText(double value) {
    char buffer[kNumberTextSize];
    return std::string(buffer, detail::writeNumberText(buffer, value));
}

std::string numberText(float value) {
    char buffer[kNumberTextSize];
    return std::string(buffer, detail::writeNumberText(buffer, value));
}

double numericScan(std::string_view text) {
    const char* s = text.data();
    std::size_t n = text.size();
    // Blanks count nowhere in the scan; only a text that holds some needs a copy without.
    char buffer[kStackText];
    std::string longCopy;
    if (std::any_of(text.begin(), text.end(), isBlank)) {
        char* compact = buffer;
        if (n > sizeof buffer) {
            longCopy.resize(n);
            compact = longCopy.data();
        }
        std::size_t length = 0;
        for (char c : text) {
            if (!isBlank(c)) compact[length++] = c;
        }
        s = compact;
        n = length;
    }
    const std::size_t used = numberPrefix(s, n);
    return used == 0 ? 0.0 : convertNumber<double>(s, used);
}

std::optional<double> parseNumber(std::string_view text) { return parseWhole<double>(text); }

std::optional<float> parseSingleNumber(std::string_view text) {
    return parseWhole<float>(text);
}

namespace detail {

template <typename T>
const char* convertPlainDecimal(const char* first, const char* end, T& value) {
    // std::from_chars takes no plus sign; beyond the range the general reading decides.
    const char* start = *first == '+' ? first + 1 : first;
    T converted{};
    if (std::from_chars(start, end, converted, std::chars_format::general).ec != std::errc()) {
        return first;
    }
    value = converted;
    return end;
}

const char* convertPlainDecimal(const char* first, const char* end, double& value) {
    return convertPlainDecimal<double>(first, end, value);
}

const char* convertPlainDecimal(const char* first, const char* end, float& value) {
    return convertPlainDecimal<float>(first, end, value);
}

}  // namespace detail

double strictNumber(std::string_view text, std::string_view what) {
    std::optional<double> value = parseNumber(text);
    if (!value) {
        throw RunError(ErrorKind::TypeMismatch,
                       std::string(what) + " " + quotedText(text) + " is not a number");
    }
    return *value;
}

double roundHalfEven(double value) { return std::nearbyint(value); }

std::string messageNumberText(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-infinity" : "infinity";
    return trimmedNumberText(value);
}

void throwDoesNotFit(double value, int bits) {
    throw RunError(ErrorKind::Overflow, "value " + messageNumberText(value) + " does not fit a " +
                                            std::to_string(bits) + "-bit integer");
}

void throwDoesNotFitInt32(int64_t value) {
    throw RunError(ErrorKind::Overflow,
                   "value" + numberText(value) + " does not fit a 32-bit integer");
}

int32_t integerDivide(double dividend, double divisor) {
    int32_t a = roundTo<int32_t>(dividend);
    int32_t b = roundTo<int32_t>(divisor);
    if (b == 0) throw RunError(ErrorKind::DivisionByZero, "division by zero");
    if (a == std::numeric_limits<int32_t>::min() && b == -1) {
        throw RunError(ErrorKind::Overflow, "integer division overflows");
    }
    return a / b;
}

double fixed4(double value) {
    if (!std::isfinite(value)) return value;
    // Rounded from the value's exact decimal expansion (ties to even), not from value *
    // 10000, whose own rounding error can move a value across the halfway point
    // (0.12345 is slightly above the tie and gives .1235).
    // std::to_chars with a precision gives exactly printf's "%.4f".
    char buffer[400];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    double rounded = 0;
    std::from_chars(buffer, written.ptr, rounded);
    return rounded == 0.0 ? 0.0 : rounded;
}

double percent4(double fraction) { return fixed4(fraction) * 100.0; }

}  // namespace wc
