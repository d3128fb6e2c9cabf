// The one error type of the system. A run error ends the run (or, in batch with
// --keep-going, the wirecenter); the front end shows its message. Where the error arose
// in a file, the file and line travel with it so a planner can find the bad record. The
// names in the message (file, wirecenter, list) come from input and are written through
// printableText.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace wc {

enum class ErrorKind {
    FileNotFound,
    FileAccess,
    Overflow,
    TypeMismatch,
    DivisionByZero,
    BadRecord,
    BadName,
    NotAvailable,
    Interrupted,  // a signal ended the run
    OutOfMemory,
    Internal,     // a failure of the platform's library other than the above
};

const char* errorKindName(ErrorKind kind);

// A text from a file or a setting in double quotes for a message, cut short (with "...")
// past 60 characters so that a very long bad line still gives a readable message, and
// with its control characters escaped (printableText).
std::string quotedText(std::string_view text);

class RunError : public std::runtime_error {
public:
    RunError(ErrorKind kind, const std::string& message, std::string file = {}, long line = 0);

    ErrorKind kind() const { return kind_; }
    const std::string& file() const { return file_; }
    long line() const { return line_; }
    // The bare message, without file and line.
    const std::string& message() const { return message_; }
    const std::string& wirecenter() const { return wirecenter_; }

    // The same error, naming the wirecenter in which it arose.
    RunError withWirecenter(const std::string& code) const;
    // The same error with the list's name and the line's position in front
    // ("infiles.lst:7: wirecenter ..."), for an error about a list line itself.
    RunError withListLine(const std::string& list, long position) const;

private:
    ErrorKind kind_;
    std::string message_;
    std::string file_;
    long line_;
    std::string wirecenter_;
};

}  // namespace wc
