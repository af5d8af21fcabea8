/*
 * Runs a private CUPS scheduler and IPP printer for tests by calling a bash script with start and
 * stop commands, and passes the folder and both ports to it through the environment. start() makes
 * a short temporary folder, tries up to three port pairs, and then points this process's libcups
 * at the scheduler. stop() and the destructor shut the script's processes down and delete the
 * folder. Jobs the printer receives appear in the folder's capture directory as .env and .doc
 * pairs. capturedJobs() reads these, waitForJob() polls them, and nextJob() keeps a running count
 * so that successive calls return successive jobs.
 */
#include "support/cups_harness.h"

#include "core/printing/paper_sizes.h"
#include "core/utils/printer_utils.h"

#include <QCoroTask>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QThread>

#include <cups/cups.h>

#include <csignal>
#include <cstdlib>

namespace vl::test {
namespace {

// Binds an ephemeral localhost port to learn a free number, and releases it again when the server
// goes out of scope. Returns 0 if listening fails.
int freePort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) return 0;
    return server.serverPort();
}

// The script lives beside this file.
QString script() {
    // VL_SOURCE_DIR takes precedence over the compile-time path of this source file.
    const QString fromEnv = qEnvironmentVariable("VL_SOURCE_DIR");
    if (!fromEnv.isEmpty()) return fromEnv + QStringLiteral("/tests/support/cups_harness.sh");
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/cups_harness.sh");
}

} // namespace

CupsHarness::~CupsHarness() {
    stop();
}

// Every command sees the same folder and ports, so "stop" reaches the processes that "start"
// launched. A timeout after 60 seconds, a crash or a non-zero exit counts as failure. On failure,
// stderr goes into *error and a process still running is killed.
bool CupsHarness::run(const QString& command, QString* output, QString* error) const {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_HARNESS_DIR"), _dir);
    env.insert(QStringLiteral("CUPSD_PORT"), QString::number(_cupsdPort));
    env.insert(QStringLiteral("IPP_PORT"), QString::number(_ippPort));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("bash"), {script(), command});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("cups harness %1 failed: %2")
                         .arg(command, QString::fromLocal8Bit(p.readAllStandardError()));
        if (p.state() != QProcess::NotRunning) p.kill();
        return false;
    }
    if (output) *output = QString::fromLocal8Bit(p.readAllStandardOutput());
    return true;
}

bool CupsHarness::start(QString* error) {
    // A second call keeps the running instance and its ports.
    if (_started) return true;
    // Short and world-traversable: cupsd drops to the lp user and keeps a
    // socket in here.
    QByteArray templ("/tmp/vlcups-XXXXXX");
    // mkdtemp replaces the Xs in place, so afterwards templ holds the path it created.
    if (!mkdtemp(templ.data())) {
        if (error) *error = QStringLiteral("cannot create the harness folder");
        return false;
    }
    _dir = QString::fromLocal8Bit(templ);
    // Permissions 0755: rwx for the owner and rx for group and others.
    QFile::setPermissions(_dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                    QFileDevice::ExeOther);
    // Each attempt picks fresh ports. A failed start is followed by "stop" to clear any processes
    // that did start before the next try. Only the last attempt's error is left in *error.
    for (int attempt = 0; attempt < 3 && !_started; ++attempt) {
        _cupsdPort = freePort();
        _ippPort = freePort();
        // The two ports must differ, and freePort may hand back the number it just released.
        while (_ippPort == _cupsdPort)
            _ippPort = freePort();
        if (run(QStringLiteral("start"), nullptr, error))
            _started = true;
        else
            run(QStringLiteral("stop"), nullptr, nullptr);
    }
    if (!_started) {
        QDir(_dir).removeRecursively();
        return false;
    }
    _server = QStringLiteral("127.0.0.1:%1").arg(_cupsdPort);
    // The environment variable is inherited by child processes. cupsSetServer also changes the
    // server already set for this thread's libcups.
    qputenv("CUPS_SERVER", _server.toUtf8());
    cupsSetServer(_server.toUtf8().constData()); // this thread's libcups too
    return true;
}

std::optional<CupsHarness::CapturedJob> CupsHarness::nextJob(int timeoutMs) {
    // Pre-increments the counter, so the first call waits for job 1. A timeout still advances the
    // counter, so the next call waits for the job after the missed one.
    return waitForJob(++_jobsSeen, timeoutMs);
}

std::optional<CupsHarness::CapturedJob> CupsHarness::printAndWait(PrintService& service, const QString& printer,
                                                                  const QString& pdf,
                                                                  const QList<PrintOption>& options, int copies) {
    // Blocks on the coroutine until printPdf completes, then waits for the next captured job.
    QCoro::waitFor(service.printPdf(printer, pdf, copies, options));
    return nextJob();
}

std::optional<PrintOption> CupsHarness::paperOption(PrintService& service, const QString& printer,
                                                    const QString& paper) {
    // Resolves the paper name to its dimensions, then looks up a paper id of that size in the
    // printer's reported capabilities. If either lookup fails, the result is no option.
    const std::optional<PaperSize> size = findPaperSize(paper);
    if (!size) return std::nullopt;
    const auto caps = QCoro::waitFor(service.readWindowsCapabilities(printer));
    const std::optional<int> id = PrinterUtils::findWindowsPaperId(caps, size->width, size->height);
    if (!id) return std::nullopt;
    return PrintOption{*id};
}

bool CupsHarness::setStalled(bool stalled) const {
    if (!_started) return false;
    // Reads cupsd's pid from pids/cupsd inside the harness folder.
    QFile pidFile(QDir(_dir).filePath(QStringLiteral("pids/cupsd")));
    if (!pidFile.open(QIODevice::ReadOnly)) return false;
    bool ok = false;
    const qint64 pid = pidFile.readAll().trimmed().toLongLong(&ok);
    // SIGSTOP freezes the scheduler while its listening socket stays open, and SIGCONT resumes it.
    // Returns false for a missing or unparsable pid, a non-positive pid, or a failed kill.
    return ok && pid > 0 && ::kill(pid_t(pid), stalled ? SIGSTOP : SIGCONT) == 0;
}

bool CupsHarness::startFor(PrintService& service, QString* error) {
    if (!start(error)) return false;
    // The service becomes the process instance only after a successful start.
    PrintService::setInstance(&service);
    return true;
}

void CupsHarness::stop() {
    // Returns at once when never started or already stopped; clearing _dir below makes a second
    // call do nothing.
    if (_dir.isEmpty()) return;
    run(QStringLiteral("stop"), nullptr, nullptr);
    QDir(_dir).removeRecursively();
    _dir.clear();
    _started = false;
}

QList<CupsHarness::CapturedJob> CupsHarness::capturedJobs() const {
    QList<CapturedJob> jobs;
    const QDir capture(_dir + QStringLiteral("/capture"));
    // Files are taken in name order, and a job counts only once both its .env and its .doc file
    // exist.
    for (const QString& env : capture.entryList({QStringLiteral("*.env")}, QDir::Files, QDir::Name)) {
        CapturedJob job;
        job.document = capture.filePath(env.chopped(4) + QStringLiteral(".doc"));
        if (!QFile::exists(job.document)) continue;
        QFile f(capture.filePath(env));
        if (!f.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const int eq = line.indexOf('=');
            // Each line is key=value with the value taken after the first '='. Lines without '='
            // or with an empty key are skipped.
            if (eq > 0)
                job.attributes.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
        jobs.append(job);
    }
    return jobs;
}

std::optional<CupsHarness::CapturedJob> CupsHarness::waitForJob(int count, int timeoutMs) const {
    // Polls every 50 ms and checks once before looking at the deadline, so a zero timeout still
    // gets one check. count is 1-based: job count-1 in the list is the count-th arrival.
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        const QList<CapturedJob> jobs = capturedJobs();
        if (jobs.size() >= count) return jobs.at(count - 1);
        if (deadline.hasExpired()) return std::nullopt;
        QThread::msleep(50);
    }
}

} // namespace vl::test
