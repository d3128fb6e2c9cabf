// While a run is under way, the window drops mouse, key, wheel and close events instead
// of replaying them afterwards; ending the program is asked for at the run's next step.
#include "ui/run_input_filter.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace wc::ui {

namespace {

bool isUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::NativeGesture:
        case QEvent::Gesture:
        case QEvent::Close:
            return true;
        default:
            return false;
    }
}

bool insideWidget(QWidget* w, QWidget* container) {
    return w && container && (w == container || container->isAncestorOf(w));
}

}  // namespace

RunInputFilter::RunInputFilter(QWidget* mainWindow, QWidget* endButton)
    : main_(mainWindow), end_(endButton) {
    qApp->installEventFilter(this);
}

RunInputFilter::~RunInputFilter() { qApp->removeEventFilter(this); }

bool RunInputFilter::takeEndRequest() {
    bool requested = endRequested_;
    endRequested_ = false;
    return requested;
}

bool RunInputFilter::eventFilter(QObject* watched, QEvent* event) {
    if (!isUserInput(event->type())) return false;
    // Window-system events reach a top-level QWindow first, which hands them on to its
    // widgets; they are judged there.
    if (!watched->isWidgetType()) return false;
    auto* target = static_cast<QWidget*>(watched);
    // A question box of the run ("Print Plot?", the PDF file name) needs its answer.
    if (QWidget* modal = QApplication::activeModalWidget(); insideWidget(target, modal))
        return false;
    if (event->type() == QEvent::Close && target == main_) {
        endRequested_ = true;
        event->ignore();
        ++discarded_;
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && insideWidget(target, end_)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && end_->rect().contains(end_->mapFromGlobal(
                                                      mouse->globalPosition().toPoint())))
            endRequested_ = true;
    }
    if (event->type() == QEvent::Close) event->ignore();
    ++discarded_;
    return true;
}

}  // namespace wc::ui
