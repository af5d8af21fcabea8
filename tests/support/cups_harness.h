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
    void stop();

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

private:
    bool run(const QString& command, QString* output, QString* error) const;

    QString _dir;
    QString _server;
    int _cupsdPort = 0;
    int _ippPort = 0;
    bool _started = false;
};

} // namespace vl::test
