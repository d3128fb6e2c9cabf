// Form1, "Clustering Module": every setting of a run, START!, the log and status panels,
// Print and End Program, and the working folder with its "Change..." button. The places of
// the controls come from one table in layout units of 1/1440 inch; the whole form is scaled
// by one factor worked out from the font, so that every caption fits its control whatever
// font the desktop gives.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "run/run_settings.h"

class QPrinter;

namespace wc::ui {

class PlotWindow;
class PrintJobWatcher;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(std::filesystem::path workingFolder, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The settings as the controls hold them now.
    RunSettings settings() const;
    const std::filesystem::path& workingFolder() const { return folder_; }
    void setWorkingFolder(const std::filesystem::path& folder);
    PlotWindow* plotWindow() const { return plot_.get(); }
    bool running() const { return running_; }
    // How many input events were discarded during the last run.
    long discardedInput() const { return discardedInput_; }

    // The factor by which the form is scaled (1 is 15 layout units a pixel).
    double layoutFactor() const { return factor_; }
    // Every control with a caption or a value that must be readable in it.
    std::vector<QWidget*> captionedControls() const;

    // Prints the plot window's persistent picture on `printer`; false when the printer
    // could not be opened.
    bool printPlotTo(QPrinter& printer);
    // Saves the picture as a PDF file; false with the reason in `error`.
    bool savePlotAsPdf(const QString& fileName, QString& error);

    // The hooks through which the window asks and tells the planner. Tests replace them;
    // by default they are question boxes, message boxes and file dialogs.
    // Where to save the picture when no printer is there: a file name, or empty for no.
    std::function<QString(const QString& proposed)> askPdfFileName;
    // Whether the "Print Plot?" question is put to the planner; tests answer No.
    bool interactive = true;
    // A run error, a printing failure or another fault.
    std::function<void(const QString&)> showError;
    // A message that is no fault (nothing to print, a code to type).
    std::function<void(const QString&)> showInfo;
    // "A run is under way. End the program?"; true for Yes.
    std::function<bool()> confirmEndDuringRun;
    // Ends the program; by default it closes both windows and leaves the event loop.
    std::function<void()> endProgram;
    // The folder chooser of "Change..."; an empty path for no choice.
    std::function<std::filesystem::path(const std::filesystem::path& current)> chooseFolder;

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
    // The line under the panels: the working folder, or during a list run the wirecenter
    // in progress; and the button that changes the folder.
    QLabel* folderLine;
    QPushButton* changeFolder;

signals:
    void runStarted();
    // A wirecenter of the run starts: its place in the list (from 1), the list's length.
    void wirecenterStarted(int index, int count, const QString& code);
    void runFinished();

public slots:
    void startRun();
    void printPlot();
    void endProgramClicked();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Placed {
        QWidget* widget;
        QWidget* parent;  // the frame it lies in, or nullptr for the form
        QRect units;      // left, top, right, bottom within the form, in layout units
    };
    template <class W>
    W* place(W* widget, const char* name, QWidget* parent, int left, int top, int right,
             int bottom);
    void applyLayout(double factor);
    bool captionsFit() const;
    void layOut();
    void setRunning(bool running);
    void showFolder();
    QString pdfProposal() const;
    void reportPrintFailure(const QString& message);

    std::filesystem::path folder_;
    std::unique_ptr<PlotWindow> plot_;
    std::unique_ptr<PrintJobWatcher> printWatcher_;
    std::vector<Placed> placed_;
    double factor_ = 1;
    bool running_ = false;
    bool layingOut_ = false;
    long discardedInput_ = 0;
    QStringList deferredMessages_;
};

}  // namespace wc::ui
