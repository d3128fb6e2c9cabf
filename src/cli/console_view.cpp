// The command line's view: log lines to standard output, the status on the progress line,
// and the plot's pictures as SVG files when asked.
#include "cli/console_view.h"

#include "common/ending_sections.h"
#include "common/files.h"
#include "plot/svg_writer.h"

namespace wc {

void ConsoleView::logLine(const std::string& line) {
    if (quiet_) return;
    // A signal's end flushes standard output: never in the middle of this.
    const EndingSection section;
    if (progress_) progress_->suspend();
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    if (progress_) {
        // Out before the progress line comes back, whatever stdout's buffering.
        std::fflush(stdout);
        progress_->resume();
    }
}

void ConsoleView::showStatus(const std::vector<std::string>& lines) {
    if (!progress_) return;
    // The status panel shows one block at a time: its lines side by side on one row.
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) joined += " | ";
        joined += lines[i];
    }
    progress_->show(std::move(joined));
}

void ConsoleView::clearPanels() {
    if (progress_) progress_->show({});
}

void ConsoleView::writePicture(const std::string& name) {
    if (!pictureFolder_) return;
    writeSvgFile(resolveName(*pictureFolder_, name), svgPrintedPicture(plotModel()));
}

void ConsoleView::plotFirstDivideComplete() { writePicture(code_ + "-after-first-divide.svg"); }

void ConsoleView::plotWirecenterComplete(const std::string& code) {
    // The persistent layer at the end of the wirecenter: what Print would print.
    if (plotModel().shown()) writePicture(code + ".svg");
}

}  // namespace wc
