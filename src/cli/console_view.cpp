// The command line's view: log lines to standard output, the status to a terminal only,
// and the plot's pictures as SVG files when asked.
#include "cli/console_view.h"

#include "common/files.h"
#include "plot/svg_writer.h"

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

void ConsoleView::writePicture(const std::string& name) {
    if (!pictureFolder_) return;
    writeSvgFile(resolveName(*pictureFolder_, name), svgPrintedPicture(plotModel()));
}

void ConsoleView::plotFirstDivideComplete() { writePicture(code_ + "-divide.svg"); }

void ConsoleView::wirecenterFinished(const std::string& code) {
    // The persistent layer at the end of the wirecenter: what Print would print.
    if (plotModel().shown()) writePicture(code + ".svg");
}

}  // namespace wc
