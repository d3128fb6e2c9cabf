// A RunView that keeps everything: the panels as a person would see them now, and the
// whole sequence of lines, status blocks and plot operations. Used by the tests, and by
// the batch front end to keep each wirecenter's log.
#pragma once

#include <string>
#include <vector>

#include "run/run_view.h"

namespace wc {

class RecordingView : public RunView {
public:
    // What the log panel shows now (cleared at every wirecenter).
    std::vector<std::string> log;
    // Every log line of the run, across wirecenters.
    std::vector<std::string> allLog;
    // The status block shown now, and every block shown.
    std::vector<std::string> status;
    std::vector<std::vector<std::string>> statusHistory;
    // The code box.
    std::string code;
    // Every plot operation, as text ("clear", "disc 10 20 100", "line ... blue", ...).
    std::vector<std::string> plotOps;
    // Every event in order: "log: ...", "status", "clear panels", "plot: ...", "ask".
    std::vector<std::string> events;

    bool printPlotAnswer = false;
    int printPlotQuestions = 0;

    void logLine(const std::string& line) override;
    void showStatus(const std::vector<std::string>& lines) override;
    void clearPanels() override;
    void showCode(const std::string& c) override;
    bool askPrintPlot() override;

    void plotClear() override;
    void plotSetScale(double left, double top, double right, double bottom) override;
    void plotSetPersistent(bool on) override;
    void plotShow() override;
    void plotSetTextPosition(double x, double y) override;
    void plotPrintLine(const std::string& line) override;
    void plotDisc(double x, double y, double radius) override;
    void plotLine(double x1, double y1, double x2, double y2, std::optional<Rgb> colour) override;
    void plotPrint() override;

private:
    void plot(const std::string& op);
};

}  // namespace wc
