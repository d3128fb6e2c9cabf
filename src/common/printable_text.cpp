// Input quoted in a message, with control characters and NUL escaped, so that a file's
// bytes can neither clear the terminal nor cut the message short.
#include "common/printable_text.h"

#include <cstdio>

namespace wc {

namespace {

void appendEscape(std::string& out, const char* form, unsigned value) {
    char buf[8];
    std::snprintf(buf, sizeof buf, form, value);
    out += buf;
}

// The length of the valid UTF-8 sequence at text[i] (2 to 4), or 0 when there is none.
std::size_t utf8Length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned lead = byte(i);
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xbf;  // the range of the second byte
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;   // no overlong forms
        if (lead == 0xed) high = 0x9f;  // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xbf) return 0;
    }
    return length;
}

}  // namespace

std::string printableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
            ++i;
        } else if (c == '\r') {
            out += "\\r";
            ++i;
        } else if (c == '\n') {
            out += "\\n";
            ++i;
        } else if (c == '\t') {
            out += "\\t";
            ++i;
        } else if (std::size_t length = c >= 0x80 ? utf8Length(text, i) : 0; length > 0) {
            const unsigned second = static_cast<unsigned char>(text[i + 1]);
            if (c == 0xc2 && second < 0xa0) {
                appendEscape(out, "\\u%04x", second);  // U+0080 to U+009F
            } else {
                out.append(text.substr(i, length));
            }
            i += length;
        } else {
            appendEscape(out, "\\x%02x", c);
            ++i;
        }
    }
    return out;
}

}  // namespace wc
