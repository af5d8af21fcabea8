#pragma once
// A private CUPS for printing tests: its own cupsd on 127.0.0.1 and an
// ippeveprinter as the printer, on free ports, in a fresh short folder under
// /tmp. Nothing of the system's CUPS is touched. start() points this process's
// libcups at it (CUPS_SERVER); the destructor stops it and removes the folder.
//
// Queues: Laser_400 (default) and Print_to_PDF, driverless ("everywhere": the
// pdftopdf filter runs); Fax_Office and Zeta_Plotter, raw. Every job the
// printer receives is kept: waitForJob(n) returns the n-th document and its IPP
// attributes.

#include "core/printing/print_service.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace vl::test {

class CupsHarness {
public:
    CupsHarness() = default;
    ~CupsHarness();
    CupsHarness(const CupsHarness&) = delete;
    CupsHarness& operator=(const CupsHarness&) = delete;

    // False, with the reason in *error, when the private CUPS could not start.
    bool start(QString* error);
    // Starts it and makes `service` (talking to it) the process's print service.
    bool startFor(PrintService& service, QString* error);
    void stop();

    // Stops the scheduler in its tracks (SIGSTOP) or lets it go on (SIGCONT):
    // a stalled print system accepts connections and never answers. False when
    // it is not running.
    bool setStalled(bool stalled) const;

    QString server() const { return _server; } // "127.0.0.1:<port>"
    QString folder() const { return _dir; }

    struct CapturedJob {
        QString document;                  // the file the printer received
        QMap<QString, QString> attributes; // IPP_* job attributes, e.g. "IPP_COPIES"
    };
    // The jobs received so far, oldest first.
    QList<CapturedJob> capturedJobs() const;
    // Waits until at least `count` jobs have arrived; none after `timeoutMs`.
    std::optional<CapturedJob> waitForJob(int count, int timeoutMs = 30000) const;
    // The job after the last one this call returned (or waited for in vain).
    std::optional<CapturedJob> nextJob(int timeoutMs = 30000);
    // Hands `pdf` to `service` for `printer` and waits until the printer has
    // received it: that job, or none.
    std::optional<CapturedJob> printAndWait(PrintService& service, const QString& printer, const QString& pdf,
                                            const QList<PrintOption>& options = {}, int copies = 1);
    // The print option of the paper named `paper` (a name of the paper table)
    // as `printer` reports its papers; none when it offers no such paper.
    static std::optional<PrintOption> paperOption(PrintService& service, const QString& printer,
                                                  const QString& paper);

private:
    bool run(const QString& command, QString* output, QString* error) const;

    QString _dir;
    QString _server;
    int _cupsdPort = 0;
    int _ippPort = 0;
    bool _started = false;
    int _jobsSeen = 0;
};

} // namespace vl::test
