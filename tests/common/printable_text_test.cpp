/*
 * Checks that control characters and bytes that aren't valid UTF-8 come out as visible escapes
 * while printable text passes unchanged, and that quotedText applies the same escaping and
 * shortens long input.
 */
#include "common/printable_text.h"

#include <gtest/gtest.h>

#include <string>

#include "common/run_error.h"

namespace {

using namespace std::string_literals;

TEST(PrintableText, EscapesWhatATerminalWouldObey) {
    struct Case {
        std::string text, shown;
    };
    // The s suffix keeps what follows the NUL, and "2J" is a separate literal because a hex escape
    // would take in the 2.
    const Case cases[] = {
        {"ABCD1234.in", "ABCD1234.in"},
        {"C:\\DATA\\ABCD1234.IN", "C:\\DATA\\ABCD1234.IN"},  // a backslash stays
        {"AB\r\n", "AB\\r\\n"},
        {"a\tb", "a\\tb"},
        {"cut\0here"s, "cut\\x00here"},
        {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        {"del\x7f", "del\\x7f"},
        {"Bézier ∑ 😀", "Bézier ∑ 😀"},            // valid UTF-8 stays
        {"\xc2\x9b" "2J", "\\u009b2J"},               // CSI as a UTF-8 character
        {"\xc2\xa0", "\xc2\xa0"},                     // no-break space, printable
        {"\xff\xfe", "\\xff\\xfe"},                   // not UTF-8
        {"end\xc3", "end\\xc3"},                      // a character cut short
        {"\xc0\xaf", "\\xc0\\xaf"},                   // overlong form of /
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},          // a surrogate
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(wc::printableText(c.text), c.shown) << c.shown;
}

TEST(PrintableText, QuotedInputInRunErrorsIsEscaped) {
    EXPECT_EQ(wc::quotedText("x\ry"), "\"x\\ry\"");
    const std::string longLine = std::string(59, 'a') + "\x1b[2J";
    // The cut counts input characters, not escaped ones: 59 letters and the escape character make
    // the 60 shown, out of 59 + 4 = 63.
    EXPECT_EQ(wc::quotedText(longLine), "\"" + std::string(59, 'a') + "\\x1b...\" (63 characters)");
}

}  // namespace
