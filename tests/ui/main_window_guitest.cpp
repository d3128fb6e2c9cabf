// The desktop window, driven as a planner would: its state after start, the code box, the
// plot frame, runs started with START!, input made during a run, the end of the program
// during a run, run errors, the plot window and printing without a printer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPrinterInfo>
#include <QSettings>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <chrono>
#include <thread>

#include "support/test_support.h"
#include "ui/main_window.h"
#include "ui/plot_window.h"

namespace {

using wc::ui::MainWindow;
using wctest::TempFolder;

// Operates a real MainWindow with Qt mouse and key events and checks widget texts, files on disk
// and recorded messages. The run tests share a fixture that fills a folder with input files and
// replaces the window's dialogs by callbacks that only record. A click on the start button returns
// after the run has ended, so input meant for the middle of a run is posted to the event queue
// from a callback that fires as each wirecenter begins. The layout tests build the window again at
// several application fonts, and main prepares the platform, the application and a private
// settings store before any test runs.
TEST(MainWindow, StateRightAfterStart) {
    TempFolder dir;
    MainWindow w(dir.path());
    w.show();
    EXPECT_EQ(w.windowTitle(), "Clustering Module");
    EXPECT_TRUE(w.use_lstFile->isChecked());
    EXPECT_FALSE(w.use_indFile->isChecked());
    EXPECT_TRUE(w.use_divisive->isChecked());
    EXPECT_TRUE(w.use_auto->isChecked());
    // The list is the chosen source at the start, and the plot controls are enabled only for a
    // single file.
    EXPECT_FALSE(w.make_plot->isEnabled());
    EXPECT_FALSE(w.print_plot->isEnabled());
    EXPECT_FALSE(w.make_plot->isChecked());
    EXPECT_EQ(w.raster_size->text(), "500");
    EXPECT_EQ(w.distance_limit->text(), "18000");
    EXPECT_EQ(w.line_limit->text(), "2000");
    EXPECT_EQ(w.line_limit_fill->text(), "50");
    EXPECT_EQ(w.block_divide_factor->text(), "36");
    EXPECT_EQ(w.Opt_time->text(), "2.5");
    EXPECT_EQ(w.max_pop_cells->text(), "1000");
    EXPECT_EQ(w.wc_code->text(), "");
    EXPECT_EQ(w.Start->text(), "START!");
    EXPECT_EQ(w.EndProg->text(), "End Program");
    EXPECT_EQ(w.use_nearestneighbor->text(), "Use Nearest Neighbor");
    EXPECT_EQ(w.use_aglomerative->text(), "Use Aglomerative");
    EXPECT_EQ(w.use_reassign->text(), "Simple Reassignment");
    EXPECT_TRUE(w.folderLine->text().endsWith(QString::fromStdString(dir.path().string())));
}

TEST(MainWindow, CodeBoxTakesEightCharacters) {
    TempFolder dir;
    MainWindow w(dir.path());
    w.show();
    // Eleven characters are typed and the last three are refused. The box keeps the case as typed.
    QTest::keyClicks(w.wc_code, "abcd1234xyz");
    EXPECT_EQ(w.wc_code->text(), "abcd1234");
}

TEST(MainWindow, FileEnablesThePlotFrameAndMakePlotKeepsItsTick) {
    TempFolder dir;
    MainWindow w(dir.path());
    w.show();
    QTest::mouseClick(w.use_indFile, Qt::LeftButton);
    EXPECT_TRUE(w.use_indFile->isChecked());
    EXPECT_TRUE(w.make_plot->isEnabled());
    EXPECT_TRUE(w.print_plot->isEnabled());
    QTest::mouseClick(w.make_plot, Qt::LeftButton);
    EXPECT_TRUE(w.make_plot->isChecked());
    // Going back to the list disables the tick box without clearing it, so settings() still
    // reports the tick while the box is disabled.
    QTest::mouseClick(w.use_lstFile, Qt::LeftButton);
    EXPECT_FALSE(w.make_plot->isEnabled());
    EXPECT_TRUE(w.make_plot->isChecked());
    EXPECT_TRUE(w.settings().make_plot);
}

// ---- The layout: captions fit at every font, the arrangement holds, no borders overlap.

// The text area of a control as Qt lays it out, measured independently of the window's
// own fitting: the text of every caption, and a typical value in every box, must fit it.
void expectCaptionFits(QWidget* w, double points) {
    const QFontMetrics fm = w->fontMetrics();
    const std::string where = w->objectName().toStdString() + " at " + std::to_string(points) + " pt";
    QString text;
    int room = 0, height = 0;
    // Each kind of control loses a different part of its width to decoration, so the room for text
    // is worked out by type.
    if (auto* lb = qobject_cast<QLabel*>(w)) {
        text = lb->text();
        room = lb->contentsRect().width();
        height = lb->contentsRect().height();
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        text = b->text();
        room = b->width();
        if (qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w)) {
            const bool radio = qobject_cast<QRadioButton*>(w);
            // The indicator and the gap beside it take their share of the width. With an indicator
            // of 13 pixels and a gap of 6, a control 100 pixels wide leaves 81 for its text.
            room -= w->style()->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth
                                                  : QStyle::PM_IndicatorWidth, nullptr, w) +
                    w->style()->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing
                                                  : QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
        } else {
            room -= 2 * w->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w);
        }
        height = b->height();
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // A box may be empty or hold a short value, so a sample stands in for its text. The code
        // box is measured with a full code of eight characters.
        text = e->objectName() == "wc_code" ? "SUBURB01" : "18000";
        room = e->width() - 8;
        height = e->height();
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        text = p->objectName() == "out1" ? "Noise after first reassignment:  23330588 "
                                         : "Total minutes for clustering:  12.3456 ";
        // The frame counts on both sides, and the scroll bar's width is taken off even when no bar
        // is showing, so the sample line still fits once the log grows long enough to scroll.
        room = p->width() - 2 * p->frameWidth() -
               w->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, w) - 8;
        height = p->height();
    } else {
        // A control of another type fails the test here. Without this it would be compared with a
        // room of 0 and an empty text, and its width check would pass unnoticed.
        ADD_FAILURE() << where << ": no caption to measure";
        return;
    }
    EXPECT_LE(fm.horizontalAdvance(text), room) << where << ": \"" << text.toStdString() << "\"";
    EXPECT_LE(fm.height(), height) << where;
}

// Gives a control's rectangle in the coordinates of its window. geometry() is relative to the
// parent, so controls in different frames can be compared only after this step.
QRect inForm(QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

// Runs each layout test at one font size. The font belongs to the whole application and must be
// set before the test body builds its MainWindow, which SetUp ensures. TearDown puts the earlier
// font back so that later tests do not inherit the size.
class LayoutAtFontSize : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override {
        saved_ = QApplication::font();
        QFont f = saved_;
        f.setPointSizeF(GetParam());
        QApplication::setFont(f);
    }
    void TearDown() override { QApplication::setFont(saved_); }
    QFont saved_;
};

TEST_P(LayoutAtFontSize, EveryCaptionFitsItsControl) {
    TempFolder dir;
    MainWindow w(dir.path());
    w.show();
    // The fixed count catches a control that drops out of the list, which the loop below would
    // simply not measure. A new captioned control means a new number here.
    ASSERT_EQ(w.captionedControls().size(), 33u);
    for (QWidget* c : w.captionedControls()) expectCaptionFits(c, GetParam());
    // The panels never lose text: a line too long for them wraps.
    EXPECT_NE(w.out1->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_NE(w.out2->lineWrapMode(), QPlainTextEdit::NoWrap);
}

TEST_P(LayoutAtFontSize, TheArrangementHoldsAndNoBordersOverlap) {
    TempFolder dir;
    MainWindow w(dir.path());
    w.show();
    // The boxes with a border of their own, and the buttons, lie side by side.
    std::vector<QWidget*> boxes{w.Frame1, w.Frame2, w.Frame3, w.Frame4, w.Frame5, w.Start,
                                w.EndProg, w.out1, w.out2, w.folderLine, w.changeFolder};
    const QRect form = w.rect();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_TRUE(form.contains(inForm(boxes[i])))
            << boxes[i]->objectName().toStdString() << " leaves the form";
        // Starting at i + 1 compares each pair once, 55 pairs for the 11 boxes. Boxes that touch
        // without sharing a pixel do not count as intersecting.
        for (std::size_t j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(inForm(boxes[i]).intersects(inForm(boxes[j])))
                << boxes[i]->objectName().toStdString() << " overlaps "
                << boxes[j]->objectName().toStdString();
    }
    // Every control lies inside its frame's border, and no text box overlaps a caption.
    for (QFrame* frame : {w.Frame1, w.Frame2, w.Frame3, w.Frame4, w.Frame5}) {
        // The border is taken off all four sides. The result is in the frame's own coordinates,
        // the same ones that geometry() of a direct child uses, so no mapping is needed below.
        const QRect inside = frame->rect().adjusted(frame->frameWidth(), frame->frameWidth(),
                                                    -frame->frameWidth(), -frame->frameWidth());
        for (QObject* o : frame->children()) {
            auto* c = qobject_cast<QWidget*>(o);
            // children() can also return objects that are not widgets, and these have no geometry
            // to check.
            if (!c) continue;
            EXPECT_TRUE(inside.contains(c->geometry())) << c->objectName().toStdString();
            if (qobject_cast<QLineEdit*>(c)) {
                for (QObject* o2 : frame->children()) {
                    if (auto* c2 = qobject_cast<QWidget*>(o2); c2 && c2 != c) {
                        EXPECT_FALSE(c->geometry().intersects(c2->geometry()))
                            << c->objectName().toStdString() << " overlaps "
                            << c2->objectName().toStdString();
                    }
                }
            }
        }
    }
    // Where each control is: the frames' order, the columns and rows of the table.
    auto r = [](QWidget* x) { return inForm(x); };
    // QRect::bottom() is the last row inside the rectangle, so the strict comparison allows direct
    // neighbours. A frame with top 10 and height 20 has its bottom at 29, and the next one may
    // start at 30.
    EXPECT_LT(r(w.Frame3).bottom(), r(w.Frame4).top());
    EXPECT_LT(r(w.Frame3).right(), r(w.Frame2).left());
    EXPECT_LT(r(w.Frame2).bottom(), r(w.Frame5).top());
    EXPECT_LT(r(w.Frame2).right(), r(w.Start).left());
    EXPECT_LT(r(w.Start).bottom(), r(w.EndProg).top());
    EXPECT_LT(r(w.Frame4).bottom(), r(w.out1).top());
    EXPECT_LT(r(w.out1).right(), r(w.out2).left());
    EXPECT_LT(r(w.out2).bottom(), r(w.Frame1).top());
    EXPECT_EQ(r(w.out2).left(), r(w.Frame1).left());
    EXPECT_EQ(r(w.out1).bottom(), r(w.Frame1).bottom());
    EXPECT_LT(r(w.use_indFile).right(), r(w.wc_code).left());
    EXPECT_LT(r(w.Label1).right(), r(w.raster_size).left());
    EXPECT_LT(r(w.Label5).right(), r(w.Opt_time).left());
    EXPECT_LT(r(w.make_plot).right(), r(w.print_plot).left());
    // One factor for the whole form: the sizes keep their proportions (log panel to START!,
    // 3337 to 1178 layout units; the form, 6135 by 6855 layout units).
    EXPECT_NEAR(double(w.out1->width()) / w.Start->width(), 3337.0 / 1178, 0.03);
    EXPECT_NEAR(double(w.width()) / w.height(), 6135.0 / 6855, 0.01);
    // At a factor of 1 the 6135 units come to 409 pixels, 15 units to a pixel. A factor of 1.5
    // gives 613.5, which no whole width can match, hence the tolerance of one pixel.
    EXPECT_NEAR(w.width(), 6135 * w.layoutFactor() / 15, 1);
}

// Four sizes and two tests make eight runs.
INSTANTIATE_TEST_SUITE_P(Fonts, LayoutAtFontSize, ::testing::Values(8.0, 10.0, 12.0, 16.0));

// ---- Runs.

struct WindowRun {
    // The folder must stay declared before the window: the window's constructor takes its path,
    // and members are destroyed in reverse order, so the window goes first.
    TempFolder dir;
    MainWindow w{dir.path()};
    QString error, info;
    int runs = 0, ended = 0, endQuestions = 0;
    bool endAnswer = false;
    std::function<void(int)> duringRun;  // called as wirecenter N starts
    // Writes one location file for each code, all with the same five locations, and lists them in
    // infiles.lst in the order given, which is the order of the run. Tests for missing input
    // remove a file after construction.
    explicit WindowRun(std::vector<std::string> codes = {"SMALL001"}) {
        std::string list;
        for (const std::string& code : codes) {
            wctest::writeFile(dir / (code + ".in"),
                              wctest::locationFileInFeet(code, {{0, 0, 30},
                                                                {600, 0, 20},
                                                                {5000, 5000, 40},
                                                                {5600, 5400, 10},
                                                                {-3000, 2000, 25}}));
            list += code + ".in\r\n";
        }
        wctest::writeFile(dir / "infiles.lst", list);
        // Only the test of the run's own question box turns this back on.
        w.interactive = false;
        w.showError = [this](const QString& m) { error = m; };
        w.showInfo = [this](const QString& m) { info = m; };
        // The answer is read when the question is asked, so a test can set endAnswer after the
        // fixture is built. The default is No.
        w.confirmEndDuringRun = [this] {
            ++endQuestions;
            return endAnswer;
        };
        // Replaces the real end of the program by a count, so the window stays open and can still
        // be examined.
        w.endProgram = [this] { ++ended; };
        QObject::connect(&w, &MainWindow::runStarted, [this] { ++runs; });
        QObject::connect(&w, &MainWindow::wirecenterStarted,
                         [this](int index, int, const QString&) {
                             // The hook is looked up at each start, so a test can set it late or
                             // clear it between two runs. The index counts from 1.
                             if (duringRun) duringRun(index);
                         });
        w.show();
    }
    // Lets the run's next step bring the screen up to date (and handle events).
    static void waitForAFrame() { std::this_thread::sleep_for(std::chrono::milliseconds(40)); }
};

// Queues a press and a release at the middle of the widget instead of delivering them at once, so
// that the code processing events next finds them, be it a run or a question box. The queue takes
// ownership of posted events, so they must be created with new. On the release, the set of buttons
// still held is empty.
void postClick(QWidget* target) {
    const QPointF at = QRectF(target->rect()).center();
    const QPointF global = target->mapToGlobal(at);
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(target, new QMouseEvent(t, at, global, Qt::LeftButton,
                                                            t == QEvent::MouseButtonPress
                                                                ? Qt::LeftButton
                                                                : Qt::NoButton,
                                                            Qt::NoModifier));
}

// Queues a key press and release in the same way. The text is what a line edit inserts, so it has
// to agree with the key.
void postKey(QWidget* target, Qt::Key key, const QString& text) {
    for (QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease})
        QCoreApplication::postEvent(target, new QKeyEvent(t, key, Qt::NoModifier, text));
}

TEST(MainWindow, StartRunsTheListShowingWhichWirecenterIsUnderWay) {
    WindowRun r({"SMALL001", "SMALL002", "SMALL003"});
    QStringList progress;
    // The folder line is read while the run is under way, because its text goes back to the folder
    // once the run is over.
    r.duringRun = [&](int) { progress << r.w.folderLine->text(); };
    QTest::mouseClick(r.w.Start, Qt::LeftButton);
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(progress, (QStringList{"Wirecenter 1 of 3: SMALL001", "Wirecenter 2 of 3: SMALL002",
                                     "Wirecenter 3 of 3: SMALL003"}));
    for (const char* clu : {"SMALL001.clu", "SMALL002.clu", "SMALL003.clu"})
        EXPECT_TRUE(std::filesystem::exists(r.dir / clu)) << clu;
    QStringList log = r.w.out1->toPlainText().split('\n');
    // The log starts with the third code, not the first: each wirecenter begins with an empty
    // panel, and only the last one's lines remain.
    EXPECT_EQ(log.front(), "Wirecenter: SMALL003");
    EXPECT_EQ(log.back(), "Done!");
    EXPECT_EQ(r.w.wc_code->text(), "SMALL003");
    EXPECT_TRUE(r.w.Start->isEnabled());
    EXPECT_TRUE(r.w.folderLine->text().startsWith("Folder: "));
}

// Clicks, keys and the wheel during a run are discarded, not handled after it: no second
// run, every box keeps its value. The same events after the run do act, which shows they
// would have been taken.
TEST(MainWindow, InputMadeDuringARunIsDiscarded) {
    WindowRun r({"SMALL001", "SMALL002", "SMALL003"});
    r.duringRun = [&](int index) {
        // Acting in the second of three leaves the run a later step in which to meet the queued
        // events.
        if (index != 2) return;
        postClick(r.w.Start);
        postClick(r.w.line_limit);
        postKey(r.w.line_limit, Qt::Key_9, "9");
        postKey(r.w.raster_size, Qt::Key_7, "7");
        QCoreApplication::postEvent(
            r.w.out1, new QWheelEvent(QPointF(5, 5), r.w.out1->mapToGlobal(QPointF(5, 5)),
                                      QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                                      Qt::NoScrollPhase, false));
        QCoreApplication::postEvent(r.w.plotWindow(), new QCloseEvent);
        // Without this wait the run might not process events again before it ends, and the input
        // would then be handled as ordinary input afterwards.
        WindowRun::waitForAFrame();
    };
    QTest::mouseClick(r.w.Start, Qt::LeftButton);
    // Gives any event that survived the run the chance to act, so that a late second run or a
    // changed box would show in the checks below.
    QTest::qWait(50);
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(r.runs, 1);
    // Two clicks and two keys are 8 events, and the wheel is the ninth. The close event for the
    // plot window comes on top of these and is not required by the bound.
    EXPECT_GE(r.w.discardedInput(), 9);
    EXPECT_EQ(r.w.line_limit->text(), "2000");
    EXPECT_EQ(r.w.raster_size->text(), "500");
    // Closing the plot window is not a request to end the program, so no question may appear.
    EXPECT_EQ(r.endQuestions, 0);

    r.duringRun = nullptr;
    postClick(r.w.line_limit);
    postKey(r.w.line_limit, Qt::Key_9, "9");
    postClick(r.w.Start);
    QTest::qWait(50);
    // The click lands to the right of the short text and puts the cursor at its end, so the 9 is
    // appended to 2000. The events are handled in the order posted, so the edit comes before the
    // second run.
    EXPECT_EQ(r.w.line_limit->text(), "20009");
    EXPECT_EQ(r.runs, 2);
}

std::vector<std::string> filesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // A directory is read in no fixed order, so the names are sorted for comparison. Capitals sort
    // before small letters, which puts SMALL003.in ahead of infiles.lst.
    std::sort(names.begin(), names.end());
    return names;
}

// "End Program" or the close box during a run asks first; Yes ends the program at once and
// leaves no half-written file, No lets the run go on.
TEST(MainWindow, EndingTheProgramDuringARunAsksFirst) {
    for (bool closeBox : {false, true}) {
        for (bool yes : {true, false}) {
            SCOPED_TRACE(std::string(closeBox ? "close box" : "End Program") +
                         (yes ? ", Yes" : ", No"));
            // Each of the four combinations gets a fresh folder and window, so files from one
            // cannot satisfy the checks of another.
            WindowRun r({"SMALL001", "SMALL002", "SMALL003"});
            r.endAnswer = yes;
            r.duringRun = [&](int index) {
                // The request comes during the second wirecenter, so one is complete, one is under
                // way and one has not begun.
                if (index != 2) return;
                if (closeBox)
                    QCoreApplication::postEvent(&r.w, new QCloseEvent);
                else
                    postClick(r.w.EndProg);
                WindowRun::waitForAFrame();
            };
            QTest::mouseClick(r.w.Start, Qt::LeftButton);
            EXPECT_EQ(r.endQuestions, 1);
            EXPECT_EQ(r.ended, yes ? 1 : 0);
            EXPECT_TRUE(r.w.isVisible());  // only endProgram closes it
            if (yes) {
                // SMALL001 was done; SMALL002 was under way and is dropped whole.
                EXPECT_EQ(filesIn(r.dir.path()),
                          (std::vector<std::string>{"SMALL001.clu", "SMALL001.in", "SMALL002.in",
                                                    "SMALL003.in", "infiles.lst", "tmp.lst"}));
            } else {
                EXPECT_TRUE(std::filesystem::exists(r.dir / "SMALL003.clu"));
                EXPECT_EQ(r.w.out1->toPlainText().split('\n').back(), "Done!");
            }
        }
    }
}

// The run's own question box takes the planner's answer although the run discards all
// other input: "Print Plot?" answered No with a click, and the run goes on to its end.
TEST(MainWindow, TheRunsOwnQuestionTakesItsAnswer) {
    WindowRun r;
    // The fixture switches questions off, and this test needs the real box.
    r.w.interactive = true;
    QTest::mouseClick(r.w.use_indFile, Qt::LeftButton);
    QTest::keyClicks(r.w.wc_code, "SMALL001");
    QTest::mouseClick(r.w.make_plot, Qt::LeftButton);
    QString asked;
    int waited = 0;
    bool forced = false;
    // The click on the start button does not return while the box is open, so the answer has to
    // come from a timer, which the box's own event loop keeps firing.
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        // The first tick that finds the box notes its text and posts the click. Later ticks that
        // still find it open are counted, and after 50 of them at 20 ms, about one second, the box
        // is hidden.
        if (asked.isEmpty()) {
            asked = box->text();
            postClick(box->button(QMessageBox::No));
        } else if (++waited == 50) {
            // The click was not taken: close the box so that the test ends.
            forced = true;
            box->hide();
        }
    });
    answer.start();
    QTest::mouseClick(r.w.Start, Qt::LeftButton);
    EXPECT_EQ(asked, "Print Plot?");
    EXPECT_FALSE(forced) << "the question box did not take the click";
    EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(r.w.out1->toPlainText().split('\n').back(), "Done!");
}

TEST(MainWindow, EndProgramWithoutARunEndsAtOnce) {
    WindowRun r;
    QTest::mouseClick(r.w.EndProg, Qt::LeftButton);
    EXPECT_EQ(r.ended, 1);
    EXPECT_EQ(r.endQuestions, 0);
}

TEST(MainWindow, RunErrorGoesIntoTheLogAndTheBoxTellsWhatRan) {
    WindowRun r({"SMALL001", "MISSING2", "SMALL003"});
    // The list still names the file, so the run meets the gap at its second entry, after one
    // success and with one entry left.
    std::filesystem::remove(r.dir / "MISSING2.in");
    QTest::mouseClick(r.w.Start, Qt::LeftButton);
    const QString last = r.w.out1->toPlainText().split('\n').back();
    EXPECT_TRUE(last.startsWith("Run error: wirecenter MISSING2, file ")) << last.toStdString();
    EXPECT_TRUE(last.contains("MISSING2.in", Qt::CaseInsensitive)) << last.toStdString();
    // The box opens with the same line that ends the log and then accounts for all three codes:
    // one done, one failed, one not run. The run stops at the first failure.
    EXPECT_TRUE(r.error.startsWith(last)) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains("Done (1 of 3): SMALL001")) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains("Failed: MISSING2")) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains("Not run (1): SMALL003")) << r.error.toStdString();
    // A failed run must leave the window ready for another, with the button enabled and the folder
    // shown again.
    EXPECT_TRUE(r.w.Start->isEnabled());
    EXPECT_TRUE(r.w.folderLine->text().startsWith("Folder: "));
}

TEST(MainWindow, RunErrorBeforeAnyWirecenterIsShown) {
    WindowRun r;
    // With the list itself gone the run fails before it has a wirecenter to name, so the message
    // is expected to name the list file.
    std::filesystem::remove(r.dir / "infiles.lst");
    QTest::mouseClick(r.w.Start, Qt::LeftButton);
    EXPECT_TRUE(r.error.contains("infiles.lst")) << r.error.toStdString();
    EXPECT_TRUE(r.w.out1->toPlainText().startsWith("Run error: ")) << r.w.out1->toPlainText().toStdString();
    EXPECT_TRUE(r.w.Start->isEnabled());
}

TEST(MainWindow, FileWithAnEmptyCodeAsksForACode) {
    WindowRun r;
    QTest::mouseClick(r.w.use_indFile, Qt::LeftButton);
    for (const char* typed : {"", "   "}) {
        r.w.wc_code->setText(typed);
        // Cleared in each round, so the message from the empty code cannot pass for the one that
        // the blanks must cause.
        r.info.clear();
        QTest::mouseClick(r.w.Start, Qt::LeftButton);
        EXPECT_TRUE(r.info.contains("code")) << r.info.toStdString();
        EXPECT_EQ(r.runs, 0);
        // Blanks count as no code. The refusal has to come before the run writes its tmp.lst or
        // makes a file name out of an empty code.
        EXPECT_FALSE(std::filesystem::exists(r.dir / "tmp.lst"));
        EXPECT_FALSE(std::filesystem::exists(r.dir / ".IN"));
    }
}

bool hasRed(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QColor c = image.pixelColor(x, y);
            // The limits leave room for slightly blended edges: (230, 40, 40) counts as red, while
            // a pink of (255, 128, 128) does not. One such pixel is enough.
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) return true;
        }
    return false;
}

// ---- The plot window and printing.

TEST(PlotWindow, IsATopLevelWindowOfReadableSize) {
    wc::ui::PlotWindow plot;
    EXPECT_TRUE(plot.isWindow());
    EXPECT_EQ(plot.parentWidget(), nullptr);
    EXPECT_EQ(plot.windowType(), Qt::Window);  // not a tool window kept above the main one
    EXPECT_FALSE(plot.windowFlags() & Qt::WindowStaysOnTopHint);
    // Twice 5730 by 5445 layout units at 96 dpi; on a low screen 60 % of its height, same shape.
    EXPECT_EQ(wc::ui::PlotWindow::openingSize(96, 1300), QSize(764, 726));
    // At 96 dpi the full height is 726, which fits into 60 % of 1300, or 780. Here 60 % of 1000 is
    // only 600, so the height becomes 600 and the width 600 * 5730 / 5445, rounded to 631.
    EXPECT_EQ(wc::ui::PlotWindow::openingSize(96, 1000), QSize(631, 600));
    // Twice the dpi doubles both sides, and 1452 still fits into 60 % of 3000, or 1800.
    EXPECT_EQ(wc::ui::PlotWindow::openingSize(192, 3000), QSize(1528, 1452));
}

TEST(MainWindow, MakePlotDrawsThePictureAndPrintsToPdfWithoutAPrinter) {
    WindowRun r;
    QTest::mouseClick(r.w.use_indFile, Qt::LeftButton);
    // Print before anything is drawn: there is nothing to print.
    QTest::mouseClick(r.w.print_plot, Qt::LeftButton);
    EXPECT_TRUE(r.info.contains("nothing to print")) << r.info.toStdString();

    // Typed in small letters on purpose: the run must still find SMALL001.in, and the PDF name
    // proposed later is in capitals.
    QTest::keyClicks(r.w.wc_code, "small001");
    QTest::mouseClick(r.w.make_plot, Qt::LeftButton);
    QTest::mouseClick(r.w.Start, Qt::LeftButton);
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_TRUE(r.w.plotWindow()->isVisible());
    EXPECT_EQ(r.w.plotWindow()->windowTitle(), "Plot");
    // The picture is drawn into an image of its own here, so the check does not depend on the
    // window's size on the screen.
    EXPECT_TRUE(hasRed(r.w.plotWindow()->render(QSize(300, 300))));

    // The drawing has been checked by now, so a machine with a printer skips only the PDF part.
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "a printer is installed here; the PDF fallback is not used";
    // No printer: the window proposes CODE.pdf in the working folder, and a name typed
    // without ".pdf" gets it.
    QString proposed;
    r.w.askPdfFileName = [&](const QString& p) {
        proposed = p;
        return QString::fromStdString((r.dir / "picture").string());
    };
    QTest::mouseClick(r.w.print_plot, Qt::LeftButton);
    EXPECT_EQ(proposed, QString::fromStdString((r.dir / "SMALL001.pdf").string()));
    ASSERT_TRUE(std::filesystem::exists(r.dir / "picture.pdf"));
    // A PDF file begins with these five characters, so an empty file or one in another format
    // would fail.
    EXPECT_EQ(wctest::readFile(r.dir / "picture.pdf").substr(0, 5), "%PDF-");
    EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();

    // A folder that cannot be written says so.
    r.w.askPdfFileName = [&](const QString&) { return QString("/nonexistent-folder/x.pdf"); };
    QTest::mouseClick(r.w.print_plot, Qt::LeftButton);
    EXPECT_TRUE(r.error.contains("/nonexistent-folder/x.pdf")) << r.error.toStdString();
}

// ---- The working folder.

TEST(MainWindow, ChangeChoosesTheFolderAndRemembersIt) {
    TempFolder a, b;
    MainWindow w(a.path());
    w.chooseFolder = [&](const std::filesystem::path& current) {
        // The chooser is handed the folder in use, so that it can open there.
        EXPECT_EQ(current, a.path());
        return b.path();
    };
    QTest::mouseClick(w.changeFolder, Qt::LeftButton);
    EXPECT_EQ(w.workingFolder(), b.path());
    EXPECT_TRUE(w.folderLine->text().endsWith(QString::fromStdString(b.path().string())));
    // A new QSettings object reads the value back from the store that main sets up, which shows
    // that the choice was saved and not just kept in the window.
    EXPECT_EQ(QSettings().value("workingFolder").toString().toStdString(), b.path().string());
    // No choice leaves the folder as it is.
    w.chooseFolder = [](const std::filesystem::path&) { return std::filesystem::path(); };
    QTest::mouseClick(w.changeFolder, Qt::LeftButton);
    EXPECT_EQ(w.workingFolder(), b.path());
}

}  // namespace

// QApplication must exist before a test creates a widget, and the settings must be redirected
// before a test builds a window.
int main(int argc, char** argv) {
    // The platform is chosen while QApplication is constructed, so this has to come first. A value
    // set by the caller is kept, which allows a run on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The tests' remembered settings go to a folder of their own, never the planner's.
    wctest::TempFolder settingsFolder;
    // The ini format is needed because setPath has no effect on the native format on Windows and
    // macOS. The default-constructed QSettings in the tests then picks up this format and the two
    // names set below.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QString::fromStdString(settingsFolder.path().string()));
    QApplication::setOrganizationName("wcluster-tests");
    QApplication::setApplicationName("wcluster-gui-tests");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
