// The window's view of a run: the panels, the code box, the question box and the plot
// window, repainted as the run goes.
#include "ui/gui_view.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <algorithm>

#include "ui/plot_window.h"

namespace wc::ui {

namespace {

// About the pace of a screen: more frames would not be seen, only slow the run.
constexpr qint64 kFrameMilliseconds = 33;

}  // namespace

GuiView::GuiView(QPlainTextEdit* log, QPlainTextEdit* status, QLineEdit* code, PlotWindow* plot,
                 bool interactive)
    : log_(log), status_(status), code_(code), plot_(plot), interactive_(interactive) {
    sinceFrame_.start();
    sincePlot_.start();
}

void GuiView::flush() { frame(true); }

void GuiView::frame(bool plot) {
    if (!pendingLog_.isEmpty()) {
        for (const QString& line : pendingLog_) log_->appendPlainText(line);
        pendingLog_.clear();
    }
    if (pendingStatus_) {
        status_->setPlainText(*pendingStatus_);
        pendingStatus_.reset();
    }
    if (plot && plot_->isVisible()) {
        plot_->update();
        sincePlot_.restart();
    }
    ++frames_;
    QCoreApplication::processEvents();
    sinceFrame_.restart();
    if (afterEvents) afterEvents();
}

void GuiView::step() {
    if (sinceFrame_.elapsed() < kFrameMilliseconds) return;
    // The plot waits four times as long as its last paint took.
    const qint64 plotPause =
        std::max<qint64>(kFrameMilliseconds, 4 * plot_->lastPaintNanoseconds() / 1000000);
    frame(sincePlot_.elapsed() >= plotPause);
}

void GuiView::logLine(const std::string& line) {
    pendingLog_.append(QString::fromStdString(line));
    step();
}

void GuiView::showStatus(const std::vector<std::string>& lines) {
    QString text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) text += '\n';
        text += QString::fromStdString(lines[i]);
    }
    pendingStatus_ = std::move(text);
    step();
}

void GuiView::clearPanels() {
    pendingLog_.clear();
    pendingStatus_.reset();
    log_->clear();
    status_->clear();
}

void GuiView::showCode(const std::string& code) { code_->setText(QString::fromStdString(code)); }

void GuiView::wirecenterStarted(const std::string& code) {
    if (onWirecenterStarted) onWirecenterStarted(code);
}

void GuiView::wirecenterFinished(const std::string& code) {
    if (onWirecenterFinished) onWirecenterFinished(code);
}

bool GuiView::askPrintPlot() {
    flush();
    if (!interactive_) return false;
    return QMessageBox::question(plot_->isVisible() ? static_cast<QWidget*>(plot_)
                                                    : code_->window(),
                                 "Clustering Module", "Print Plot?",
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void GuiView::plotClear() {
    // A clear starts a drawing moment, so the picture so far is complete: the one place
    // where the plot may be brought to the screen.
    step();
    plot_->model().clear();
}
void GuiView::plotSetScale(double left, double top, double right, double bottom) {
    plot_->model().setScale(left, top, right, bottom);
}
void GuiView::plotSetPersistent(bool on) { plot_->model().setPersistent(on); }
void GuiView::plotShow() {
    plot_->model().show();
    if (!plot_->isVisible()) plot_->showPlot(code_->window());
}
void GuiView::plotSetTextPosition(double x, double y) { plot_->model().setTextPosition(x, y); }
void GuiView::plotPrintLine(const std::string& line) { plot_->model().printLine(line); }
void GuiView::plotDisc(double x, double y, double radius) { plot_->model().disc(x, y, radius); }
void GuiView::plotLine(double x1, double y1, double x2, double y2, std::optional<Rgb> colour) {
    plot_->model().line(x1, y1, x2, y2, colour);
}
void GuiView::plotPrint() {
    if (onPrint) onPrint();
}

}  // namespace wc::ui
