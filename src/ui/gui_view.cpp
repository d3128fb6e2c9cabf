// The window's view of a run: the panels, the code box, the question box and the plot
// window, repainted as the run goes.
#include "ui/gui_view.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "ui/plot_window.h"

namespace wc::ui {

GuiView::GuiView(QPlainTextEdit* log, QPlainTextEdit* status, QLineEdit* code, PlotWindow* plot,
                 bool interactive)
    : log_(log), status_(status), code_(code), plot_(plot), interactive_(interactive) {
    sinceRepaint_.start();
}

void GuiView::repaintNow() {
    if (plot_->isVisible()) plot_->update();
    // Only non-input events: the run keeps the window's thread, and no click may start
    // anything while it goes on.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    sinceRepaint_.restart();
}

void GuiView::repaintSoon() {
    if (sinceRepaint_.elapsed() >= 50) repaintNow();
}

void GuiView::logLine(const std::string& line) {
    log_->appendPlainText(QString::fromStdString(line));
    // A log line ends a stage: show it at once.
    repaintNow();
}

void GuiView::showStatus(const std::vector<std::string>& lines) {
    QString text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) text += '\n';
        text += QString::fromStdString(lines[i]);
    }
    status_->setPlainText(text);
    repaintSoon();
}

void GuiView::clearPanels() {
    log_->clear();
    status_->clear();
}

void GuiView::showCode(const std::string& code) { code_->setText(QString::fromStdString(code)); }

bool GuiView::askPrintPlot() {
    repaintNow();
    if (!interactive_) return false;
    return QMessageBox::question(plot_->parentWidget(), "Clustering Module", "Print Plot?",
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void GuiView::plotClear() { plot_->model().clear(); }
void GuiView::plotSetScale(double left, double top, double right, double bottom) {
    plot_->model().setScale(left, top, right, bottom);
}
void GuiView::plotSetPersistent(bool on) { plot_->model().setPersistent(on); }
void GuiView::plotShow() {
    plot_->model().show();
    if (!plot_->isVisible()) plot_->show();
}
void GuiView::plotSetTextPosition(double x, double y) { plot_->model().setTextPosition(x, y); }
void GuiView::plotPrintLine(const std::string& line) { plot_->model().printLine(line); }
void GuiView::plotDisc(double x, double y, double radius) { plot_->model().disc(x, y, radius); }
void GuiView::plotLine(double x1, double y1, double x2, double y2, std::optional<Rgb> colour) {
    plot_->model().line(x1, y1, x2, y2, colour);
    repaintSoon();
}
void GuiView::plotPrint() {
    if (onPrint) onPrint();
}

}  // namespace wc::ui
