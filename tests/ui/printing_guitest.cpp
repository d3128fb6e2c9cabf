// Printing on a real CUPS printer, run by the printer test script with its own CUPS server
// (WCLUSTER_PRINTER_TEST names the case): a page printed on a cups-pdf printer, a job the
// printer refuses, a job whose printer fails. A failure names the printer and the reason.
#include <gtest/gtest.h>

#include <QPrinterInfo>
#include <QTest>
#include <unistd.h>

#include <cstdio>

#include "support/test_support.h"
#include "ui/main_window.h"

namespace {

using wc::ui::MainWindow;

// cups-pdf names its file after the job's title, "wcluster plot CODE": the code is made
// from the process id, so that other runs printing into the same folder do not count.
std::filesystem::path printedFile(const std::filesystem::path& out, const std::string& code) {
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(out, ec))
        if (e.path().filename().string().rfind("wcluster_plot_" + code, 0) == 0) return e.path();
    return {};
}

TEST(Printing, OnARealPrinter) {
    const QString which = qEnvironmentVariable("WCLUSTER_PRINTER_TEST");
    if (which.isEmpty()) GTEST_SKIP() << "run by the printer test script only";
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    ASSERT_FALSE(printer.isNull()) << "no default printer";
    const std::filesystem::path out = qEnvironmentVariable("WCLUSTER_PRINTER_OUT").toStdString();
    char digits[16];
    std::snprintf(digits, sizeof digits, "P%07d", static_cast<int>(getpid() % 10000000));
    const std::string code = digits;
    ASSERT_TRUE(printedFile(out, code).empty());

    wctest::TempFolder dir;
    wctest::writeFile(dir / (code + ".in"),
                      wctest::locationFileInFeet(code, {{0, 0, 30},
                                                              {600, 0, 20},
                                                              {5000, 5000, 40},
                                                              {-3000, 2000, 25}}));
    MainWindow w(dir.path());
    w.interactive = false;
    QStringList errors;
    w.showError = [&](const QString& m) { errors << m; };
    int asked = 0;
    w.askPdfFileName = [&](const QString&) {
        ++asked;
        return QString();
    };
    w.show();
    QTest::mouseClick(w.use_indFile, Qt::LeftButton);
    QTest::keyClicks(w.wc_code, QString::fromStdString(code));
    QTest::mouseClick(w.make_plot, Qt::LeftButton);
    QTest::mouseClick(w.Start, Qt::LeftButton);
    ASSERT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    QTest::mouseClick(w.print_plot, Qt::LeftButton);
    EXPECT_EQ(asked, 0) << "the printer was not used";
    const QString name = printer.printerName();

    if (which == "prints") {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !printedFile(out, code).empty(); }, 30000))
            << "nothing printed into " << out;
        const std::filesystem::path newest = printedFile(out, code);
        // Give cups-pdf a moment to finish the file it has just created.
        QTest::qWait(500);
        const std::string pdf = wctest::readFile(newest);
        EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
        EXPECT_NE(pdf.find("/Count 1"), std::string::npos) << "expected a one-page document";
        std::filesystem::remove(newest);
        EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    } else if (which == "refused") {
        // cupsreject -r "Out of toner": the refusal is told at once.
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].startsWith("Printing on " + name + " failed: the printer refused"))
            << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains("not accepting jobs")) << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains("Out of toner")) << errors[0].toStdString();
    } else if (which == "fails") {
        // The backend jams: the job's end is followed and reported with its reason.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 30000))
            << "no failure reported";
        EXPECT_TRUE(errors[0].startsWith("Printing on " + name + " failed")) << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains("Paper jam in tray 2")) << errors[0].toStdString();
        EXPECT_TRUE(printedFile(out, code).empty());
    } else {
        FAIL() << "unknown case " << which.toStdString();
    }
}

}  // namespace
