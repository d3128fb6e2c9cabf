// The engine's number reading and writing (std::from_chars, std::to_chars) against the
// plain rules with strtod and printf, on many generated texts and values: the same value,
// bit for bit, the sign of zero included, and the same text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "common/numbers.h"
#include "reference/numbers_literal.h"

namespace {

uint64_t bitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Texts that look like numbers often enough to reach every branch: signs, points,
// exponents with E and D, blanks anywhere, long digit runs, exponents beyond the range,
// and stray letters.
std::string numberLikeText(std::mt19937_64& random) {
    static const char* const kPieces[] = {
        "0", "1", "5", "9", "00", "123", "4999999", "9999999", "17976931348623157",
        "2470328229206232", "000000000000000000000001", ".", ".", "e", "E", "d", "D",
        "+", "-", " ", "\t", "x", "e308", "e309", "e-324", "e-325", "D-46", "e38", "E39",
        "e+07", "5", "0000", "99999999999999999999", "1e", ",", "\r"};
    constexpr std::size_t kCount = sizeof kPieces / sizeof kPieces[0];
    std::string text;
    const int pieces = static_cast<int>(random() % 7);
    for (int i = 0; i < pieces; ++i) text += kPieces[random() % kCount];
    return text;
}

TEST(NumbersCompare, ReadingGivesTheValuesOfStrtod) {
    std::mt19937_64 random(20240618);
    for (int i = 0; i < 200000; ++i) {
        const std::string text = numberLikeText(random);
        EXPECT_EQ(bitsOf(wc::numericScan(text)), bitsOf(wcref::numericScanLiteral(text)))
            << '"' << text << '"';
        const std::optional<double> strict = wc::parseNumber(text);
        const std::optional<double> literal = wcref::parseNumberLiteral(text);
        ASSERT_EQ(strict.has_value(), literal.has_value()) << '"' << text << '"';
        if (strict) {
            EXPECT_EQ(bitsOf(*strict), bitsOf(*literal)) << '"' << text << '"';
        }
        const std::optional<float> single = wc::parseSingleNumber(text);
        const std::optional<float> once = wcref::parseSingleOnceLiteral(text);
        ASSERT_EQ(single.has_value(), once.has_value()) << '"' << text << '"';
        if (single) {
            EXPECT_EQ(bitsOf(*single), bitsOf(*once)) << '"' << text << '"';
        }
    }
}

TEST(NumbersCompare, SingleIsRoundedOnceFromTheText) {
    // Through a double the text becomes 9999999.5 exactly, which rounds to even, 1E+07.
    const char* text = "9999999.4999999999999";
    EXPECT_EQ(*wcref::parseSingleLiteral(text), 10000000.0f);
    EXPECT_EQ(*wc::parseSingleNumber(text), 9999999.0f);
    EXPECT_EQ(wc::numberText(*wc::parseSingleNumber(text)), " 9999999");
    EXPECT_EQ(*wc::parseSingleNumber("1D-46"), 0.0f);
    EXPECT_TRUE(std::isinf(*wc::parseSingleNumber("-1e39")));
}

TEST(NumbersCompare, WritingGivesTheTextsOfPrintf) {
    std::mt19937_64 random(77);
    auto check = [](double value) {
        ASSERT_EQ(wc::numberText(value), wcref::numberTextLiteral(value)) << value;
        const float single = static_cast<float>(value);
        ASSERT_EQ(wc::numberText(single), wcref::numberTextLiteral(single)) << single;
        ASSERT_EQ(bitsOf(wc::fixed4(value)), bitsOf(wcref::fixed4Literal(value))) << value;
    };
    for (int i = 0; i < 40000; ++i) {
        // Any bit pattern, then decimal values near powers of ten and halfway points,
        // where the digit count and the choice of form change.
        uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        check(value);
        const int exponent = static_cast<int>(random() % 44) - 22;
        const double decimal = static_cast<double>(random() % 100000000000000000ull) *
                               std::pow(10.0, exponent - 16);
        check(decimal);
        check(-decimal);
        check(std::nextafter(std::pow(10.0, exponent), 0.0));
        check(std::round(decimal * 1e4) / 1e4 + 0.00005);
    }
    for (double special : {0.0, -0.0, std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::max(), 1e15, 999999999999999.5,
                           9999999.5, 0.0001, 0.00009999999999999999}) {
        check(special);
    }
}

}  // namespace
