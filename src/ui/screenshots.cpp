// Takes the pictures of the window for the documentation: the main window right after
// start, and after a single-file run with make plot ticked, with its plot window. Run it
// under a display (xvfb-run) or offscreen, in a folder holding the sample wirecenters:
//   wcluster-gui-screenshots FOLDER CODE OUTPUT-FOLDER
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
        std::cerr << "usage: wcluster-gui-screenshots FOLDER CODE OUTPUT-FOLDER\n";
        return 2;
    }
    const QString out = QString(argv[3]) + "/";
    // WCLUSTER_FONT_POINTS shows the window at another font size (the form grows with it).
    if (qEnvironmentVariableIsSet("WCLUSTER_FONT_POINTS")) {
        QFont font = QApplication::font();
        font.setPointSizeF(qEnvironmentVariable("WCLUSTER_FONT_POINTS").toDouble());
        QApplication::setFont(font);
    }
    wc::ui::MainWindow window(std::filesystem::canonical(argv[1]));
    window.interactive = false;
    window.show();
    QTest::qWait(300);
    window.grab().save(out + "main-window.png");

    QTest::mouseClick(window.use_indFile, Qt::LeftButton);
    QTest::keyClicks(window.wc_code, argv[2]);
    QTest::mouseClick(window.make_plot, Qt::LeftButton);
    QTest::mouseClick(window.Start, Qt::LeftButton);
    QTest::qWait(300);
    window.grab().save(out + "main-window-after-run.png");
    QTest::qWait(300);
    window.plotWindow()->grab().save(out + "plot.png");
    std::cout << "layout factor " << window.layoutFactor() << ", window "
              << window.width() << " x " << window.height() << ", plot "
              << window.plotWindow()->width() << " x " << window.plotWindow()->height() << "\n";
    return 0;
}
