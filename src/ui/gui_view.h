// The window's view of a run: log lines into out1, status blocks into out2, the code box,
// the "Print Plot?" question and the plot window. The run stays on the window's thread and
// lets the window repaint between its steps, at most some 30 times a second: lines and
// blocks are kept and put into the panels only when a new frame is due, so that a run of
// many short steps is not slowed by repainting. The plot is repainted only between two
// drawing moments, so the window never shows half a picture, and less often when a picture
// takes long to paint (thousands of cells), so that painting never takes more than about a
// fifth of the run's time.
#pragma once

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <functional>
#include <optional>

#include "run/run_view.h"

namespace wc::ui {

class PlotWindow;

// Thrown from a view call when the planner has confirmed ending the program during a run;
// it unwinds the run (a file being written is dropped, never left half-written) and the
// window then ends the program.
struct RunAbandoned {};

class GuiView : public RunView {
public:
    GuiView(QPlainTextEdit* log, QPlainTextEdit* status, QLineEdit* code, PlotWindow* plot,
            bool interactive);

    void logLine(const std::string& line) override;
    void showStatus(const std::vector<std::string>& lines) override;
    void clearPanels() override;
    void showCode(const std::string& code) override;
    void wirecenterStarted(const std::string& code) override;
    void wirecenterFinished(const std::string& code) override;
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

    // Brings the screen up to date now, the plot too, and lets the window handle its
    // pending events.
    void flush();

    // Prints the plot window (a Yes to "Print Plot?").
    std::function<void()> onPrint;
    // A wirecenter starts or has its cluster file.
    std::function<void(const std::string&)> onWirecenterStarted, onWirecenterFinished;
    // Called after the window has handled its events; throws RunAbandoned to end the run.
    std::function<void()> afterEvents;

    // How many frames were brought to the screen (for the benchmark).
    long frames() const { return frames_; }

private:
    // A step of the run ends here: bring the screen up to date when a frame is due.
    void step();
    // Puts what was kept into the panels, the plot when `plot`, and handles the events.
    void frame(bool plot);

    QPlainTextEdit* log_;
    QPlainTextEdit* status_;
    QLineEdit* code_;
    PlotWindow* plot_;
    bool interactive_;
    QStringList pendingLog_;
    std::optional<QString> pendingStatus_;
    QElapsedTimer sinceFrame_;
    QElapsedTimer sincePlot_;
    long frames_ = 0;
};

}  // namespace wc::ui
