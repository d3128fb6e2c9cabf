// Numbers to text and back: numberText and the print form, the numeric scan of settings
// texts, strict numbers, rounding ties to even and the checked conversions.
#include "common/numbers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "common/run_error.h"

namespace wc {

namespace {

// Formats |value| with at most `digits` significant digits in the system's style; plain
// digits for magnitudes in [1E-04, 10^plainExponent), the exponent form elsewhere.
std::string formatReal(double value, int digits, int plainExponent) {
    if (value == 0.0 || std::isnan(value)) return " 0";
    std::string out(1, value < 0 ? '-' : ' ');
    double magnitude = std::fabs(value);
    if (std::isinf(magnitude)) return out + "1.#INF";

    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*e", digits - 1, magnitude);
    // buffer: d.ddddde[+-]XX
    std::string mantissa;
    const char* p = buffer;
    for (; *p && *p != 'e'; ++p) {
        if (*p != '.') mantissa += *p;
    }
    int exponent = std::atoi(p + 1);
    while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();

    // The decision between plain and exponent form is made on the rounded value.
    if (exponent >= -4 && exponent < plainExponent) {
        if (exponent >= 0) {
            std::size_t whole = static_cast<std::size_t>(exponent) + 1;
            if (mantissa.size() <= whole) {
                out += mantissa;
                out.append(whole - mantissa.size(), '0');
            } else {
                out += mantissa.substr(0, whole);
                out += '.';
                out += mantissa.substr(whole);
            }
        } else {
            out += '.';
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += mantissa;
        }
        return out;
    }
    out += mantissa[0];
    if (mantissa.size() > 1) {
        out += '.';
        out += mantissa.substr(1);
    }
    out += 'E';
    out += exponent < 0 ? '-' : '+';
    int absExponent = exponent < 0 ? -exponent : exponent;
    if (absExponent < 10) out += '0';
    out += std::to_string(absExponent);
    return out;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads the longest prefix of `s` that forms a number: sign, digits, point, digits,
// exponent. Returns the number of characters used (0 when there is no number).
std::size_t scanNumberPrefix(std::string_view s, std::string& canonical) {
    std::size_t i = 0;
    canonical.clear();
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') canonical += '-';
        ++i;
    }
    std::size_t digitsSeen = 0;
    while (i < s.size() && isDigit(s[i])) {
        canonical += s[i++];
        ++digitsSeen;
    }
    if (i < s.size() && s[i] == '.') {
        canonical += '.';
        ++i;
        while (i < s.size() && isDigit(s[i])) {
            canonical += s[i++];
            ++digitsSeen;
        }
    }
    if (digitsSeen == 0) {
        canonical.clear();
        return 0;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) exponent += s[j++];
        std::size_t expDigits = 0;
        while (j < s.size() && isDigit(s[j])) {
            exponent += s[j++];
            ++expDigits;
        }
        if (expDigits > 0) {
            canonical += exponent;
            i = j;
        }
    }
    return i;
}

double toDouble(const std::string& canonical) {
    double v = std::strtod(canonical.c_str(), nullptr);
    return v;
}

}  // namespace

std::string numberText(int32_t value) { return numberText(static_cast<int64_t>(value)); }

std::string numberText(int64_t value) {
    if (value < 0) {
        // Through unsigned so that the most negative value prints too.
        uint64_t magnitude = static_cast<uint64_t>(-(value + 1)) + 1;
        return "-" + std::to_string(magnitude);
    }
    return " " + std::to_string(value);
}

std::string numberText(double value) { return formatReal(value, 15, 15); }

std::string numberText(float value) { return formatReal(static_cast<double>(value), 7, 7); }

double numericScan(std::string_view text) {
    std::string compact;
    compact.reserve(text.size());
    for (char c : text) {
        if (!isBlank(c)) compact += c;
    }
    std::string canonical;
    if (scanNumberPrefix(compact, canonical) == 0) return 0.0;
    return toDouble(canonical);
}

std::optional<double> parseNumber(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    std::string_view core = text.substr(begin, end - begin);
    if (core.empty()) return std::nullopt;
    std::string canonical;
    if (scanNumberPrefix(core, canonical) != core.size()) return std::nullopt;
    return toDouble(canonical);
}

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

int32_t checkedInt32(int64_t value) {
    if (value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
        throw RunError(ErrorKind::Overflow,
                       "value" + numberText(value) + " does not fit a 32-bit integer");
    }
    return static_cast<int32_t>(value);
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
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.4f", value);
    double rounded = std::strtod(buffer, nullptr);
    return rounded == 0.0 ? 0.0 : rounded;
}

double percent4(double fraction) { return fixed4(fraction) * 100.0; }

}  // namespace wc
