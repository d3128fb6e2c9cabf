/*
 * Writes block lines with each field at a fixed column, padding with blanks and then trimming the
 * end, and joins them into a text.
 */
#include "support/old_format_support.h"

#include <stdexcept>

namespace wctest {

namespace {

// Positions count from 1. The line grows with blanks as needed, and text longer than its field
// throws instead of running into the next one.
void place(std::string& line, std::size_t position, std::size_t length, const std::string& text) {
    if (text.size() > length) throw std::invalid_argument("field \"" + text + "\" too long");
    if (line.size() < position - 1 + length) line.resize(position - 1 + length, ' ');
    line.replace(position - 1, text.size(), text);
}

}  // namespace

std::string OldBlockLine::text() const {
    std::string line;
    place(line, 1, 15, number);
    place(line, 18, 10, lon);
    place(line, 29, 10, lat);
    place(line, 40, 7, households);
    place(line, 48, 7, businesses);
    place(line, 56, 7, area);
    // The area field ends at column 62, so this one follows it without a blank between; every
    // other pair of neighbours has a gap.
    place(line, 63, 10, SwX);
    place(line, 75, 10, SwY);
    place(line, 95, 20, company);
    place(line, 130, 8, bedrock);
    place(line, 139, 4, hardness);
    place(line, 144, 8, soil);
    place(line, 153, 7, water);
    place(line, 161, 7, minSlope);
    place(line, 169, 7, maxSlope);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

std::string oldFormatText(const std::vector<OldBlockLine>& lines) {
    std::string text;
    for (const OldBlockLine& line : lines) text += line.text() + "\r\n";
    return text;
}

}  // namespace wctest
