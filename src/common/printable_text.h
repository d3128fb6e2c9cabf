// Input shown in a message. A file name, a list line or a command-line word can hold any
// byte; written raw to a terminal, a carriage return or an escape sequence would overwrite
// or clear what is shown, and a NUL would cut the message short in many viewers. Every
// message that quotes input passes it through printableText.
#pragma once

#include <string>
#include <string_view>

namespace wc {

// The text with control characters written as escapes: \r, \n and \t by name, the other
// characters below 32, DEL and bytes that are not part of valid UTF-8 as \xHH (NUL is
// \x00, ESC \x1b), and the control characters U+0080 to U+009F, which some terminals obey
// even when UTF-8 encoded, as \u0080 to \u009f. Printable text, UTF-8 included, and the
// backslash itself stay as they are, so a Windows path still reads as one.
std::string printableText(std::string_view text);

}  // namespace wc
