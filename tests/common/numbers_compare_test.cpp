// The engine's number reading and writing (std::from_chars, std::to_chars) against the
// plain rules with strtod and printf, on many generated texts and values: the same value,
// bit for bit, the sign of zero included, and the same text.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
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

// Plain decimals of every length: signs, leading zeros, 17 and more significant digits,
// fractions past the exact powers of ten, and values beyond both ends of the range and in
// the subnormals.
std::string plainDecimalText(std::mt19937_64& random) {
    auto digits = [&](std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('0' + random() % 10);
        return text;
    };
    // Mostly short, sometimes long, now and then far beyond a double's digits.
    auto length = [&]() -> std::size_t {
        switch (random() % 8) {
            case 0: return 0;
            case 1: return 17 + random() % 8;
            case 2: return random() % 400;
            default: return random() % 9;
        }
    };
    std::string text;
    switch (random() % 4) {
        case 0: text += '-'; break;
        case 1: text += '+'; break;
        default: break;
    }
    if (random() % 4 == 0) text += std::string(random() % 4, '0');
    text += digits(length());
    if (random() % 4 != 0) {
        text += '.';
        // Zeros after the point reach the subnormals and beyond.
        if (random() % 6 == 0) text += std::string(300 + random() % 40, '0');
        text += digits(length());
    }
    return text;
}

// The reading eight characters at a time against readPlainDecimal on the same text, which
// ends at an end mark (a NUL) with digits behind it, so that a word read or a run of
// digits counted past the mark shows. Where it reads the text, the same end and value;
// it must read every plain form of a short whole part and up to the exact digits.
template <typename T>
void checkAhead(const std::string& text, const char* plainEnd, T plainValue) {
    std::string marked = text;
    marked += '\0';
    marked += "9999999999999999";
    const std::size_t mark = std::min(text.find_first_not_of("0123456789.-+"), text.size());
    const char* first = marked.data();
    T value = -1;
    const char* end = wc::readPlainDecimalAhead(first, value);
    const std::size_t plainLength = static_cast<std::size_t>(plainEnd - text.data());
    if (end != first) {
        EXPECT_EQ(static_cast<std::size_t>(end - first), plainLength) << '"' << text << '"';
        EXPECT_EQ(bitsOf(value), bitsOf(plainValue)) << '"' << text << '"';
    }
    // The forms it must take: an optional minus, up to 7 whole digits, a point and up to
    // 15 more, no more digits than the quotient holds exactly, ended by the mark or by
    // anything else that is no digit and no point.
    const std::string_view form(text.data(), std::min(mark, plainLength));
    if (plainLength == 0 || form.size() != plainLength) return;
    const std::string_view digits = form.substr(form[0] == '-');
    if (form[0] == '+' || digits.empty() || text.compare(0, plainLength, form) != 0) return;
    const std::size_t point = std::min(digits.find('.'), digits.size());
    const std::size_t count = digits.size() - (point < digits.size());
    constexpr std::size_t kExact = std::is_same_v<T, float> ? 7 : 15;
    if (point <= 7 && digits.size() - point <= 16 && count >= 1 && count <= kExact) {
        EXPECT_NE(end, first) << "not taken: \"" << text << '"';
    }
}

TEST(NumbersCompare, PlainDecimalsReadAsTheGeneralReadingReadsThem) {
    std::mt19937_64 random(4711);
    auto check = [](const std::string& text) -> const char* {
        const char* first = text.data();
        const char* last = first + text.size();
        double value = -1;
        const char* end = wc::readPlainDecimal(first, last, value);
        if (end != first) {
            const std::string_view form(first, static_cast<std::size_t>(end - first));
            const std::optional<double> general = wc::parseNumber(form);
            EXPECT_TRUE(general) << '"' << text << '"';
            if (general) {
                EXPECT_EQ(bitsOf(value), bitsOf(*general)) << '"' << text << '"';
            }
        }
        checkAhead(text, end, value);
        float single = -1;
        const char* singleEnd = wc::readPlainDecimal(first, last, single);
        EXPECT_TRUE(singleEnd == first || singleEnd == end) << '"' << text << '"';
        if (singleEnd != first) {
            const std::string_view form(first, static_cast<std::size_t>(singleEnd - first));
            const std::optional<float> general = wc::parseSingleNumber(form);
            EXPECT_TRUE(general) << '"' << text << '"';
            if (general) {
                EXPECT_EQ(bitsOf(single), bitsOf(*general)) << '"' << text << '"';
            }
        }
        checkAhead(text, singleEnd, single);
        return end;
    };
    for (int i = 0; i < 100000; ++i) {
        const std::string text = plainDecimalText(random);
        const char* end = check(text);
        // A plain text of a finite, non-zero value (or of zero digits alone) is taken
        // whole; only the ends of the range go to the general reading.
        const std::optional<double> general = wcref::parseNumberLiteral(text);
        const bool hasDigit = text.find_first_of("0123456789") != std::string::npos;
        const bool allZero = text.find_first_of("123456789") == std::string::npos;
        if (hasDigit && std::isfinite(*general) && (*general != 0 || allZero)) {
            EXPECT_EQ(end, text.data() + text.size()) << '"' << text << '"';
        }
    }
    // Mantissas of 6 to 17 digits with the point anywhere: around the 7 and 15 digits up
    // to which the quotient is exact and beyond which the general conversion takes over.
    for (int i = 0; i < 100000; ++i) {
        const int bits = random() % 2 ? 20 + static_cast<int>(random() % 8)
                                      : 49 + static_cast<int>(random() % 8);
        std::string digits = std::to_string(random() % (uint64_t{1} << bits));
        const std::size_t fraction = random() % 26;
        if (digits.size() <= fraction) digits.insert(0, fraction + 1 - digits.size(), '0');
        if (fraction) digits.insert(digits.size() - fraction, ".");
        check(digits);
        check("-" + digits);
    }
    // Whatever follows the form is left to the caller, and texts of other forms are
    // refused or read only as far as their plain start.
    for (int i = 0; i < 100000; ++i) check(numberLikeText(random));
    const struct {
        const char* text;
        std::size_t length;
    } prefixes[] = {{"12,5", 2}, {"-1.5e3", 4}, {"7 ", 1}, {" 7", 0}, {"+", 0},
                    {"-.", 0},   {".5.", 2},    {"5.", 2}, {"1D2", 1}, {"", 0}};
    for (const auto& p : prefixes) {
        double value;
        const std::string_view text(p.text);
        EXPECT_EQ(wc::readPlainDecimal(text.data(), text.data() + text.size(), value),
                  text.data() + p.length)
            << '"' << p.text << '"';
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

// The roundings to whole numbers against nearbyint and trunc: halves and their
// neighbours, the edges of the 16- and 32-bit ranges, the magnitudes around 2^51 to 2^53
// where the shift by 1.5 x 2^52 stops being exact, any bit pattern, and the specials.
TEST(NumbersCompare, RoundingGivesWhatNearbyintGives) {
    std::mt19937_64 random(52);
    auto plain = [](double value, double low, double high) -> std::optional<int64_t> {
        const double r = std::nearbyint(value);
        if (!(r >= low && r <= high)) return std::nullopt;
        return static_cast<int64_t>(r);
    };
    auto check = [&](double value) {
        const std::optional<int32_t> r32 = wc::tryRoundTo<int32_t>(value);
        const std::optional<int64_t> p32 = plain(value, INT32_MIN, INT32_MAX);
        ASSERT_EQ(r32.has_value(), p32.has_value()) << value;
        if (r32) {
            ASSERT_EQ(*r32, *p32) << value;
        }
        const std::optional<int16_t> r16 = wc::tryRoundTo<int16_t>(value);
        const std::optional<int64_t> p16 = plain(value, INT16_MIN, INT16_MAX);
        ASSERT_EQ(r16.has_value(), p16.has_value()) << value;
        if (r16) {
            ASSERT_EQ(*r16, *p16) << value;
        }
        ASSERT_EQ(wc::isWholeNumber(value), value == std::trunc(value)) << value;
    };
    const double edges[] = {0.5, 1.5, 2.5, 32767.5, 32768.5, 2147483647.5, 2147483648.5,
                            4503599627370496.0 / 2, 4503599627370496.0, 6755399441055744.0,
                            9007199254740992.0, 1e300};
    for (double edge : edges) {
        double v = edge;
        for (int i = 0; i < 4; ++i) v = std::nextafter(v, 0.0);
        for (int i = 0; i < 9; ++i, v = std::nextafter(v, HUGE_VAL)) {
            check(v);
            check(-v);
            check(v - 1);
            check(-v + 1);
        }
    }
    for (int i = 0; i < 200000; ++i) {
        uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        check(value);
        const double scale = std::ldexp(1.0, static_cast<int>(random() % 60));
        check((static_cast<double>(random() % 4096) - 2048) / 4 * scale);
        check(std::uniform_real_distribution<>(-1e10, 1e10)(random));
    }
    for (double special : {0.0, -0.0, HUGE_VAL, -HUGE_VAL, std::nan(""),
                           std::numeric_limits<double>::denorm_min(), 0.49999999999999994}) {
        check(special);
    }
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
