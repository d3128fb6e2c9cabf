// The number rules written out plainly, with the C library's strtod and printf: the numeric
// scan copies the text without its blanks and hands the number it finds to strtod; the
// strict reading trims the text and requires the whole of it to be that number; numberText
// prints with "%.*e" and rearranges the digits. The engine's versions read and write with
// std::from_chars and std::to_chars and must give the same values and texts on every input.
// MaxSlope is the one difference: the plain rule rounds it to double and then to single.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wcref {

double numericScanLiteral(std::string_view text);
std::optional<double> parseNumberLiteral(std::string_view text);
// Read as double, then rounded to single: the double rounding the engine no longer does.
std::optional<float> parseSingleLiteral(std::string_view text);
// Read with strtof, rounded once: what the engine's single reading must give.
std::optional<float> parseSingleOnceLiteral(std::string_view text);
std::string numberTextLiteral(double value);
std::string numberTextLiteral(float value);
double fixed4Literal(double value);

}  // namespace wcref
