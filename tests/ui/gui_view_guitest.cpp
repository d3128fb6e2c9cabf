// The window's view of a run: what reaches the panels, how often the screen is brought up
// to date, and that the plot window is only ever painted with complete pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEvent>
#include <QTest>
#include <chrono>
#include <thread>

#include "ui/gui_view.h"
#include "ui/plot_window.h"

namespace {

using wc::ui::GuiView;
using wc::ui::PlotWindow;

struct Panels {
    QWidget form;
    QPlainTextEdit* log = new QPlainTextEdit(&form);
    QPlainTextEdit* status = new QPlainTextEdit(&form);
    QLineEdit* code = new QLineEdit(&form);
    PlotWindow plot;
    GuiView view{log, status, code, &plot, false};
    Panels() { form.show(); }
};

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Many status blocks in a short time are shown as a few frames, the last block on top; no
// log line is lost or reordered.
TEST(GuiView, StatusBlocksAreCoalescedAndLogLinesKept) {
    Panels p;
    for (int i = 0; i < 20000; ++i) {
        p.view.showStatus({"Current Pass: " + std::to_string(i), "Clusters: 3"});
        if (i % 1000 == 0) p.view.logLine("line " + std::to_string(i / 1000));
    }
    p.view.flush();
    EXPECT_EQ(p.status->toPlainText().toStdString(), "Current Pass: 19999\nClusters: 3");
    QStringList log = p.log->toPlainText().split('\n');
    ASSERT_EQ(log.size(), 20);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(log[i], QString("line %1").arg(i));
    // 33 ms a frame: however fast the calls came, no more frames than time allows.
    EXPECT_LT(p.view.frames(), 200);
}

TEST(GuiView, ClearingDropsWhatWasNotYetShown) {
    Panels p;
    p.view.logLine("old");
    p.view.showStatus({"old status"});
    p.view.clearPanels();
    p.view.logLine("Wirecenter: NEW00001");
    p.view.flush();
    EXPECT_EQ(p.log->toPlainText(), "Wirecenter: NEW00001");
    EXPECT_EQ(p.status->toPlainText(), "");
}

// Counts the plot window's paints and what the transient layer held at each.
struct PaintSpy : QObject {
    PlotWindow* plot;
    std::vector<std::size_t> transientSizes;
    explicit PaintSpy(PlotWindow* w) : plot(w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) transientSizes.push_back(plot->model().transientLayer().size());
        return false;
    }
};

// However slowly a moment draws, the window is painted only when the moment is over: at the
// next clear or the next panel line.
TEST(GuiView, ThePlotIsPaintedOnlyWithCompletePictures) {
    Panels p;
    p.view.plotSetScale(0, 0, 1000, 1000);
    p.view.plotShow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.plot));
    PaintSpy spy(&p.plot);
    for (int moment = 0; moment < 3; ++moment) {
        p.view.plotClear();
        for (int i = 0; i < 4; ++i) {
            p.view.plotLine(0, 0, 100 * i, 500, std::nullopt);
            p.view.plotDisc(100 * i, 500, 10);
            pause(40);  // longer than a frame
        }
    }
    p.view.logLine("Noise after first reassignment: 1");
    QTest::qWait(20);
    ASSERT_FALSE(spy.transientSizes.empty());
    for (std::size_t size : spy.transientSizes) EXPECT_TRUE(size == 0 || size == 8) << size;
}

}  // namespace
