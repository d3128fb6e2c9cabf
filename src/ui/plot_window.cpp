// The plot window: paints the plot model's layers in its user scale, and prints them.
#include "ui/plot_window.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QScreen>
#include <QSvgGenerator>

namespace wc::ui {

namespace {

QColor qcolour(Rgb c) { return QColor(c.r, c.g, c.b); }

// The square scale fills the largest centred square of the target.
QRectF squareIn(const QRectF& target) {
    double side = std::min(target.width(), target.height());
    return QRectF(target.center().x() - side / 2, target.center().y() - side / 2, side, side);
}

}  // namespace

void paintPlotLayer(QPainter& painter, const PlotModel& model, const PlotLayer& layer,
                    const QRectF& target) {
    const PlotScale& scale = model.scale();
    if (scale.width() == 0 || scale.height() == 0) return;
    QRectF area = squareIn(target);
    const double sx = area.width() / scale.width();
    const double sy = area.height() / scale.height();
    auto map = [&](double x, double y) {
        return QPointF(area.left() + (x - scale.left) * sx, area.top() + (y - scale.top) * sy);
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen outline(qcolour(kPlotForeground));
    outline.setWidthF(std::max(1.0, area.width() / 600.0));
    for (const PlotOp& op : layer) {
        switch (op.kind) {
            case PlotOpKind::Disc: {
                painter.setPen(outline);
                painter.setBrush(qcolour(kDiscFill));
                QPointF c = map(op.x1, op.y1);
                painter.drawEllipse(c, op.size * sx, op.size * std::fabs(sy));
                break;
            }
            case PlotOpKind::Line: {
                QPen pen(qcolour(op.lineColour()));
                pen.setWidthF(outline.widthF());
                painter.setPen(pen);
                painter.drawLine(map(op.x1, op.y1), map(op.x2, op.y2));
                break;
            }
            case PlotOpKind::Text: {
                painter.setPen(qcolour(kPlotForeground));
                QFont font = painter.font();
                double height = op.size * std::fabs(sy);
                font.setPixelSize(std::max(1, static_cast<int>(height * kTextFontFraction)));
                painter.setFont(font);
                QPointF topLeft = map(op.x1, op.y1);
                painter.drawText(QRectF(topLeft.x(), topLeft.y(), area.right() - topLeft.x(),
                                        height),
                                 Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                                 QString::fromStdString(layer.text(op)));
                break;
            }
        }
    }
    painter.restore();
}

PlotWindow::PlotWindow() : QWidget(nullptr, Qt::Window) {
    setObjectName("out3");
    setWindowTitle("Plot");
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    QScreen* screen = QGuiApplication::primaryScreen();
    resize(openingSize(screen ? screen->logicalDotsPerInch() : 96.0,
                       screen ? screen->availableGeometry().height() : 768));
}

QSize PlotWindow::designSize(double logicalDpi) {
    return QSize(static_cast<int>(std::lround(5730 * logicalDpi / 1440)),
                 static_cast<int>(std::lround(5445 * logicalDpi / 1440)));
}

QSize PlotWindow::openingSize(double logicalDpi, int screenHeight) {
    QSize twice = designSize(logicalDpi) * 2;
    const int limit = static_cast<int>(screenHeight * 0.6);
    if (twice.height() <= limit) return twice;
    // The same shape, 60 % of the screen high.
    return QSize(static_cast<int>(std::lround(double(twice.width()) * limit / twice.height())),
                 limit);
}

void PlotWindow::showPlot(QWidget* beside) {
    if (!placed_ && beside) {
        placed_ = true;
        QRect main = beside->frameGeometry();
        QScreen* screen = beside->screen();
        QRect room = screen ? screen->availableGeometry() : QRect();
        QPoint right(main.right() + 8, main.top());
        if (room.isNull() || right.x() + width() <= room.right()) move(right);
    }
    show();
}

void PlotWindow::paintPersistent(QPainter& painter, const QRectF& target) const {
    painter.fillRect(target, Qt::white);
    paintPlotLayer(painter, model_, model_.persistentLayer(), target);
}

QImage PlotWindow::render(QSize size) const {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QRectF target(0, 0, size.width(), size.height());
    paintPlotLayer(painter, model_, model_.persistentLayer(), target);
    paintPlotLayer(painter, model_, model_.transientLayer(), target);
    return image;
}

bool PlotWindow::savePersistent(const QString& fileName) const {
    const QString lower = fileName.toLower();
    if (lower.endsWith(".svg")) {
        QSvgGenerator svg;
        svg.setFileName(fileName);
        svg.setSize(QSize(1000, 1000));
        svg.setViewBox(QRect(0, 0, 1000, 1000));
        svg.setTitle("Plot");
        QPainter painter;
        if (!painter.begin(&svg)) return false;
        paintPersistent(painter, QRectF(0, 0, 1000, 1000));
        return painter.end();
    }
    if (lower.endsWith(".pdf")) {
        QPdfWriter pdf(fileName);
        QPainter painter;
        if (!painter.begin(&pdf)) return false;
        paintPersistent(painter, QRectF(0, 0, pdf.width(), pdf.height()));
        return painter.end();
    }
    QImage image(1000, 1000, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPersistent(painter, QRectF(0, 0, 1000, 1000));
    painter.end();
    return image.save(fileName);
}

void PlotWindow::paintEvent(QPaintEvent*) {
    QElapsedTimer clock;
    clock.start();
    QPainter painter(this);
    QRectF target(0, 0, width(), height());
    paintPlotLayer(painter, model_, model_.persistentLayer(), target);
    paintPlotLayer(painter, model_, model_.transientLayer(), target);
    lastPaintNs_ = clock.nsecsElapsed();
}

}  // namespace wc::ui
