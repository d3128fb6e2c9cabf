// The desktop window, driven as a planner would: its state after start, the code box, the
// plot frame, a run started with START!, the plot picture and printing without a printer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QPrinterInfo>
#include <chrono>
#include <thread>

#include "support/test_support.h"
#include "ui/main_window.h"
#include "ui/plot_window.h"

namespace {

using wc::ui::MainWindow;
using wctest::TempFolder;

TEST(MainWindow, StateRightAfterStart) {
    TempFolder dir;
    MainWindow w(dir.path());
    w.show();
    EXPECT_EQ(w.windowTitle(), "Clustering Module");
    EXPECT_TRUE(w.use_lstFile->isChecked());
    EXPECT_FALSE(w.use_indFile->isChecked());
    EXPECT_TRUE(w.use_divisive->isChecked());
    EXPECT_TRUE(w.use_auto->isChecked());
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
}

TEST(MainWindow, CodeBoxTakesEightCharacters) {
    TempFolder dir;
    MainWindow w(dir.path());
    w.show();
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
    QTest::mouseClick(w.use_lstFile, Qt::LeftButton);
    EXPECT_FALSE(w.make_plot->isEnabled());
    EXPECT_TRUE(w.make_plot->isChecked());
    EXPECT_TRUE(w.settings().make_plot);
}

struct WindowRun {
    TempFolder dir;
    MainWindow w{dir.path()};
    QString error;
    WindowRun() {
        wctest::writeFile(dir / "SMALL001.in",
                          wctest::locationFileInFeet("SMALL001", {{0, 0, 30},
                                                                  {600, 0, 20},
                                                                  {5000, 5000, 40},
                                                                  {5600, 5400, 10},
                                                                  {-3000, 2000, 25}}));
        wctest::writeFile(dir / "infiles.lst", "SMALL001.in\r\n");
        w.interactive = false;
        w.showError = [this](const QString& m) { error = m; };
        w.show();
    }
};

TEST(MainWindow, StartRunsTheListIntoClusterFiles) {
    WindowRun r;
    QTest::mouseClick(r.w.Start, Qt::LeftButton);
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_TRUE(std::filesystem::exists(r.dir / "SMALL001.clu"));
    QStringList log = r.w.out1->toPlainText().split('\n');
    EXPECT_EQ(log.front(), "Wirecenter: SMALL001");
    EXPECT_EQ(log.back(), "Done!");
    EXPECT_EQ(r.w.wc_code->text(), "SMALL001");
    EXPECT_TRUE(r.w.Start->isEnabled());
}

TEST(MainWindow, RunErrorIsShownAndTheWindowStaysUsable) {
    TempFolder dir;
    MainWindow w(dir.path());
    QString error;
    w.showError = [&](const QString& m) { error = m; };
    w.show();
    QTest::mouseClick(w.Start, Qt::LeftButton);  // no infiles.lst
    EXPECT_TRUE(error.contains("infiles.lst")) << error.toStdString();
    EXPECT_TRUE(w.Start->isEnabled());
}

bool hasRed(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) return true;
        }
    return false;
}

TEST(MainWindow, MakePlotDrawsThePictureAndPrintsToPdfWithoutAPrinter) {
    WindowRun r;
    QTest::mouseClick(r.w.use_indFile, Qt::LeftButton);
    QTest::keyClicks(r.w.wc_code, "small001");
    QTest::mouseClick(r.w.make_plot, Qt::LeftButton);
    QTest::mouseClick(r.w.Start, Qt::LeftButton);
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_TRUE(r.w.plotWindow()->isVisible());
    EXPECT_EQ(r.w.plotWindow()->windowTitle(), "Plot");
    EXPECT_TRUE(hasRed(r.w.plotWindow()->render(QSize(300, 300))));

    // No printer here: the window offers a PDF file instead.
    QString pdf = QString::fromStdString((r.dir / "plot.pdf").string());
    int asked = 0;
    r.w.askPdfFileName = [&] {
        ++asked;
        return pdf;
    };
    QTest::mouseClick(r.w.print_plot, Qt::LeftButton);
    if (asked == 0) GTEST_SKIP() << "a printer is installed here; the PDF fallback was not needed";
    ASSERT_TRUE(std::filesystem::exists(r.dir / "plot.pdf"));
    EXPECT_EQ(wctest::readFile(r.dir / "plot.pdf").substr(0, 5), "%PDF-");
}

// Run by the printer test script with a CUPS PDF printer as the default: "Print" after a
// run with the plot sends one page to it, and cups-pdf writes it under ~/PDF.
TEST(MainWindow, PrintsToTheDefaultPrinter) {
    if (qEnvironmentVariableIsEmpty("WCLUSTER_PRINTER_TEST"))
        GTEST_SKIP() << "run by the printer test script only";
    ASSERT_FALSE(QPrinterInfo::defaultPrinter().isNull()) << "no default printer";
    const std::filesystem::path out =
        std::filesystem::path(qEnvironmentVariable("WCLUSTER_PRINTER_OUT").toStdString());
    auto pdfCount = [&] {
        int n = 0;
        std::error_code ec;
        for (auto& e : std::filesystem::directory_iterator(out, ec))
            if (e.path().extension() == ".pdf") ++n;
        return n;
    };
    const int before = pdfCount();
    WindowRun r;
    QTest::mouseClick(r.w.use_indFile, Qt::LeftButton);
    QTest::keyClicks(r.w.wc_code, "small001");
    QTest::mouseClick(r.w.make_plot, Qt::LeftButton);
    QTest::mouseClick(r.w.Start, Qt::LeftButton);
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    int asked = 0;
    r.w.askPdfFileName = [&] {
        ++asked;
        return QString();
    };
    QTest::mouseClick(r.w.print_plot, Qt::LeftButton);
    EXPECT_EQ(asked, 0) << "the printer was not used";
    for (int i = 0; i < 300 && pdfCount() == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(pdfCount(), before + 1);
    std::filesystem::path newest;
    for (auto& e : std::filesystem::directory_iterator(out))
        if (newest.empty() || e.last_write_time() > std::filesystem::last_write_time(newest))
            newest = e.path();
    // Give cups-pdf a moment to finish the file it has just created.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string pdf = wctest::readFile(newest);
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    EXPECT_NE(pdf.find("/Count 1"), std::string::npos) << "expected a one-page document";
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
