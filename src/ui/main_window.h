// Form1, "Clustering Module": every setting of a run, START!, the log and status panels,
// Print and End Program. Places and sizes are kept in 1/1440 inch, the unit the window's
// layout table is drawn in, and turned into pixels at 15 to a pixel at 96 dpi, scaled with
// the screen.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <filesystem>
#include <functional>

#include "run/run_settings.h"

class QPrinter;

namespace wc::ui {

class PlotWindow;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(std::filesystem::path workingFolder, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The settings as the controls hold them now.
    RunSettings settings() const;
    const std::filesystem::path& workingFolder() const { return folder_; }
    PlotWindow* plotWindow() const { return plot_; }

    // Prints the plot window's persistent picture on `printer`; false when the printer
    // could not be opened.
    bool printPlotTo(QPrinter& printer);

    // How the window asks where to save the picture when no printer is there: returns a
    // file name, or an empty text for no. Tests replace it; by default a question box and
    // a file dialog.
    std::function<QString()> askPdfFileName;
    // Whether the "Print Plot?" question is put to the planner; tests answer No.
    bool interactive = true;
    // How a run error is shown; by default a message box. Tests replace it.
    std::function<void(const QString&)> showError;

    // The controls, named as the settings they set are named (raster_size, use_fullopt),
    // so that a setting can be followed from the window to the run.
    QFrame *Frame1, *Frame2, *Frame3, *Frame4, *Frame5;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9,
        *Label10;
    QRadioButton *use_indFile, *use_lstFile;
    QLineEdit* wc_code;
    QRadioButton *use_divisive, *use_aglomerative, *use_nearestneighbor;
    QRadioButton *use_fullopt, *use_reassign, *use_auto;
    QLineEdit *Opt_time, *max_pop_cells;
    QCheckBox* make_plot;
    QPushButton* print_plot;
    QPushButton *Start, *EndProg;
    QPlainTextEdit *out1, *out2;
    QLineEdit *raster_size, *distance_limit, *line_limit, *line_limit_fill, *block_divide_factor;
    QLabel* folderLine;

public slots:
    void startRun();
    void printPlot();

private:
    void setRunning(bool running);
    std::filesystem::path folder_;
    PlotWindow* plot_;
    bool running_ = false;
};

}  // namespace wc::ui
