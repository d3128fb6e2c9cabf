// While a run is under way the run keeps the window's thread and lets the window repaint
// between its steps. This filter, installed on the application for the length of a run,
// discards every mouse, key, wheel, touch and close event instead of letting Qt hold it
// back and deliver it after the run, where a click on the greyed START! would start a second
// run and a digit typed into a settings box would change the next run's settings.
//
// Two things still get through: whatever is aimed at a question box the run itself has
// put up (its modal loop needs the planner's answer), and the planner's wish to end the
// program ("End Program" or the main window's close box), which the filter only records;
// the run asks about it at its next step, outside event delivery.
#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace wc::ui {

class RunInputFilter : public QObject {
    Q_OBJECT
public:
    // `mainWindow` is the window whose close box asks to end; `endButton` the button
    // that does the same.
    RunInputFilter(QWidget* mainWindow, QWidget* endButton);
    ~RunInputFilter() override;

    // Whether the planner asked to end the program since the last call; clears the wish.
    bool takeEndRequest();

    // How many input events were discarded (for the tests and the benchmark).
    long discarded() const { return discarded_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> main_;
    QPointer<QWidget> end_;
    bool endRequested_ = false;
    long discarded_ = 0;
};

}  // namespace wc::ui
