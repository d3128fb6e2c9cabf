// wcluster-gui: the desktop window. The working folder is the one given with --dir, else the
// one last chosen with "Change..." (when it still exists), else the folder the program was
// started in.
#include <QApplication>
#include <QCommandLineParser>
#include <QSettings>
#include <filesystem>
#include <iostream>

#include "ui/main_window.h"
#include "ui/start_folder.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName("wcluster");
    QApplication::setApplicationName("wcluster-gui");
    QApplication::setApplicationVersion(WCLUSTER_VERSION);
    QCommandLineParser parser;
    parser.setApplicationDescription("Clustering Module: the desktop window of wcluster.");
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption dirOption(QStringList{"C", "dir"}, "Working folder.", "DIR");
    parser.addOption(dirOption);
    parser.process(app);

    QSettings settings;
    std::string error;
    std::optional<std::filesystem::path> given;
    if (parser.isSet(dirOption)) given = parser.value(dirOption).toStdString();
    std::filesystem::path folder = wc::ui::startFolder(
        given, settings.value("workingFolder").toString().toStdString(),
        std::filesystem::current_path(), error);
    if (folder.empty()) {
        std::cerr << "wcluster-gui: " << error << "\n";
        return 2;
    }
    wc::ui::MainWindow window(folder);
    window.show();
    return app.exec();
}
