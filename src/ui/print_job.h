// Printing through CUPS, watched to its end. Qt hands a page to the printing system and
// forgets it, so a job the printer refuses, or one that fails on its way, would leave the
// planner with no word. This sends the page itself, reports a refusal at once and then
// follows the job until it is done, telling which printer failed and why.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

namespace wc::ui {

class PrintJobWatcher : public QObject {
    Q_OBJECT
public:
    PrintJobWatcher();
    ~PrintJobWatcher() override;

    // Whether the printing system can be reached this way (built with CUPS).
    static bool available();

    // Sends the PDF file to `printer`. False, with the reason in `error`, when the printer
    // refuses it; otherwise the job is followed and `failed` is emitted if it fails.
    bool submit(const QString& printer, const QString& pdfFile, const QString& title,
                QString& error);

    // The jobs still followed.
    int watching() const { return static_cast<int>(jobs_.size()); }

signals:
    void failed(const QString& message);
    void completed(const QString& printer);

private:
    struct Job {
        QString printer;
        int id;
        int polls;
    };
    void poll();
    std::vector<Job> jobs_;
    QTimer timer_;
};

}  // namespace wc::ui
