// The main window "Clustering Module": the settings frames, the option groups, the panels
// and the buttons, and the run that START! sets going.
#include "ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <cmath>
#include <optional>

#include "app/run_driver.h"
#include "common/files.h"
#include "common/run_error.h"
#include "ui/gui_view.h"
#include "ui/plot_window.h"
#include "ui/print_job.h"
#include "ui/run_input_filter.h"

namespace wc::ui {

namespace {

// 15 layout units a pixel at factor 1: the size the table was drawn for, with a small font.
constexpr double kUnitsPerPixel = 15.0;
// Space round the form's edge, in layout units.
constexpr int kMargin = 60;

// The longest lines the panels show in a normal run, with large values: the panels are
// made wide enough for them (longer ones wrap).
const char* const kLongLogLines[] = {
    "Reformatting input file, old file in *.in1.",
    "The number of populated raster cells:  3000 ",
    "Noise after first reassignment:  1234567890 ",
    "Noise after full optimization:  1234567890 ",
};
const char* const kLongStatusLines[] = {
    "Total minutes for clustering:  12.3456 ",
    "Percent noise reduction:  12.3456 ",
};
// The widest text a settings box holds in a normal run.
const char* const kBoxSample = "18000";
const char* const kCodeSample = "SUBURB01";

QFrame* makeFrame() {
    auto* f = new QFrame;
    f->setFrameShape(QFrame::Box);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

QLabel* makeLabel(const char* text, bool centred = false) {
    auto* lb = new QLabel(QString::fromUtf8(text));
    lb->setAlignment((centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    return lb;
}

QPlainTextEdit* makePanel() {
    auto* p = new QPlainTextEdit;
    p->setReadOnly(true);
    // A line too long for the panel wraps: no text is lost from sight.
    p->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    p->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QPalette pal = p->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    p->setPalette(pal);
    return p;
}

// The width a panel's text may take: inside its frame, the scroll bar and the margins.
int panelTextWidth(const QPlainTextEdit* p) {
    const int scrollBar = p->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, p);
    return p->width() - 2 * p->frameWidth() - scrollBar -
           2 * static_cast<int>(std::ceil(p->document()->documentMargin())) - 2;
}

// The width a text box's text may take: Qt keeps two pixels on either side of it.
int boxTextWidth(const QLineEdit* e) {
    const int frame = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e);
    const QMargins m = e->textMargins();
    return e->width() - 2 * frame - m.left() - m.right() - 4;
}

QRect buttonContents(const QAbstractButton* b) {
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    QStyle::SubElement element = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QRadioButton*>(b)) element = QStyle::SE_RadioButtonContents;
    if (qobject_cast<const QCheckBox*>(b)) element = QStyle::SE_CheckBoxContents;
    return b->style()->subElementRect(element, &opt, b);
}

bool fits(const QWidget* w) {
    const QFontMetrics fm = w->fontMetrics();
    if (auto* lb = qobject_cast<const QLabel*>(w)) {
        QRect r = lb->contentsRect();
        return fm.horizontalAdvance(lb->text()) <= r.width() && fm.height() <= r.height();
    }
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
        QRect r = buttonContents(b);
        return fm.horizontalAdvance(b->text()) + 2 <= r.width() && fm.height() <= r.height();
    }
    if (auto* e = qobject_cast<const QLineEdit*>(w)) {
        const QString sample = e->objectName() == "wc_code" ? kCodeSample : kBoxSample;
        return fm.horizontalAdvance(sample) <= boxTextWidth(e) && fm.height() + 2 <= e->height();
    }
    if (auto* p = qobject_cast<const QPlainTextEdit*>(w)) {
        int widest = 0;
        if (p->objectName() == "out1")
            for (const char* line : kLongLogLines) widest = std::max(widest, fm.horizontalAdvance(line));
        else
            for (const char* line : kLongStatusLines)
                widest = std::max(widest, fm.horizontalAdvance(line));
        return widest <= panelTextWidth(p);
    }
    return true;
}

// The list lines of infiles.lst, as the run will take them.
QStringList readListLines(const std::filesystem::path& folder) {
    QStringList lines;
    try {
        LineReader list(resolveName(folder, "infiles.lst"));
        std::string line;
        while (list.next(line)) lines.append(QString::fromStdString(line));
    } catch (const RunError&) {
        // The run itself reports the missing list.
    }
    return lines;
}

// Up to ten codes by name, then how many more.
QString someCodes(const QStringList& codes) {
    constexpr int kNamed = 10;
    QStringList shown = codes.mid(0, kNamed);
    QString text = shown.join(", ");
    if (codes.size() > kNamed) text += QString(" and %1 more").arg(codes.size() - kNamed);
    return text;
}

}  // namespace

template <class W>
W* MainWindow::place(W* widget, const char* name, QWidget* parent, int left, int top, int right,
                     int bottom) {
    widget->setObjectName(name);
    widget->setParent(parent ? parent : this);
    placed_.push_back({widget, parent, QRect(QPoint(left, top), QPoint(right - 1, bottom - 1))});
    return widget;
}

MainWindow::MainWindow(std::filesystem::path workingFolder, QWidget* parent)
    : QWidget(parent), folder_(std::move(workingFolder)) {
    setObjectName("Form1");
    setWindowTitle("Clustering Module");

    // The layout table in layout units, each control's left, top, right and bottom edge
    // within the form (a control in a frame is given where it lies in the form, and placed
    // relative to its frame). The frames tile the form: neighbouring frames, panels and
    // buttons leave 30 to 60 units between their borders, where a shared edge would draw a
    // double border, and each edge lies in the free space between the contents on either
    // side.
    Frame3 = place(makeFrame(), "Frame3", nullptr, 0, 0, 2737, 1260);
    Label9 = place(makeLabel("Input Method", true), "Label9", Frame3, 360, 240, 1935, 495);
    use_indFile = place(new QRadioButton("File"), "use_indFile", Frame3, 360, 600, 1020, 855);
    wc_code = place(new QLineEdit, "wc_code", Frame3, 1080, 600, 2295, 885);
    wc_code->setMaxLength(8);
    use_lstFile =
        place(new QRadioButton("INFILES.LST"), "use_lstFile", Frame3, 360, 960, 1695, 1215);

    Frame4 = place(makeFrame(), "Frame4", nullptr, 0, 1290, 2737, 2580);
    Label8 = place(makeLabel("Algorithm", true), "Label8", Frame4, 600, 1320, 1935, 1575);
    use_divisive =
        place(new QRadioButton("Use Divisive"), "use_divisive", Frame4, 360, 1560, 1935, 1815);
    use_aglomerative = place(new QRadioButton("Use Aglomerative"), "use_aglomerative", Frame4,
                             360, 1920, 2055, 2175);
    use_nearestneighbor = place(new QRadioButton("Use Nearest Neighbor"), "use_nearestneighbor",
                                Frame4, 360, 2280, 2535, 2535);

    Frame2 = place(makeFrame(), "Frame2", nullptr, 2797, 0, 4777, 1890);
    Label4 = place(makeLabel("Optimization", true), "Label4", Frame2, 3000, 120, 4335, 375);
    use_fullopt = place(new QRadioButton("Full Optimization"), "use_fullopt", Frame2, 2880, 360,
                        4695, 615);
    use_reassign = place(new QRadioButton("Simple Reassignment"), "use_reassign", Frame2, 2880,
                         600, 4695, 855);
    use_auto = place(new QRadioButton("AutoSelect"), "use_auto", Frame2, 2880, 840, 4695, 1095);
    Label5 = place(makeLabel("Minutes per wc"), "Label5", Frame2, 2880, 1200, 3975, 1455);
    Opt_time = place(new QLineEdit("2.5"), "Opt_time", Frame2, 4080, 1200, 4695, 1485);
    Label10 = place(makeLabel("Max pop cells"), "Label10", Frame2, 2880, 1560, 3855, 1815);
    max_pop_cells = place(new QLineEdit("1000"), "max_pop_cells", Frame2, 4080, 1560, 4695, 1845);

    Frame5 = place(makeFrame(), "Frame5", nullptr, 2797, 1935, 4777, 2580);
    make_plot = place(new QCheckBox("make plot"), "make_plot", Frame5, 3000, 2040, 3735, 2415);
    print_plot = place(new QPushButton("Print"), "print_plot", Frame5, 3960, 2040, 4575, 2415);

    Start = place(new QPushButton("START!"), "Start", nullptr, 4837, 0, 6015, 1537);
    EndProg = place(new QPushButton("End Program"), "EndProg", nullptr, 4837, 1597, 6015, 2580);

    out1 = place(makePanel(), "out1", nullptr, 0, 2625, 3337, 6375);
    out2 = place(makePanel(), "out2", nullptr, 3397, 2625, 6015, 4357);

    Frame1 = place(makeFrame(), "Frame1", nullptr, 3397, 4417, 6015, 6375);
    Label1 = place(makeLabel("Raster Size"), "Label1", Frame1, 3600, 4560, 4815, 4815);
    raster_size = place(new QLineEdit("500"), "raster_size", Frame1, 5160, 4560, 5775, 4845);
    Label2 = place(makeLabel("Distance Limit"), "Label2", Frame1, 3600, 4920, 4695, 5175);
    distance_limit =
        place(new QLineEdit("18000"), "distance_limit", Frame1, 5160, 4920, 5775, 5205);
    Label3 = place(makeLabel("Line Limit"), "Label3", Frame1, 3600, 5280, 4935, 5535);
    line_limit = place(new QLineEdit("2000"), "line_limit", Frame1, 5160, 5280, 5775, 5565);
    Label7 = place(makeLabel("Line Fill %"), "Label7", Frame1, 3600, 5640, 4575, 5895);
    line_limit_fill =
        place(new QLineEdit("50"), "line_limit_fill", Frame1, 5160, 5640, 5775, 5925);
    Label6 = place(makeLabel("Block divide factor"), "Label6", Frame1, 3600, 6000, 5055, 6255);
    block_divide_factor =
        place(new QLineEdit("36"), "block_divide_factor", Frame1, 5160, 6000, 5775, 6285);

    // The working folder is shown under the panels: the planner sees which folder a run
    // reads and writes, and can change it.
    folderLine = place(new QLabel, "folderLine", nullptr, 0, 6435, 5055, 6735);
    folderLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    changeFolder =
        place(new QPushButton(QString::fromUtf8("Change\u2026")), "changeFolder", nullptr, 5115,
              6435, 6015, 6735);
    showFolder();

    // Exactly one option of each frame is selected at any time.
    auto* inputGroup = new QButtonGroup(this);
    inputGroup->addButton(use_indFile);
    inputGroup->addButton(use_lstFile);
    auto* methodGroup = new QButtonGroup(this);
    methodGroup->addButton(use_divisive);
    methodGroup->addButton(use_aglomerative);
    methodGroup->addButton(use_nearestneighbor);
    auto* optGroup = new QButtonGroup(this);
    optGroup->addButton(use_fullopt);
    optGroup->addButton(use_reassign);
    optGroup->addButton(use_auto);

    // Window load: list mode, Frame5 disabled, the default choices.
    use_lstFile->setChecked(true);
    use_divisive->setChecked(true);
    use_auto->setChecked(true);
    use_reassign->setEnabled(true);
    Frame5->setEnabled(false);

    plot_ = std::make_unique<PlotWindow>();
    printWatcher_ = std::make_unique<PrintJobWatcher>();
    connect(printWatcher_.get(), &PrintJobWatcher::failed, this,
            &MainWindow::reportPrintFailure);

    // Frame5 follows the input method; make_plot keeps its tick either way.
    connect(use_indFile, &QRadioButton::toggled, this, [this](bool on) {
        if (on) Frame5->setEnabled(true);
    });
    connect(use_lstFile, &QRadioButton::toggled, this, [this](bool on) {
        if (on) Frame5->setEnabled(false);
    });
    connect(Start, &QPushButton::clicked, this, &MainWindow::startRun);
    connect(print_plot, &QPushButton::clicked, this, &MainWindow::printPlot);
    connect(EndProg, &QPushButton::clicked, this, &MainWindow::endProgramClicked);
    connect(changeFolder, &QPushButton::clicked, this, [this] {
        std::filesystem::path chosen = chooseFolder(folder_);
        if (chosen.empty()) return;
        setWorkingFolder(chosen);
        QSettings().setValue("workingFolder", QString::fromStdString(folder_.string()));
    });

    askPdfFileName = [this](const QString& proposed) -> QString {
        auto answer = QMessageBox::question(
            this, "Print", "No printer is available. Save the picture as a PDF file instead?");
        if (answer != QMessageBox::Yes) return {};
        return QFileDialog::getSaveFileName(this, "Save Plot as PDF", proposed,
                                            "PDF files (*.pdf)");
    };
    showError = [this](const QString& message) {
        QMessageBox::critical(this, "Clustering Module", message);
    };
    showInfo = [this](const QString& message) {
        QMessageBox::information(this, "Clustering Module", message);
    };
    confirmEndDuringRun = [this] {
        return QMessageBox::question(this, "Clustering Module",
                                     "A run is under way. End the program?",
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    endProgram = [this] {
        plot_->close();
        QApplication::exit(0);
    };
    chooseFolder = [this](const std::filesystem::path& current) -> std::filesystem::path {
        QString dir = QFileDialog::getExistingDirectory(
            this, "Working Folder", QString::fromStdString(current.string()));
        return dir.isEmpty() ? std::filesystem::path() : std::filesystem::path(dir.toStdString());
    };

    layOut();
}

MainWindow::~MainWindow() = default;

std::vector<QWidget*> MainWindow::captionedControls() const {
    std::vector<QWidget*> controls;
    for (const Placed& p : placed_) {
        // Plain frames have no caption; the folder line shows a path of any length.
        if (p.widget->metaObject() == &QFrame::staticMetaObject || p.widget == folderLine)
            continue;
        controls.push_back(p.widget);
    }
    return controls;
}

void MainWindow::applyLayout(double factor) {
    const double k = factor / kUnitsPerPixel;
    auto at = [k](int units) { return static_cast<int>(std::lround(units * k)); };
    for (const Placed& p : placed_) {
        QPoint origin(-kMargin, -kMargin);
        if (p.parent) {
            for (const Placed& q : placed_)
                if (q.widget == p.parent) origin = q.units.topLeft();
        }
        const int left = p.units.left() - origin.x(), top = p.units.top() - origin.y();
        const int right = p.units.right() + 1 - origin.x(), bottom = p.units.bottom() + 1 - origin.y();
        p.widget->setGeometry(at(left), at(top), at(right) - at(left), at(bottom) - at(top));
    }
    setFixedSize(at(6015 + 2 * kMargin), at(6735 + 2 * kMargin));
}

bool MainWindow::captionsFit() const {
    for (QWidget* w : captionedControls())
        if (!fits(w)) return false;
    return true;
}

void MainWindow::layOut() {
    if (layingOut_) return;
    layingOut_ = true;
    // The smallest factor, in steps of 1/20, at which every caption fits its control. The
    // controls grow in proportion, so one search over the factor suffices.
    double factor = 0.5;
    for (; factor < 8; factor += 0.05) {
        applyLayout(factor);
        if (captionsFit()) break;
    }
    factor_ = factor;
    layingOut_ = false;
    if (!running_) showFolder();
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) layOut();
    QWidget::changeEvent(event);
}

void MainWindow::setWorkingFolder(const std::filesystem::path& folder) {
    folder_ = folder;
    showFolder();
}

void MainWindow::showFolder() {
    // A long path loses its middle, not its end: the last folders name the study.
    const QString text = QString::fromStdString("Folder: " + folder_.string());
    folderLine->setText(
        folderLine->fontMetrics().elidedText(text, Qt::ElideMiddle, folderLine->width()));
    folderLine->setToolTip(QString::fromStdString(folder_.string()));
}

RunSettings MainWindow::settings() const {
    RunSettings s;
    s.use_indFile = use_indFile->isChecked();
    s.wc_code = wc_code->text().toStdString();
    s.raster_size = raster_size->text().toStdString();
    s.distance_limit = distance_limit->text().toStdString();
    s.line_limit = line_limit->text().toStdString();
    s.line_limit_fill = line_limit_fill->text().toStdString();
    s.block_divide_factor = block_divide_factor->text().toStdString();
    s.max_pop_cells = max_pop_cells->text().toStdString();
    s.Opt_time = Opt_time->text().toStdString();
    s.use_divisive = use_divisive->isChecked();
    s.use_aglomerative = use_aglomerative->isChecked();
    s.use_nearestneighbor = use_nearestneighbor->isChecked();
    s.use_fullopt = use_fullopt->isChecked();
    s.use_reassign = use_reassign->isChecked();
    s.use_auto = use_auto->isChecked();
    s.make_plot = make_plot->isChecked();
    return s;
}

void MainWindow::setRunning(bool running) {
    running_ = running;
    // The settings grey out while a run is under way, so the planner sees that they are
    // not taken; the input filter discards what is aimed at them. "End Program" stays.
    for (QWidget* w : {static_cast<QWidget*>(Frame1), static_cast<QWidget*>(Frame2),
                       static_cast<QWidget*>(Frame3), static_cast<QWidget*>(Frame4),
                       static_cast<QWidget*>(Start), static_cast<QWidget*>(changeFolder)}) {
        w->setEnabled(!running);
    }
    Frame5->setEnabled(!running && use_indFile->isChecked());
}

void MainWindow::startRun() {
    if (running_) return;
    RunSettings s = settings();
    if (s.use_indFile && wc_code->text().trimmed().isEmpty()) {
        showInfo("Type the code of the wirecenter (up to 8 characters) into the box beside "
                 "\"File\", or choose \"INFILES.LST\" to run the list.");
        wc_code->setFocus();
        return;
    }
    // The list as the run will take it, to tell which wirecenter of how many is under way
    // and, after an error, which were done and which were not run.
    const QStringList lines = s.use_indFile ? QStringList{(wc_code->text() + ".in").toUpper()}
                                            : readListLines(folder_);
    QStringList codes;
    for (const QString& line : lines)
        codes.append(QString::fromStdString(codeFromListLine(line.toStdString())));
    QStringList done;
    int started = 0;
    QString current;

    GuiView view(out1, out2, wc_code, plot_.get(), interactive);
    std::optional<RunInputFilter> filter(std::in_place, this, EndProg);
    view.onPrint = [this] { printPlot(); };
    view.onWirecenterStarted = [&](const std::string& code) {
        ++started;
        current = QString::fromStdString(code);
        if (!s.use_indFile)
            folderLine->setText(QString("Wirecenter %1 of %2: %3")
                                    .arg(started)
                                    .arg(std::max<qsizetype>(codes.size(), started))
                                    .arg(current));
        emit wirecenterStarted(started, static_cast<int>(codes.size()), current);
    };
    view.onWirecenterFinished = [&](const std::string& code) {
        done.append(QString::fromStdString(code));
    };
    view.afterEvents = [&] {
        if (filter->takeEndRequest() && confirmEndDuringRun()) throw RunAbandoned{};
    };

    setRunning(true);
    emit runStarted();
    QString failure;
    try {
        runJob(s, folder_, view);
    } catch (const RunAbandoned&) {
        discardedInput_ = filter->discarded();
        filter.reset();
        setRunning(false);
        endProgram();
        return;
    } catch (const RunError& error) {
        QString where;
        if (!error.wirecenter().empty()) {
            // Where the error names no file, the wirecenter's location file is meant.
            std::string file = error.file();
            if (file.empty() && started > 0 && started <= lines.size())
                file = lines[started - 1].toStdString();
            where = QString::fromStdString("wirecenter " + error.wirecenter() +
                                           (file.empty() ? "" : ", file " + file));
            if (error.line() > 0) where += QString(", line %1").arg(error.line());
            where += ": ";
        } else if (!error.file().empty()) {
            where = QString::fromStdString("file " + error.file()) +
                    (error.line() > 0 ? QString(", line %1").arg(error.line()) : QString()) +
                    ": ";
        }
        failure = "Run error: " + where + QString::fromUtf8(errorKindName(error.kind())) + ": " +
                  QString::fromStdString(error.message());
    } catch (const std::exception& error) {
        failure = QString::fromStdString(std::string("Run error: unexpected error: ") +
                                         error.what());
    }
    if (!failure.isEmpty()) view.logLine(failure.toStdString());
    // The last input of the run is discarded too; a wish to end the program made at its
    // very end is still honoured, with nothing left to abandon.
    view.afterEvents = nullptr;
    view.flush();
    discardedInput_ = filter->discarded();
    const bool endRequested = filter->takeEndRequest();
    filter.reset();  // the messages below take input as usual
    setRunning(false);
    showFolder();
    emit runFinished();
    if (!failure.isEmpty()) {
        QString message = failure;
        if (started > 0 && codes.size() > 0) {
            const QStringList notRun = codes.mid(std::min<qsizetype>(started, codes.size()));
            message += QString("\n\nDone (%1 of %2): %3").arg(done.size()).arg(codes.size())
                           .arg(done.isEmpty() ? QString("none") : someCodes(done));
            message += QString("\nFailed: %1").arg(current);
            message += QString("\nNot run (%1): %2").arg(notRun.size())
                           .arg(notRun.isEmpty() ? QString("none") : someCodes(notRun));
        }
        showError(message);
    }
    for (const QString& m : std::exchange(deferredMessages_, {})) showError(m);
    if (endRequested && confirmEndDuringRun()) endProgram();
}

void MainWindow::endProgramClicked() {
    // During a run the input filter holds the click back and the run asks first.
    if (!running_) endProgram();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    plot_->close();
    event->accept();
}

QString MainWindow::pdfProposal() const {
    QString code = wc_code->text().trimmed().toUpper();
    if (code.isEmpty()) code = "PLOT";
    return QString::fromStdString((folder_ / (code.toStdString() + ".pdf")).string());
}

bool MainWindow::printPlotTo(QPrinter& printer) {
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    plot_->paintPersistent(painter, printer.pageLayout().paintRectPixels(printer.resolution()));
    return painter.end();
}

bool MainWindow::savePlotAsPdf(const QString& fileName, QString& error) {
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(fileName);
    if (!printPlotTo(pdf)) {
        error = "The picture could not be saved as " + fileName +
                ": the file cannot be written there.";
        return false;
    }
    return true;
}

void MainWindow::reportPrintFailure(const QString& message) {
    // A job that fails while a run goes on is reported when the run ends.
    if (running_)
        deferredMessages_.append(message);
    else
        showError(message);
}

void MainWindow::printPlot() {
    if (plot_->model().persistentLayer().empty()) {
        showInfo("There is nothing to print yet: the plot window has no picture. Tick \"make "
                 "plot\" and run a wirecenter first.");
        return;
    }
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    if (printer.isNull()) {
        QString file = askPdfFileName(pdfProposal());
        if (file.isEmpty()) return;
        if (!file.endsWith(".pdf", Qt::CaseInsensitive)) file += ".pdf";
        QString error;
        if (!savePlotAsPdf(file, error)) showError(error);
        return;
    }
    const QString name = printer.printerName();
    if (PrintJobWatcher::available()) {
        // The picture goes to the printing system as a PDF page of the printer's paper,
        // so that a refusal and the job's end can be seen and reported.
        QTemporaryDir dir;
        const QString file = dir.filePath("plot.pdf");
        QPrinter pdf(QPrinter::HighResolution);
        pdf.setOutputFormat(QPrinter::PdfFormat);
        pdf.setOutputFileName(file);
        pdf.setPageSize(printer.defaultPageSize());
        QString error;
        if (!dir.isValid() || !printPlotTo(pdf)) {
            reportPrintFailure("Printing on " + name +
                               " failed: the page could not be prepared in a temporary file.");
            return;
        }
        const QString title = "wcluster plot " + wc_code->text().trimmed().toUpper();
        if (!printWatcher_->submit(name, file, title, error)) reportPrintFailure(error);
        return;
    }
    QPrinter native(printer, QPrinter::HighResolution);
    if (!printPlotTo(native))
        reportPrintFailure("Printing on " + name + " failed: the printer could not be opened.");
}

}  // namespace wc::ui
