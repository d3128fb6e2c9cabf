/*
 * Converts between numbers and text in both directions. On the reading side one scanner recognises
 * a number at the start of a text and rewrites it into a form the C library accepts; the lenient
 * reader takes whatever prefix it finds, while the strict readers demand that it cover the whole
 * trimmed text. On the writing side the digits come from snprintf and are laid out again in plain
 * or exponent form.
 */
#include "reference/numbers_literal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace wcref {

namespace {

// Here `digits` is the count of significant digits and `plainExponent` the first exponent written
// in E form. A value not below zero gets a blank where the minus sign would stand: 1234.5 gives
// the digits 12345 and exponent 3, hence " 1234.5".
std::string formatReal(double value, int digits, int plainExponent) {
    if (value == 0.0 || std::isnan(value)) return " 0";
    std::string out(1, value < 0 ? '-' : ' ');
    double magnitude = std::fabs(value);
    if (std::isinf(magnitude)) return out + "1.#INF";

    char buffer[64];
    // The exponent is taken from the printed text, after rounding, so a carry is already in it:
    // 999999999999999.9 at 15 digits prints as 1.00000000000000e+15 and comes out as " 1E+15".
    std::snprintf(buffer, sizeof buffer, "%.*e", digits - 1, magnitude);
    std::string mantissa;
    const char* p = buffer;
    for (; *p && *p != 'e'; ++p) {
        if (*p != '.') mantissa += *p;
    }
    int exponent = std::atoi(p + 1);
    while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();

    if (exponent >= -4 && exponent < plainExponent) {
        if (exponent >= 0) {
            // An exponent of 3 means 4 digits before the point, so 1200, with the digits 12, is
            // padded with two zeros.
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
            // No zero is written before the point: 0.05 has exponent -2, takes one zero after the
            // point and becomes " .05".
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
    // The exponent has at least two digits, as in " 1.5E-07".
    if (absExponent < 10) out += '0';
    out += std::to_string(absExponent);
    return out;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Returns how many characters belong to the number, 0 if there is no digit. For "12.5d3x" it
// returns 6 and leaves "12.5e3" in `canonical`; a leading plus is dropped.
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
    // D is rewritten as e, since strtod does not take it as an exponent mark. A mark without
    // digits stays outside the number: "12e+" yields "12" and a count of 2.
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

}  // namespace

double numericScanLiteral(std::string_view text) {
    std::string compact;
    // Blanks inside the text go too, so "1 2.5 ft" is read as 12.5.
    for (char c : text) {
        if (!isBlank(c)) compact += c;
    }
    std::string canonical;
    if (scanNumberPrefix(compact, canonical) == 0) return 0.0;
    return std::strtod(canonical.c_str(), nullptr);
}

namespace {

// The field without its outer blanks, in the form strtod and strtof read, when all of it
// is a number.
std::optional<std::string> canonicalField(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    std::string_view core = text.substr(begin, end - begin);
    if (core.empty()) return std::nullopt;
    std::string canonical;
    if (scanNumberPrefix(core, canonical) != core.size()) return std::nullopt;
    return canonical;
}

}  // namespace

std::optional<double> parseNumberLiteral(std::string_view text) {
    const std::optional<std::string> canonical = canonicalField(text);
    if (!canonical) return std::nullopt;
    return std::strtod(canonical->c_str(), nullptr);
}

std::optional<float> parseSingleLiteral(std::string_view text) {
    std::optional<double> value = parseNumberLiteral(text);
    if (!value) return std::nullopt;
    return static_cast<float>(*value);
}

// The two single readings part just above 1 + 2^-24: the double lands exactly on that tie and then
// rounds to 1, whereas strtof gives 1 + 2^-23.
std::optional<float> parseSingleOnceLiteral(std::string_view text) {
    const std::optional<std::string> canonical = canonicalField(text);
    if (!canonical) return std::nullopt;
    return std::strtof(canonical->c_str(), nullptr);
}

std::string numberTextLiteral(double value) { return formatReal(value, 15, 15); }
std::string numberTextLiteral(float value) {
    return formatReal(static_cast<double>(value), 7, 7);
}

double fixed4Literal(double value) {
    if (!std::isfinite(value)) return value;
    // The largest double has 309 digits before the point, which fits with sign, point and four
    // decimals.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.4f", value);
    double rounded = std::strtod(buffer, nullptr);
    // A small negative such as -0.00001 prints as -0.0000; this turns the negative zero into plain
    // 0.
    return rounded == 0.0 ? 0.0 : rounded;
}

}  // namespace wcref
