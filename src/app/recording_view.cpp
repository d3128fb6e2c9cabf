// The recording view: keeps every panel line, status block and plot operation as text, so
// that tests can compare whole runs.
#include "app/recording_view.h"

#include "common/numbers.h"

namespace wc {

namespace {
// Numbers in the recorded operations all pass through here, so equal values give equal text when
// two runs are compared.
std::string num(double v) { return trimmedNumberText(v); }
}  // namespace

// `log` is emptied by clearPanels while `allLog` keeps growing, so a line stays findable after the
// next wirecenter has cleared the panel.
void RecordingView::logLine(const std::string& line) {
    log.push_back(line);
    allLog.push_back(line);
    events.push_back("log: " + line);
}

void RecordingView::showStatus(const std::vector<std::string>& lines) {
    status = lines;
    statusHistory.push_back(lines);
    events.push_back("status");
}

// Only the present state is emptied; `allLog`, `statusHistory`, `plotOps` and the code box keep
// their contents.
void RecordingView::clearPanels() {
    log.clear();
    status.clear();
    events.push_back("clear panels");
}

// Leaves no entry in `events`, so a comparison of events alone does not notice a changed code.
void RecordingView::showCode(const std::string& c) { code = c; }

// Never waits for a person: the answer is whatever `printPlotAnswer` was set to beforehand, No by
// default.
bool RecordingView::askPrintPlot() {
    ++printPlotQuestions;
    events.push_back("ask: Print Plot?");
    return printPlotAnswer;
}

// The plot overrides record through here, which keeps `plotOps` and `events` in the same order.
void RecordingView::plot(const std::string& op) {
    plotOps.push_back(op);
    events.push_back("plot: " + op);
}

void RecordingView::plotClear() { plot("clear"); }
void RecordingView::plotSetScale(double left, double top, double right, double bottom) {
    plot("scale " + num(left) + " " + num(top) + " " + num(right) + " " + num(bottom));
}
void RecordingView::plotSetPersistent(bool on) { plot(on ? "persistent on" : "persistent off"); }
void RecordingView::plotShow() { plot("show"); }
void RecordingView::plotSetTextPosition(double x, double y) {
    plot("text position " + num(x) + " " + num(y));
}
void RecordingView::plotPrintLine(const std::string& line) { plot("print line " + line); }
void RecordingView::plotDisc(double x, double y, double radius) {
    plot("disc " + num(x) + " " + num(y) + " " + num(radius));
}
void RecordingView::plotLine(double x1, double y1, double x2, double y2,
                             std::optional<Rgb> colour) {
    std::string op = "line " + num(x1) + " " + num(y1) + " " + num(x2) + " " + num(y2);
    // Without a colour the text ends at the coordinates; Rgb{0, 0, 255} adds " rgb 0,0,255".
    if (colour) {
        op += " rgb " + std::to_string(colour->r) + "," + std::to_string(colour->g) + "," +
              std::to_string(colour->b);
    }
    plot(op);
}
void RecordingView::plotPrint() { plot("print"); }

}  // namespace wc
