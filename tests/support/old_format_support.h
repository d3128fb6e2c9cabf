// Old-format block lines for the conversion tests: each field placed at its fixed column,
// blanks between the fields.
#pragma once

#include <string>
#include <vector>

namespace wctest {

struct OldBlockLine {
    // Every field defaults to empty, so a test names only the fields it needs.
    std::string number{}, lon{}, lat{}, households{}, businesses{}, area{};
    std::string SwX{}, SwY{}, company{};
    std::string bedrock{}, hardness{}, soil{}, water{}, minSlope{}, maxSlope{};
    // The fixed-column line, trailing blanks removed (so a line ends after its last field).
    std::string text() const;
};

// The lines joined with CRLF, the last one terminated too.
std::string oldFormatText(const std::vector<OldBlockLine>& lines);

}  // namespace wctest
