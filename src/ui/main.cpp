// wcluster-gui: the desktop window. The working folder is the folder the program was
// started in, or the one given with --dir.
#include <QApplication>
#include <QCommandLineParser>
#include <filesystem>

#include "ui/main_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("wcluster-gui");
    QApplication::setApplicationVersion(WCLUSTER_VERSION);
    QCommandLineParser parser;
    parser.setApplicationDescription("Clustering Module: the desktop window of wcluster.");
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption dirOption(QStringList{"C", "dir"}, "Working folder.", "DIR");
    parser.addOption(dirOption);
    parser.process(app);

    std::filesystem::path folder = std::filesystem::current_path();
    if (parser.isSet(dirOption)) {
        folder = std::filesystem::absolute(parser.value(dirOption).toStdString());
    }
    wc::ui::MainWindow window(folder);
    window.show();
    return app.exec();
}
