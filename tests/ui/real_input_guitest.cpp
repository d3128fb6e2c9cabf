// Real input under a real X server: run by the Xvfb test script, which starts Xvfb and
// sets WCLUSTER_XVFB_TEST. xdotool clicks the greyed START! and types into Line Limit while
// a run is under way, through the X server as a planner's mouse and keyboard would. After
// the run there is no second run and every box holds its value.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <chrono>
#include <thread>

#include "support/test_support.h"
#include "ui/main_window.h"

namespace {

using wc::ui::MainWindow;

bool xdotool(const QStringList& args) { return QProcess::execute("xdotool", args) == 0; }

QStringList clickAt(QWidget* w) {
    const QPoint at = w->mapToGlobal(w->rect().center());
    return {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"};
}

TEST(RealInput, ClicksAndKeysDuringARunAreNotReplayedAfterIt) {
    if (qEnvironmentVariableIsEmpty("WCLUSTER_XVFB_TEST"))
        GTEST_SKIP() << "run by the Xvfb test script only";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    wctest::TempFolder dir;
    std::string list;
    for (int i = 1; i <= 4; ++i) {
        const std::string code = "REAL000" + std::to_string(i);
        wctest::writeFile(dir / (code + ".in"),
                          wctest::locationFileInFeet(code, {{0, 0, 30},
                                                            {600, 0, 20},
                                                            {5000, 5000, 40},
                                                            {-3000, 2000, 25}}));
        list += code + ".in\r\n";
    }
    wctest::writeFile(dir / "infiles.lst", list);
    MainWindow w(dir.path());
    w.interactive = false;
    QString error;
    w.showError = [&](const QString& m) { error = m; };
    int runs = 0;
    bool sent = false;
    QObject::connect(&w, &MainWindow::runStarted, [&] { ++runs; });
    QObject::connect(&w, &MainWindow::wirecenterStarted, [&](int index, int, const QString&) {
        if (index != 2) return;
        // The run is under way: START! is greyed. Click it, then click Line Limit and type.
        sent = xdotool(clickAt(w.Start)) && xdotool(clickAt(w.line_limit)) &&
               xdotool({"type", "--delay", "20", "9"});
        // Give the X server and Qt's reader time to queue the events; the run handles
        // them at its next step.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(xdotool(clickAt(w.Start)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 1 && !w.running(); }, 20000));
    ASSERT_TRUE(sent) << "xdotool failed";
    // Anything held back would be delivered now, at the next event.
    xdotool({"mousemove", "5", "5"});
    QTest::qWait(800);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(runs, 1);
    EXPECT_GE(w.discardedInput(), 4);
    EXPECT_EQ(w.line_limit->text(), "2000");
    EXPECT_EQ(w.raster_size->text(), "500");
    EXPECT_TRUE(w.Start->isEnabled());
}

}  // namespace
