// The run error: its kind, its message and where it happened (file, line, wirecenter).
#include "common/run_error.h"

#include "common/printable_text.h"

namespace wc {

// The switch has no default, so a compiler that checks switches can point out an enumerator added
// without a name. The return after it serves only values outside the enumeration.
const char* errorKindName(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::FileNotFound: return "file not found";
        case ErrorKind::FileAccess: return "file access error";
        case ErrorKind::Overflow: return "overflow";
        case ErrorKind::TypeMismatch: return "type mismatch";
        case ErrorKind::DivisionByZero: return "division by zero";
        case ErrorKind::BadRecord: return "bad record";
        case ErrorKind::BadName: return "bad name";
        case ErrorKind::NotAvailable: return "not available";
        case ErrorKind::Interrupted: return "interrupted";
        case ErrorKind::OutOfMemory: return "out of memory";
        case ErrorKind::Internal: return "internal error";
    }
    return "error";
}

std::string quotedText(std::string_view text) {
    constexpr std::size_t kShown = 60;
    // The limit counts bytes of the input, before escaping: 60 bytes are shown whole, 61 are cut
    // to 60 and followed by the full size.
    if (text.size() <= kShown) return "\"" + printableText(text) + "\"";
    return "\"" + printableText(text.substr(0, kShown)) + "...\" (" +
           std::to_string(text.size()) + " characters)";
}

static std::string composeWhat(ErrorKind kind, const std::string& message, const std::string& file,
                               long line) {
    std::string what;
    if (!file.empty()) {
        what += printableText(file);
        if (line > 0) what += ":" + std::to_string(line);
        what += ": ";
    }
    what += errorKindName(kind);
    what += ": ";
    what += message;
    return what;
}

// The base is initialised before the members, so composeWhat reads file before it is moved into
// file_.
RunError::RunError(ErrorKind kind, const std::string& message, std::string file, long line)
    : std::runtime_error(composeWhat(kind, message, file, line)),
      kind_(kind),
      message_(message),
      file_(std::move(file)),
      line_(line) {}

RunError RunError::withWirecenter(const std::string& code) const {
    // Built afresh from its parts, so a second call replaces the wirecenter prefix instead of
    // stacking another. A prefix from withListLine is lost too, so that call has to come last.
    RunError named(kind_, message_, file_, line_);
    named.wirecenter_ = code;
    static_cast<std::runtime_error&>(named) =
        std::runtime_error("wirecenter " + printableText(code) + ": " + std::string(what()));
    return named;
}

RunError RunError::withListLine(const std::string& list, long position) const {
    // The copy keeps the wirecenter, and the new prefix goes in front of the whole existing text.
    RunError placed = *this;
    static_cast<std::runtime_error&>(placed) = std::runtime_error(
        printableText(list) + ":" + std::to_string(position) + ": " + std::string(what()));
    return placed;
}

}  // namespace wc
