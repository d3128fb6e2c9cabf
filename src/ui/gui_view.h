// The window's view of a run: log lines into out1, status blocks into out2, the code box,
// the "Print Plot?" question and the plot window. The run stays on the window's thread;
// the view lets the window repaint as it goes (no user input is handled meanwhile).
#pragma once

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <functional>

#include "run/run_view.h"

namespace wc::ui {

class PlotWindow;

class GuiView : public RunView {
public:
    GuiView(QPlainTextEdit* log, QPlainTextEdit* status, QLineEdit* code, PlotWindow* plot,
            bool interactive);

    void logLine(const std::string& line) override;
    void showStatus(const std::vector<std::string>& lines) override;
    void clearPanels() override;
    void showCode(const std::string& code) override;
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

    // Lets the window repaint now, whatever the time since the last repaint.
    void repaintNow();

    // Prints the plot window (a Yes to "Print Plot?").
    std::function<void()> onPrint;

private:
    // Repaints at most some 20 times a second, so that repainting never slows a long run.
    void repaintSoon();

    QPlainTextEdit* log_;
    QPlainTextEdit* status_;
    QLineEdit* code_;
    PlotWindow* plot_;
    bool interactive_;
    QElapsedTimer sinceRepaint_;
};

}  // namespace wc::ui
