#include "cli/console_view.h"

namespace wc {

void ConsoleView::logLine(const std::string& line) {
    if (quiet_) return;
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

void ConsoleView::showStatus(const std::vector<std::string>& lines) {
    if (!status_) return;
    // Rewrites the block in place: the status panel shows one block at a time.
    std::fputs("\x1b[2K\r", stderr);
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) joined += " | ";
        joined += lines[i];
    }
    std::fputs(joined.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace wc
