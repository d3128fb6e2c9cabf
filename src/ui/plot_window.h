// out3, "Plot": a tool window (not in the task bar) that paints the plot model, the
// persistent layer with the transient one on top, in the model's user scale. One paint
// routine serves the screen, the printer and the picture files.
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
    explicit PlotWindow(QWidget* owner);

    PlotModel& model() { return model_; }
    const PlotModel& model() const { return model_; }

    // The persistent picture (what Print prints) on a white page.
    void paintPersistent(QPainter& painter, const QRectF& target) const;
    // What the window shows now, as an image of the given size.
    QImage render(QSize size) const;
    // Saves the persistent picture as PNG, SVG or PDF by the file's ending.
    bool savePersistent(const QString& fileName) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PlotModel model_;
};

}  // namespace wc::ui
