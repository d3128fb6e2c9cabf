// The main window "Clustering Module": the settings frames, the option groups, the panels
// and the buttons, and the run that START! sets going.
#include "ui/main_window.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QScreen>

#include "app/run_driver.h"
#include "common/run_error.h"
#include "ui/gui_view.h"
#include "ui/plot_window.h"

namespace wc::ui {

namespace {

// Layout units (1/1440 inch) to pixels: 15 a pixel at 96 dpi, scaled with the screen's
// logical dpi.
double pixelScale() {
    QScreen* screen = QGuiApplication::primaryScreen();
    double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    return dpi / 96.0 / 15.0;
}

int px(int units) { return static_cast<int>(std::lround(units * pixelScale())); }

void place(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(px(left), px(top), px(width), px(height));
}

QFrame* frame(QWidget* parent, const char* name, int l, int t, int w, int h) {
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    f->setFrameShape(QFrame::Box);
    f->setFrameShadow(QFrame::Sunken);
    place(f, l, t, w, h);
    return f;
}

QLabel* label(QWidget* parent, const char* name, const char* text, int l, int t, int w, int h,
              bool centred = false) {
    auto* lb = new QLabel(QString::fromUtf8(text), parent);
    lb->setObjectName(name);
    if (centred) lb->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Labels two text lines high wrap, so that a caption longer than its width shows whole.
    lb->setWordWrap(h > 300);
    place(lb, l, t, w, h);
    return lb;
}

QRadioButton* option(QWidget* parent, const char* name, const char* text, int l, int t, int w,
                     int h) {
    auto* b = new QRadioButton(QString::fromUtf8(text), parent);
    b->setObjectName(name);
    place(b, l, t, w, h);
    return b;
}

QLineEdit* textBox(QWidget* parent, const char* name, const char* text, int l, int t, int w,
                   int h) {
    auto* e = new QLineEdit(QString::fromUtf8(text), parent);
    e->setObjectName(name);
    place(e, l, t, w, h);
    return e;
}

QPlainTextEdit* panel(QWidget* parent, const char* name, int l, int t, int w, int h) {
    auto* p = new QPlainTextEdit(parent);
    p->setObjectName(name);
    p->setReadOnly(true);
    p->setLineWrapMode(QPlainTextEdit::NoWrap);
    QPalette pal = p->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    p->setPalette(pal);
    place(p, l, t, w, h);
    return p;
}

}  // namespace

MainWindow::MainWindow(std::filesystem::path workingFolder, QWidget* parent)
    : QWidget(parent), folder_(std::move(workingFolder)) {
    setObjectName("Form1");
    setWindowTitle("Clustering Module");
    // The layout was made for an 8-point font; larger ones would not fit its boxes.
    QFont small = font();
    small.setPointSizeF(8);
    small.setStretch(QFont::SemiCondensed);
    setFont(small);

    Frame3 = frame(this, "Frame3", 0, -120, 2775, 1335);
    Label9 = label(Frame3, "Label9", "Input Method", 360, 240, 1575, 255, true);
    use_indFile = option(Frame3, "use_indFile", "File", 360, 600, 975, 255);
    wc_code = textBox(Frame3, "wc_code", "", 1080, 600, 1215, 285);
    wc_code->setMaxLength(8);
    use_lstFile = option(Frame3, "use_lstFile", "INFILES.LST", 360, 960, 1335, 255);

    Frame4 = frame(this, "Frame4", 0, 1080, 2775, 1335);
    Label8 = label(Frame4, "Label8", "Algorithm", 600, 120, 1335, 375, true);
    use_divisive = option(Frame4, "use_divisive", "Use Divisive", 360, 360, 1575, 255);
    use_aglomerative = option(Frame4, "use_aglomerative", "Use Aglomerative", 360, 720, 1695, 255);
    use_nearestneighbor =
        option(Frame4, "use_nearestneighbor", "Use Nearest Neighbor", 360, 1080, 2175, 255);

    Frame2 = frame(this, "Frame2", 2760, -120, 2055, 1935);
    Label4 = label(Frame2, "Label4", "Optimization", 240, 120, 1335, 255, true);
    use_fullopt = option(Frame2, "use_fullopt", "Full Optimization", 120, 360, 1815, 255);
    use_reassign = option(Frame2, "use_reassign", "Simple Reassignment", 120, 600, 1815, 255);
    use_auto = option(Frame2, "use_auto", "AutoSelect", 120, 840, 1815, 255);
    Label5 = label(Frame2, "Label5", "Minutes per wc", 120, 1200, 1095, 375);
    Opt_time = textBox(Frame2, "Opt_time", "2.5", 1320, 1200, 615, 285);
    Label10 = label(Frame2, "Label10", "Max pop cells", 120, 1560, 975, 255);
    max_pop_cells = textBox(Frame2, "max_pop_cells", "1000", 1320, 1560, 615, 285);

    Frame5 = frame(this, "Frame5", 2760, 1680, 2055, 735);
    make_plot = new QCheckBox("make plot", Frame5);
    make_plot->setObjectName("make_plot");
    place(make_plot, 240, 240, 935, 375);
    print_plot = new QPushButton("Print", Frame5);
    print_plot->setObjectName("print_plot");
    place(print_plot, 1200, 240, 615, 375);

    Start = new QPushButton("START!", this);
    Start->setObjectName("Start");
    place(Start, 4800, -120, 1215, 1575);
    EndProg = new QPushButton("End Program", this);
    EndProg->setObjectName("EndProg");
    place(EndProg, 4800, 1440, 1215, 975);

    out1 = panel(this, "out1", 0, 2400, 3375, 3855);
    out2 = panel(this, "out2", 3360, 2400, 2685, 1935);

    Frame1 = frame(this, "Frame1", 3360, 4200, 2655, 2055);
    Label1 = label(Frame1, "Label1", "Raster Size", 240, 240, 1215, 255);
    raster_size = textBox(Frame1, "raster_size", "500", 1800, 240, 615, 285);
    Label2 = label(Frame1, "Label2", "Distance Limit", 240, 600, 1095, 255);
    distance_limit = textBox(Frame1, "distance_limit", "18000", 1800, 600, 615, 285);
    Label3 = label(Frame1, "Label3", "Line Limit", 240, 960, 1335, 375);
    line_limit = textBox(Frame1, "line_limit", "2000", 1800, 960, 615, 285);
    Label7 = label(Frame1, "Label7", "Line Fill %", 240, 1320, 975, 255);
    line_limit_fill = textBox(Frame1, "line_limit_fill", "50", 1800, 1320, 615, 285);
    Label6 = label(Frame1, "Label6", "Block divide factor", 240, 1680, 1455, 255);
    block_divide_factor = textBox(Frame1, "block_divide_factor", "36", 1800, 1680, 615, 285);

    // The working folder is shown under the panels: an installed program cannot use its
    // own folder, so the planner should see which folder a run reads and writes.
    folderLine = new QLabel(QString::fromStdString("Folder: " + folder_.string()), this);
    folderLine->setObjectName("folderLine");
    folderLine->setGeometry(px(0), px(6255), px(6045), px(255));
    setFixedSize(px(6045), px(6255 + 270));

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

    plot_ = new PlotWindow(this);

    // Frame5 follows the input method; make_plot keeps its tick either way.
    connect(use_indFile, &QRadioButton::toggled, this, [this](bool on) {
        if (on) Frame5->setEnabled(true);
    });
    connect(use_lstFile, &QRadioButton::toggled, this, [this](bool on) {
        if (on) Frame5->setEnabled(false);
    });
    connect(Start, &QPushButton::clicked, this, &MainWindow::startRun);
    connect(print_plot, &QPushButton::clicked, this, &MainWindow::printPlot);
    connect(EndProg, &QPushButton::clicked, qApp, [] { QApplication::exit(0); });

    connect(this, &QWidget::destroyed, plot_, [] {});
    askPdfFileName = [this]() -> QString {
        auto answer = QMessageBox::question(
            this, "Print",
            "No printer is available. Save the picture as a PDF file instead?");
        if (answer != QMessageBox::Yes) return {};
        return QFileDialog::getSaveFileName(this, "Save Plot as PDF",
                                            QString::fromStdString(folder_.string()),
                                            "PDF files (*.pdf)");
    };
    showError = [this](const QString& message) {
        QMessageBox::critical(this, "Clustering Module", message);
    };
}

MainWindow::~MainWindow() = default;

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
    // No user input while a run is under way; the panels still repaint.
    for (QWidget* w : {static_cast<QWidget*>(Frame1), static_cast<QWidget*>(Frame2),
                       static_cast<QWidget*>(Frame3), static_cast<QWidget*>(Frame4),
                       static_cast<QWidget*>(Start), static_cast<QWidget*>(EndProg)}) {
        w->setEnabled(!running);
    }
    Frame5->setEnabled(!running && use_indFile->isChecked());
}

void MainWindow::startRun() {
    if (running_) return;
    RunSettings s = settings();
    GuiView view(out1, out2, wc_code, plot_, interactive);
    view.onPrint = [this] { printPlot(); };
    setRunning(true);
    try {
        runJob(s, folder_, view);
    } catch (const RunError& error) {
        setRunning(false);
        view.repaintNow();
        showError(QString::fromStdString(error.what()));
        return;
    } catch (const std::exception& error) {
        setRunning(false);
        view.repaintNow();
        showError(QString::fromStdString(std::string("unexpected error: ") + error.what()));
        return;
    }
    setRunning(false);
    view.repaintNow();
}

bool MainWindow::printPlotTo(QPrinter& printer) {
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    plot_->paintPersistent(painter, printer.pageLayout().paintRectPixels(printer.resolution()));
    painter.end();
    return true;
}

void MainWindow::printPlot() {
    QPrinter printer(QPrinter::HighResolution);
    // Without any printer Qt makes the printer a PDF writer without a file name and
    // QPainter::begin fails: say so and offer a PDF file instead of failing silently.
    if (printer.outputFormat() == QPrinter::NativeFormat && printPlotTo(printer)) return;
    QString file = askPdfFileName();
    if (file.isEmpty()) return;
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(file);
    if (!printPlotTo(pdf)) showError("The picture could not be saved as " + file + ".");
}

}  // namespace wc::ui
