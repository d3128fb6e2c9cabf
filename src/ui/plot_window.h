// out3, "Plot": a top-level window of its own that paints the plot model, the persistent
// layer with the transient one on top, in the model's user scale. It can go behind the
// main window like any other window, so an enlarged plot does not hide the settings. One
// paint routine serves the screen, the printer and the picture files.
#pragma once

#include <QWidget>

#include "plot/plot_model.h"

class QPainter;

namespace wc::ui {

// Paints a layer of the model into `target` (device pixels), the scale filling it.
void paintPlotLayer(QPainter& painter, const PlotModel& model, const PlotLayer& layer,
                    const QRectF& target);

class PlotWindow : public QWidget {
    Q_OBJECT
public:
    PlotWindow();

    // Design size: 5730 by 5445 layout units, 1/1440 inch each.
    static QSize designSize(double logicalDpi);
    // The size the window opens at: twice its design size, or 60 % of the screen's height
    // when that is smaller, so that a plot of 3000 cells can be read.
    static QSize openingSize(double logicalDpi, int screenHeight);

    // Shows the window; the first time at its opening size, beside `beside` when the
    // screen has room.
    void showPlot(QWidget* beside = nullptr);

    PlotModel& model() { return model_; }
    const PlotModel& model() const { return model_; }

    // The persistent picture (what Print prints) on a white page.
    void paintPersistent(QPainter& painter, const QRectF& target) const;
    // What the window shows now, as an image of the given size.
    QImage render(QSize size) const;
    // How long the last paint of the window took.
    qint64 lastPaintNanoseconds() const { return lastPaintNs_; }
    // Saves the persistent picture as PNG, SVG or PDF by the file's ending.
    bool savePersistent(const QString& fileName) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PlotModel model_;
    bool placed_ = false;
    qint64 lastPaintNs_ = 0;
};

}  // namespace wc::ui
