// Takes the pictures of the window for the documentation: the main window right after
// start, and after a single-file run with make plot ticked, with its plot window. Run it
// under a real display (xvfb-run) in a folder holding the sample wirecenters.
#include <QApplication>
#include <QPixmap>
#include <QTest>
#include <filesystem>
#include <iostream>

#include "ui/main_window.h"
#include "ui/plot_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 4) {
        std::cerr << "usage: wcluster-gui-screenshots FOLDER CODE OUTPUT-PREFIX\n";
        return 2;
    }
    wc::ui::MainWindow window(std::filesystem::absolute(argv[1]));
    window.interactive = false;
    window.show();
    QTest::qWait(300);
    window.grab().save(QString(argv[3]) + "-main-window.png");

    QTest::mouseClick(window.use_indFile, Qt::LeftButton);
    QTest::keyClicks(window.wc_code, argv[2]);
    QTest::mouseClick(window.make_plot, Qt::LeftButton);
    QTest::mouseClick(window.Start, Qt::LeftButton);
    QTest::qWait(300);
    window.grab().save(QString(argv[3]) + "-after-run.png");
    window.plotWindow()->resize(600, 570);
    QTest::qWait(300);
    window.plotWindow()->grab().save(QString(argv[3]) + "-plot.png");
    return 0;
}
