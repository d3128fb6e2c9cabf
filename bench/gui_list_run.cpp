// Runs infiles.lst of a folder in the window, as START! does, and prints the wall time of
// the run in seconds. Driven by gui_list_run.sh, which compares it with the command line.
//   wcluster-gui-list-run FOLDER [--plot] [--method divisive|agglomerative|nearest-neighbor]
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "ui/main_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::cerr << "usage: wcluster-gui-list-run FOLDER [--plot] [--method NAME]\n";
        return 2;
    }
    wc::ui::MainWindow window(std::filesystem::canonical(argv[1]));
    window.interactive = false;
    QString error;
    window.showError = [&](const QString& m) { error = m; };
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--plot")) window.make_plot->setChecked(true);
        if (!std::strcmp(argv[i], "--method") && i + 1 < argc) {
            const std::string m = argv[++i];
            if (m == "agglomerative") window.use_aglomerative->setChecked(true);
            if (m == "nearest-neighbor") window.use_nearestneighbor->setChecked(true);
        }
    }
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) std::cerr << "window not exposed\n";
    QElapsedTimer clock;
    clock.start();
    window.startRun();
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (!error.isEmpty()) {
        std::cerr << error.toStdString() << "\n";
        return 1;
    }
    std::cout << seconds << "\n";
    return 0;
}
