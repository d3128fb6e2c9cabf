// A print job sent through CUPS and followed until it ends, so that a refused or failed
// job is reported with the printer and the reason.
#include "ui/print_job.h"

#include <QStringList>

#ifdef WCLUSTER_HAVE_CUPS
#include <cups/cups.h>
#include <cups/ipp.h>
#endif

namespace wc::ui {

namespace {

// How often and how long a job is followed: long enough for a slow printer to take it.
constexpr int kPollMilliseconds = 300;
constexpr int kPolls = 400;

#ifdef WCLUSTER_HAVE_CUPS

struct JobState {
    int state = 0;          // ipp_jstate_t, 0 when the job cannot be found
    QString reason;         // why it is in that state, as the printing system says it
};

struct PrinterState {
    int state = 0;          // ipp_pstate_t
    QString reason;
};

QString textOf(ipp_t* response, const char* name) {
    ipp_attribute_t* a = ippFindAttribute(response, name, IPP_TAG_ZERO);
    if (!a) return {};
    QStringList parts;
    for (int i = 0; i < ippGetCount(a); ++i) {
        const char* s = ippGetString(a, i, nullptr);
        if (s && *s && QString(s) != "none") parts << QString::fromUtf8(s);
    }
    return parts.join(", ");
}

JobState jobState(int id) {
    JobState result;
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const QByteArray uri = QString("ipp://localhost/jobs/%1").arg(id).toUtf8();
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    static const char* const wanted[] = {"job-state", "job-state-reasons",
                                         "job-printer-state-message"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3,
                  nullptr, wanted);
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    if (!response) return result;
    if (ipp_attribute_t* a = ippFindAttribute(response, "job-state", IPP_TAG_ENUM))
        result.state = ippGetInteger(a, 0);
    result.reason = textOf(response, "job-printer-state-message");
    const QString reasons = textOf(response, "job-state-reasons");
    if (result.reason.isEmpty()) result.reason = reasons;
    ippDelete(response);
    return result;
}

PrinterState printerState(const QString& printer) {
    PrinterState result;
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                     "/printers/%s", printer.toUtf8().constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    static const char* const wanted[] = {"printer-state", "printer-state-message",
                                         "printer-state-reasons"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3,
                  nullptr, wanted);
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    if (!response) return result;
    if (ipp_attribute_t* a = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM))
        result.state = ippGetInteger(a, 0);
    result.reason = textOf(response, "printer-state-message");
    if (result.reason.isEmpty()) result.reason = textOf(response, "printer-state-reasons");
    ippDelete(response);
    return result;
}

#endif

}  // namespace

PrintJobWatcher::PrintJobWatcher() {
    timer_.setInterval(kPollMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &PrintJobWatcher::poll);
}

PrintJobWatcher::~PrintJobWatcher() = default;

bool PrintJobWatcher::available() {
#ifdef WCLUSTER_HAVE_CUPS
    return true;
#else
    return false;
#endif
}

bool PrintJobWatcher::submit(const QString& printer, const QString& pdfFile, const QString& title,
                             QString& error) {
#ifdef WCLUSTER_HAVE_CUPS
    const int id = cupsPrintFile(printer.toUtf8().constData(), pdfFile.toLocal8Bit().constData(),
                                 title.toUtf8().constData(), 0, nullptr);
    if (id == 0) {
        error = "Printing on " + printer + " failed: the printer refused the job (" +
                QString::fromUtf8(cupsLastErrorString());
        // The reason the printer's keeper gave, e.g. with cupsreject -r.
        const QString said = printerState(printer).reason;
        if (!said.isEmpty() && !error.contains(said)) error += "; the printer says: " + said;
        error += ").";
        return false;
    }
    jobs_.push_back({printer, id, 0});
    if (!timer_.isActive()) timer_.start();
    return true;
#else
    Q_UNUSED(printer);
    Q_UNUSED(pdfFile);
    Q_UNUSED(title);
    error = "Printing through the printing system is not available in this build.";
    return false;
#endif
}

void PrintJobWatcher::poll() {
#ifdef WCLUSTER_HAVE_CUPS
    std::vector<Job> still;
    for (Job job : jobs_) {
        const JobState js = jobState(job.id);
        if (js.state == IPP_JSTATE_COMPLETED) {
            emit completed(job.printer);
            continue;
        }
        if (js.state == IPP_JSTATE_ABORTED || js.state == IPP_JSTATE_CANCELED) {
            emit failed("Printing on " + job.printer + " failed: the job was " +
                        (js.state == IPP_JSTATE_ABORTED ? "aborted" : "cancelled") +
                        (js.reason.isEmpty() ? QString() : " (" + js.reason + ")") + ".");
            continue;
        }
        // A printer that stops on an error keeps the job waiting: that is a failure the
        // planner must hear of, the printer will not go on by itself.
        const PrinterState ps = printerState(job.printer);
        if (ps.state == IPP_PSTATE_STOPPED) {
            emit failed("Printing on " + job.printer + " failed: the printer stopped" +
                        (ps.reason.isEmpty() ? QString() : " (" + ps.reason + ")") +
                        "; the job waits until the printer is started again.");
            continue;
        }
        if (js.state == 0 || ++job.polls >= kPolls) continue;  // gone, or too long: let go
        still.push_back(job);
    }
    jobs_ = std::move(still);
    if (jobs_.empty()) timer_.stop();
#endif
}

}  // namespace wc::ui
