// numberText's fast ways (whole values, the shortest digits of a double, a single's
// exact scaling) against the general way and against printf's "%.*e", on the values the
// files hold (short decimals read from text) and on the boundaries of the rules: the
// change to the exponent form, rounding at the last digit shown, ties, negative zero,
// subnormals and the ends of the range.
#include <gtest/gtest.h>

#include <charconv>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "common/numbers.h"
#include "reference/numbers_literal.h"

namespace {

template <typename Real>
std::string generalText(Real value) {
    char buffer[wc::kNumberTextSize];
    return std::string(buffer, wc::detail::writeNumberTextGenerally(buffer, value));
}

template <typename Real>
void expectSameText(Real value) {
    const std::string fast = wc::numberText(value);
    ASSERT_EQ(fast, wcref::numberTextLiteral(value)) << std::hexfloat << value;
    ASSERT_EQ(fast, generalText(value)) << std::hexfloat << value;
}

void expectBothWidths(double value) {
    expectSameText(value);
    expectSameText(-value);
    expectSameText(static_cast<float>(value));
    expectSameText(-static_cast<float>(value));
}

TEST(NumberWritingCompare, ShortDecimalsAsTheFilesHoldThem) {
    // Up to 17 significant digits with the point anywhere, as doubles and as singles read
    // from the same text: the shortest digits are the text itself up to 15 digits.
    std::mt19937_64 random(1815);
    for (int i = 0; i < 200000; ++i) {
        const int digits = 1 + static_cast<int>(random() % 17);
        std::string text;
        for (int d = 0; d < digits; ++d) text += static_cast<char>('0' + random() % 10);
        const int point = static_cast<int>(random() % (digits + 8)) - 4;
        if (point <= 0) {
            text.insert(0, std::string(static_cast<std::size_t>(-point), '0'));
            text.insert(0, ".");
        } else if (point < digits) {
            text.insert(static_cast<std::size_t>(point), ".");
        } else {
            text += std::string(static_cast<std::size_t>(point - digits), '0');
        }
        const double value = *wc::parseNumber(text);
        expectSameText(value);
        expectSameText(-value);
        const float single = *wc::parseSingleNumber(text);
        expectSameText(single);
    }
}

TEST(NumberWritingCompare, AnyBitPatternAndNeighboursOfTheBoundaries) {
    std::mt19937_64 random(2718);
    for (int i = 0; i < 100000; ++i) {
        const uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        expectSameText(value);
        float single;
        const auto singleBits = static_cast<uint32_t>(bits >> 16);
        std::memcpy(&single, &singleBits, sizeof single);
        expectSameText(single);
    }
    // Around every power of ten within reach of either form and around halfway points of
    // the 7th and 15th digits: the rounding may carry into a new decade, and the form is
    // chosen on the rounded value (9.9999995E-05 gives .0001).
    for (int exponent = -40; exponent <= 40; ++exponent) {
        const double power = std::pow(10.0, exponent);
        double below = power, above = power;
        for (int step = 0; step < 40; ++step) {
            expectBothWidths(below);
            expectBothWidths(above);
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, 1e300);
        }
        float singleBelow = static_cast<float>(power), singleAbove = singleBelow;
        for (int step = 0; step < 40; ++step) {
            expectSameText(singleBelow);
            expectSameText(singleAbove);
            singleBelow = std::nextafter(singleBelow, 0.0f);
            singleAbove = std::nextafter(singleAbove, 1e30f);
        }
        for (double halfway : {9.9999995, 9.99999999999999950, 1.0000005, 1.00000000000000050,
                               4.5, 1.2345675, 1.23456789012345}) {
            expectBothWidths(halfway * power);
        }
    }
}

TEST(NumberWritingCompare, SpecialValuesAndTies) {
    const double kSpecial[] = {0.0,
                               -0.0,
                               std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::min(),
                               std::nextafter(std::numeric_limits<double>::min(), 0.0),
                               std::numeric_limits<double>::max(),
                               1e15,
                               999999999999999.0,
                               999999999999999.5,
                               999999999999999.4,
                               9007199254740993.0,
                               0.0001,
                               0.00009999999999999999,
                               0.1 + 0.2,
                               1.0 / 3,
                               123456789.123,
                               5e-324,
                               1e-310};
    for (double value : kSpecial) expectBothWidths(value);
    // Single values that lie exactly halfway between two 7-digit texts round to even.
    const float kSingleTies[] = {1234567.5f, 1234566.5f, 8388607.5f, 999999.75f, 0.5f,
                                 9999999.0f, 16777216.0f, 1e-6f, 9.9999994e-7f,
                                 std::numeric_limits<float>::min(),
                                 std::numeric_limits<float>::denorm_min(),
                                 std::numeric_limits<float>::max()};
    for (float value : kSingleTies) {
        expectSameText(value);
        expectSameText(-value);
    }
    EXPECT_EQ(wc::numberText(1234567.5f), " 1234568");
    EXPECT_EQ(wc::numberText(1234566.5f), " 1234566");
    EXPECT_EQ(wc::numberText(-0.0), " 0");
    EXPECT_EQ(wc::numberText(0.1 + 0.2), " .3");
    EXPECT_EQ(wc::numberText(999999999999999.5), " 1E+15");
}

TEST(NumberWritingCompare, WholeNumbersAtEveryLength) {
    std::mt19937_64 random(31);
    auto expectInteger = [](int64_t value) {
        const std::string text = wc::numberText(value);
        ASSERT_EQ(text, (value < 0 ? "" : " ") + std::to_string(value));
        char buffer[wc::kNumberTextSize];
        if (value >= INT32_MIN && value <= INT32_MAX) {
            char* end = wc::detail::putTrimmedNumberText(buffer, static_cast<int32_t>(value));
            ASSERT_EQ(std::string(buffer, end), std::to_string(value));
        }
    };
    // 10^0 to 10^18, the largest power of ten a 64-bit integer holds.
    int64_t power = 1;
    for (int step = 0; step < 19; ++step) {
        for (int64_t value : {power - 1, power, power + 1}) {
            expectInteger(value);
            expectInteger(-value);
        }
        if (step < 18) power *= 10;
    }
    for (int64_t value : {int64_t{0}, int64_t{INT32_MIN}, int64_t{INT32_MAX},
                          std::numeric_limits<int64_t>::min(),
                          std::numeric_limits<int64_t>::max()}) {
        expectInteger(value);
    }
    for (int i = 0; i < 100000; ++i) {
        expectInteger(static_cast<int64_t>(random()) >> (random() % 64));
    }
}

// The 32-bit writing splits a value into groups of four digits by its magnitude: every
// value up to 2^20 and every value near a power of ten or the ends of the range, both
// signs, against std::to_chars.
TEST(NumberWritingCompare, WholeNumbersNearEverySplit) {
    auto expectSame = [](int32_t value) {
        char buffer[wc::kNumberTextSize];
        char plain[wc::kNumberTextSize];
        const char* end = wc::detail::putTrimmedNumberText(buffer, value);
        const auto written = std::to_chars(plain, plain + sizeof plain, value);
        ASSERT_EQ(std::string_view(buffer, end), std::string_view(plain, written.ptr)) << value;
    };
    for (int32_t value = 0; value <= (1 << 20); ++value) {
        expectSame(value);
        expectSame(-value);
    }
    std::vector<int64_t> centres = {INT32_MIN, INT32_MAX};
    for (int64_t power = 10; power <= INT32_MAX; power *= 10) centres.push_back(power);
    for (int64_t centre : centres) {
        for (int64_t value = centre - 1000; value <= centre + 1000; ++value) {
            if (value < INT32_MIN || value > INT32_MAX) continue;
            expectSame(static_cast<int32_t>(value));
            if (value > INT32_MIN) expectSame(static_cast<int32_t>(-value));
        }
    }
}

}  // namespace
