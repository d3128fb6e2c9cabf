/*
 * Checks number formatting, text parsing and rounding against tables of literal inputs and
 * expected results. The formatting tests compare whole strings, so a leading or trailing blank
 * counts. The parsing tests set a scan that yields a value for each text in its table against a
 * strict conversion that throws RunError. The rounding tests sit at ties and at the ends of the
 * integer ranges, and two of them pass a rounded value back through numberText.
 */
#include "common/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/run_error.h"

namespace {

using wc::ErrorKind;
using wc::RunError;

// The first character is the sign place: a blank for zero and above, a minus below zero. Doubles
// keep 15 significant digits, so 999999999999999 stays plain while 1e15 turns to exponent form, as
// does 0.00001.
TEST(NumberText, DoublesIntegersAndSingles) {
    struct Case {
        double value;
        const char* text;
    };
    const Case doubles[] = {
        {0, " 0"},           {-0.0, " 0"},          {12, " 12"},
        {-12, "-12"},        {0.5, " .5"},          {-0.5, "-.5"},
        {-0.0625, "-.0625"}, {1.25, " 1.25"},       {0.0001, " .0001"},
        {0.00001, " 1E-05"}, {0.000015, " 1.5E-05"}, {1e15, " 1E+15"},
        {999999999999999, " 999999999999999"},      {-2.5e20, "-2.5E+20"},
        {1.0 / 3, " .333333333333333"},             {2.0 / 3, " .666666666666667"},
        {38.2732, " 38.2732"},  {0.1234 * 100, " 12.34"},
        {123456789.123, " 123456789.123"},
    };
    for (const Case& c : doubles) EXPECT_EQ(wc::numberText(c.value), c.text) << c.value;

    EXPECT_EQ(wc::numberText(int32_t{2147483647}), " 2147483647");
    EXPECT_EQ(wc::numberText(int32_t{-2147483647 - 1}), "-2147483648");
    EXPECT_EQ(wc::numberText(int64_t{5000000000}), " 5000000000");
    EXPECT_EQ(wc::numberText(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(wc::numberText(int16_t{-7}), "-7");

    EXPECT_EQ(wc::numberText(0.5f), " .5");
    EXPECT_EQ(wc::numberText(0.1f), " .1");
    // Singles keep seven significant digits: 12345678 has eight and is rounded to 1.234568E+07,
    // while 1234567 still fits in plain form.
    EXPECT_EQ(wc::numberText(12345678.0f), " 1.234568E+07");
    EXPECT_EQ(wc::numberText(1234567.0f), " 1234567");
    EXPECT_EQ(wc::numberText(3.3f), " 3.3");
    EXPECT_EQ(wc::numberText(-0.0f), " 0");
}

TEST(NumberText, PrintFormAndTrimmed) {
    EXPECT_EQ(wc::printForm(12), " 12 ");
    EXPECT_EQ(wc::printForm(-3), "-3 ");
    EXPECT_EQ(wc::trimmedNumberText(0.5), ".5");
    EXPECT_EQ(wc::trimmedNumberText(-0.5), "-.5");
    EXPECT_EQ(wc::trimmedNumberText(7), "7");
}

TEST(Conversions, NumericScan) {
    struct Case {
        const char* text;
        double value;
    };
    // Blanks are skipped even between digits, so " 1 5" is 15. The scan ends where the number
    // can't go on: "1.5.3" gives 1.5, and "1e" drops an exponent without digits.
    const Case cases[] = {{"12abc", 12}, {" 1 5", 15}, {"", 0},      {"abc", 0},
                          {"-.5", -0.5}, {"1e3", 1000}, {"1.5.3", 1.5}, {"  2.5  ", 2.5},
                          {"+7", 7},     {"1e", 1},     {"-", 0},      {".", 0},
                          {"3E-2x", 0.03}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(wc::numericScan(c.text), c.value) << c.text;
}

TEST(Conversions, StrictNumber) {
    EXPECT_DOUBLE_EQ(wc::strictNumber("1000", "Max pop cells"), 1000);
    EXPECT_DOUBLE_EQ(wc::strictNumber(" 2.5 ", "x"), 2.5);
    for (const char* bad : {"", "  ", "abc", "12abc", "1 5"}) {
        try {
            wc::strictNumber(bad, "Max pop cells");
            // Reached only when nothing was thrown; without it a bad text that was accepted would
            // pass unnoticed.
            ADD_FAILURE() << bad;
        } catch (const RunError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::TypeMismatch);
        }
    }
}

TEST(Conversions, RoundingTiesToEven) {
    struct Case {
        double value;
        int32_t rounded;
    };
    const Case cases[] = {{12.5, 12}, {13.5, 14}, {-2.5, -2}, {-3.5, -4}, {0.4999, 0},
                          {2147483647.4, 2147483647}, {-2147483648.5, -2147483647 - 1}};
    for (const Case& c : cases) EXPECT_EQ(wc::roundTo<int32_t>(c.value), c.rounded) << c.value;
    // 2147483647.5 is a tie whose even neighbour, 2147483648, no longer fits, whereas
    // -2147483648.5 above goes to the even -2147483648, which does.
    for (double bad : {2147483647.5, -2147483649.0, 1e300, std::nan("")}) {
        EXPECT_THROW(wc::roundTo<int32_t>(bad), RunError) << bad;
    }
    EXPECT_EQ(wc::roundTo<int16_t>(32767.4), 32767);
    EXPECT_THROW(wc::roundTo<int16_t>(40000), RunError);
    EXPECT_EQ(wc::integerDivide(7.5, 2), 4);    // 8 / 2
    EXPECT_EQ(wc::integerDivide(-7, 2), -3);    // toward zero
    EXPECT_EQ(wc::integerDivide(18000, 36), 500);
    // The operands are rounded before dividing, so 0.4 becomes a divisor of 0.
    EXPECT_THROW(wc::integerDivide(5, 0.4), RunError);
    EXPECT_DOUBLE_EQ(wc::fixed4(38.27318), 38.2732);
    // Exact binary ties at the fourth place go to the even neighbour.
    EXPECT_DOUBLE_EQ(wc::fixed4(0.03125), 0.0312);
    EXPECT_DOUBLE_EQ(wc::fixed4(0.09375), 0.0938);
    // Decided on the exact value: 0.12345 lies just above its tie, 0.00015 just below.
    EXPECT_DOUBLE_EQ(wc::fixed4(0.12345), 0.1235);
    EXPECT_DOUBLE_EQ(wc::fixed4(0.00015), 0.0001);
    EXPECT_DOUBLE_EQ(wc::fixed4(-2.71828), -2.7183);
    EXPECT_EQ(wc::numberText(wc::fixed4(-0.00001)), " 0");
    // The fraction is rounded to four places first: 0.123456 becomes 0.1235, then 12.35 percent.
    EXPECT_EQ(wc::numberText(wc::percent4(0.123456)), " 12.35");
}

}  // namespace
