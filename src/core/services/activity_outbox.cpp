/*
 * Keeps activity records in an append-only journal file until they reach the server. append adds
 * "A" lines, markDone adds "D" lines, and readJournal replays the file into the records with no
 * done mark; compact and overflow trimming rewrite the file from that list. Each file change holds
 * a per-object mutex and an flock on a lock file, so several running processes can share the
 * folder, and a second send lock lets only one of them flush. flush is a coroutine that reads,
 * sends and marks records through off-thread work and, when the server is unavailable, schedules
 * itself again with a growing backoff.
 */
#include "core/services/activity_outbox.h"
#include "core/common/app_exception.h"
#include "core/common/console.h"
#include "core/common/private_files.h"
#include "core/common/run_off_thread.h"
#include "core/services/api_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QFile>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vl {
namespace {

ActivityOutbox*& current() {
    // One process-wide pointer, set by setInstance and cleared by the destructor of the outbox it
    // points to.
    static ActivityOutbox* outbox = nullptr;
    return outbox;
}

// The file work runs on workers; console lines are written on the UI thread,
// where the console's sink lives.
void report(const QString& line) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        // The line is captured by value and queued onto the application's thread.
        QMetaObject::invokeMethod(app, [line] { consoleLine(line); }, Qt::QueuedConnection);
        return;
    }
    consoleLine(line);
}

const QString kFileName = QStringLiteral("activity_outbox.jsonl");
const QString kLockName = QStringLiteral("activity_outbox.lock");
const QString kSendLockName = QStringLiteral("activity_outbox.send.lock");

// An exclusive kernel lock (flock) on a lock file: it ends when its holder
// closes the file or dies, so no lock outlives its process, and an empty or
// torn lock file left behind is no lock at all. -1 when not had.
int takeLock(const QString& path, std::chrono::milliseconds wait) {
    const QByteArray native = QFile::encodeName(path);
    // O_CREAT makes the lock file exist on first use, and O_CLOEXEC keeps child processes from
    // inheriting the descriptor and with it the lock.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    const QDeadlineTimer deadline(wait);
    for (;;) {
        // Non-blocking attempts are polled every 5 ms until the deadline; a wait of 0 makes
        // exactly one attempt.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
        // Any error other than contention or interruption gives up at once.
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        if (deadline.hasExpired()) break;
        QThread::msleep(5);
    }
    ::close(fd);
    return -1;
}

// Holds the file lock of the outbox for one change (milliseconds in practice).
class FileLock {
public:
    // Waits up to 10 s before reporting the outbox as locked.
    explicit FileLock(const QString& path) : _fd(takeLock(path, std::chrono::milliseconds(10000))) {
        if (_fd < 0) report(QStringLiteral("[Outbox][ERROR] the outbox is locked by another process"));
    }
    ~FileLock() {
        // Closing the descriptor releases the flock.
        if (_fd >= 0) ::close(_fd);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool locked() const { return _fd >= 0; }

private:
    int _fd;
};

// The identity of a record written by an earlier version: the same on every
// attempt, because it is derived from the line itself.
QString legacyKey(qint64 seq, const QByteArray& record) {
    static const QUuid ns = QUuid::fromString(QStringLiteral("{6f1c2a4e-3b7d-4f0e-9a51-2d8c7e4b9f10}"));
    // A name-based UUID of the sequence number and the record bytes, so every retry of the same
    // old line carries the same key.
    return QUuid::createUuidV5(ns, QByteArray::number(seq) + ' ' + record).toString(QUuid::WithoutBraces);
}

bool isJsonObject(const QByteArray& record) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(record, &error);
    // A record cut off mid-write fails to parse, so it is not taken as whole.
    return error.error == QJsonParseError::NoError && doc.isObject();
}

// The next space-separated field of line from `pos`; pos moves past it.
QByteArray field(const QByteArray& line, qsizetype& pos) {
    // For "D 12" with pos 2, no space follows, so the field is "12" and pos moves to the line's
    // end.
    const qsizetype space = line.indexOf(' ', pos);
    if (space < 0) {
        const QByteArray rest = line.mid(pos);
        pos = line.size();
        return rest;
    }
    const QByteArray f = line.mid(pos, space - pos);
    pos = space + 1;
    return f;
}

// One line "A ...", "R <seq> <json>" or "D <seq>" (without its newline).
bool parseLine(const QByteArray& line, char& kind, ActivityOutbox::Entry& e) {
    // "D 1" is the shortest valid line: a kind letter, a space and a one-digit sequence.
    if (line.size() < 3 || line.at(1) != ' ') return false;
    kind = line.at(0);
    qsizetype pos = 2;
    bool ok = false;
    e.seq = field(line, pos).toLongLong(&ok);
    // Sequence numbers must be positive, so 0 and negative values mark the line as broken.
    if (!ok || e.seq <= 0) return false;
    // A done line must end right after its number. "D 5 " reaches the end too, but is rejected by
    // the trailing-space test.
    if (kind == 'D') return pos >= line.size() && !line.endsWith(' ');
    if (kind == 'A') {
        e.madeMs = field(line, pos).toLongLong(&ok);
        if (!ok) return false;
        e.key = QString::fromLatin1(field(line, pos));
        const QByteArray account = field(line, pos);
        // "-" stands for a record with no account.
        e.account = account == "-" ? QString() : QString::fromLatin1(account);
        // The key, the account and a record after them are all required.
        if (e.key.isEmpty() || account.isEmpty() || pos >= line.size()) return false;
        // The record is the rest of the line, spaces included.
        e.record = line.mid(pos);
    } else if (kind == 'R') {
        if (pos >= line.size()) return false;
        e.record = line.mid(pos);
        // "R" lines carry no key of their own, so one is derived from the line.
        e.key = legacyKey(e.seq, e.record);
    } else {
        return false;
    }
    // A record is whole only when its JSON is a complete object.
    return isJsonObject(e.record);
}

QByteArray recordLine(const ActivityOutbox::Entry& e) {
    // Layout: "A seq madeMs key account record". Key and account are converted to Latin-1, and
    // append only passes them through as ASCII letters, digits and hyphens.
    return QByteArrayLiteral("A ") + QByteArray::number(e.seq) + ' ' + QByteArray::number(e.madeMs) + ' ' +
           e.key.toLatin1() + ' ' + (e.account.isEmpty() ? QByteArrayLiteral("-") : e.account.toLatin1()) + ' ' +
           e.record + '\n';
}

// write() the whole buffer and fsync; the file is opened for appending.
bool appendAndSync(const QString& path, const QByteArray& bytes) {
    const QByteArray native = QFile::encodeName(path);
    // O_APPEND puts every write at the end, even when another process has appended in between.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    // A torn last line (a write cut short) is ended first, so the next record
    // never joins it.
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size > 0) {
        char last = '\n';
        // If the last byte cannot be read, no newline is added.
        if (::pread(fd, &last, 1, size - 1) == 1 && last != '\n') ok = ::write(fd, "\n", 1) == 1;
    }
    qsizetype done = 0;
    while (ok && done < bytes.size()) {
        // Short writes continue from where they stopped, and EINTR retries the same write.
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += n;
    }
    // fsync makes success mean the line is on disk. flush relies on this for done marks, since a
    // lost mark would send the record again.
    if (ok) ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

// By default, sending and the current account come from ApiService. The folder is created at once
// so the first lock can be taken.
ActivityOutbox::ActivityOutbox(QString folder, int maxRecords)
    : _folder(std::move(folder)), _maxRecords(maxRecords),
      _sender([](QByteArray record, QString key) { return ApiService::sendKeptRecord(std::move(record), std::move(key)); }),
      _account([] { return ApiService::currentAccount(); }) {
    makePrivateFolder(_folder);
}

ActivityOutbox::~ActivityOutbox() {
    // Clears the shared pointer only if it points here. A send lock still held by an unfinished
    // flush is released here.
    if (current() == this) current() = nullptr;
    if (_sendLock >= 0) ::close(_sendLock);
}

ActivityOutbox* ActivityOutbox::instance() { return current(); }
void ActivityOutbox::setInstance(ActivityOutbox* outbox) { current() = outbox; }

QString ActivityOutbox::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString ActivityOutbox::filePath() const { return QDir(_folder).filePath(kFileName); }

void ActivityOutbox::setBackoff(std::chrono::milliseconds first, std::chrono::milliseconds longest) {
    _firstBackoff = first;
    _longestBackoff = longest;
}

ActivityOutbox::Journal ActivityOutbox::readJournal(bool reportTorn) const {
    Journal j;
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly)) return j;
    const QByteArray all = file.readAll();
    QSet<qint64> seen;
    QSet<qint64> done;
    qsizetype start = 0;
    int broken = 0;
    bool tornLast = false;
    while (start < all.size()) {
        const qsizetype end = all.indexOf('\n', start);
        // A last line with no newline is ignored; appendAndSync ends it before the next write, so
        // it then reads as one broken line.
        if (end < 0) { // no newline: the write of this line never finished
            tornLast = true;
            break;
        }
        const QByteArray line = all.mid(start, end - start);
        start = end + 1;
        if (line.isEmpty()) continue;
        char kind = 0;
        Entry e;
        if (!parseLine(line, kind, e)) {
            ++broken;
            continue;
        }
        // maxSeq also counts done marks, so a new record never takes the number of a marked one
        // still in the file.
        j.maxSeq = qMax(j.maxSeq, e.seq);
        if (kind == 'D') {
            done.insert(e.seq);
            ++j.doneMarks;
        } else if (!seen.contains(e.seq)) {
            seen.insert(e.seq);
            j.waiting.append(std::move(e));
        }
    }
    if (!done.isEmpty())
        j.waiting.removeIf([&done](const Entry& e) { return done.contains(e.seq); });
    if (reportTorn && tornLast)
        report(QStringLiteral("[Outbox] ignored the torn last line of the outbox (a write was cut short)"));
    if (reportTorn && broken > 0)
        report(QStringLiteral("[Outbox] ignored %1 unreadable line(s) of the outbox").arg(broken));
    return j;
}

bool ActivityOutbox::writeLines(const QByteArray& lines) { return appendAndSync(filePath(), lines); }

bool ActivityOutbox::rewrite(const QList<Entry>& waiting) {
    QSaveFile out(filePath());
    // QSaveFile writes to a temporary file, and commit replaces the journal in one step.
    if (!out.open(QIODevice::WriteOnly)) return false;
    // The journal is made readable and writable by its owner only.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (const Entry& e : waiting) out.write(recordLine(e));
    return out.commit(); // QSaveFile flushes and renames into place
}

namespace {
bool isSafeToken(const QString& s) {
    // Accepts 1 to 128 characters, each an ASCII letter, an ASCII digit or a hyphen.
    if (s.isEmpty() || s.size() > 128) return false;
    for (QChar c : s)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-')) return false;
    return true;
}
} // namespace

bool ActivityOutbox::append(const Record& record) {
    QMutexLocker guard(&_mutex);
    FileLock lock(QDir(_folder).filePath(kLockName));
    if (!lock.locked()) return false;
    Entry e;
    e.record = record.body;
    // A newline inside the body would split the journal line.
    e.record.replace('\n', ' ').replace('\r', ' ');
    // A key that fails the check is replaced by a random UUID; an account that fails becomes empty
    // and is written as "-".
    e.key = isSafeToken(record.key) ? record.key : QUuid::createUuid().toString(QUuid::WithoutBraces);
    e.account = isSafeToken(record.account) ? record.account : QString();
    e.madeMs = QDateTime::currentMSecsSinceEpoch();
    // Reading under the lock keeps sequence numbers unique across processes: if maxSeq is 41, the
    // new record gets 42.
    Journal j = readJournal(false);
    e.seq = j.maxSeq + 1;
    if (!writeLines(recordLine(e))) {
        report(QStringLiteral("[Outbox][ERROR] could not write to ") + filePath());
        return false;
    }
    j.waiting.append(e);
    // With _maxRecords 500 and 501 waiting records, over is 1 and the single oldest record goes.
    const qsizetype over = j.waiting.size() - _maxRecords;
    if (over > 0) {
        j.waiting.remove(0, over);
        // The oldest go; the rewrite replaces the file in one rename.
        if (!rewrite(j.waiting)) {
            report(QStringLiteral("[Outbox][ERROR] could not rewrite ") + filePath());
            // The record is already appended; a failed rewrite only leaves the extra records in
            // the file.
            return true; // the record itself is written
        }
        report(QStringLiteral("[Outbox] dropped the %1 oldest activity record(s): the outbox keeps at most %2")
                        .arg(over)
                        .arg(_maxRecords));
    } else if (j.doneMarks > 1000) {
        // More than 1000 done marks trigger a rewrite that drops them; its result is ignored.
        rewrite(j.waiting);
    }
    return true;
}

QList<ActivityOutbox::Entry> ActivityOutbox::pending() const {
    QMutexLocker guard(&_mutex);
    FileLock lock(QDir(_folder).filePath(kLockName));
    // Gives an empty list when the lock cannot be had.
    if (!lock.locked()) return {};
    return readJournal(true).waiting;
}

bool ActivityOutbox::markDone(qint64 seq) {
    QMutexLocker guard(&_mutex);
    FileLock lock(QDir(_folder).filePath(kLockName));
    if (!lock.locked()) return false;
    // Only a mark is appended. The record stays in the file until a rewrite drops it.
    return writeLines(QByteArrayLiteral("D ") + QByteArray::number(seq) + '\n');
}

bool ActivityOutbox::compact() {
    QMutexLocker guard(&_mutex);
    FileLock lock(QDir(_folder).filePath(kLockName));
    if (!lock.locked()) return false;
    const Journal j = readJournal(false);
    QFile file(filePath());
    if (!file.exists()) return true;
    // With nothing waiting, the file is removed rather than left empty.
    if (j.waiting.isEmpty()) return file.remove();
    return rewrite(j.waiting);
}

void ActivityOutbox::planRetry(std::optional<std::chrono::seconds> retryAfter) {
    using std::chrono::milliseconds;
    // The backoff doubles up to the longest wait. With a first wait of 2 s and a longest of 60 s,
    // the waits run 2, 4, 8, 16, 32, 60, 60 s.
    _backoff = _backoff.count() == 0 ? _firstBackoff : std::min(_backoff * 2, _longestBackoff);
    milliseconds wait = _backoff;
    // The server said when: no sooner than that (and no later than the longest wait).
    if (retryAfter) wait = std::clamp<milliseconds>(*retryAfter, milliseconds(1000), std::max(_longestBackoff, milliseconds(1000)));
    if (!_retryTimer) {
        _retryTimer = std::make_unique<QTimer>();
        _retryTimer->setSingleShot(true);
        // The timer is made once and owned by the outbox, so its callback cannot outlive this.
        QObject::connect(_retryTimer.get(), &QTimer::timeout, [this] { flush(); });
    }
    _plannedRetry = wait;
    _retryTimer->start(wait);
}

namespace {
QString describe(const QByteArray& record) {
    // Missing fields show as empty strings.
    const QJsonObject r = QJsonDocument::fromJson(record).object();
    return r.value(QLatin1String("action")).toString() + QStringLiteral(" for ") +
           r.value(QLatin1String("document_id")).toVariant().toString();
}
} // namespace

QCoro::Task<> ActivityOutbox::flush() {
    // A flush asked for while one runs only sets _again, so the running pass loops once more
    // instead of ending.
    if (_flushing) {
        _again = true;
        co_return;
    }
    if (!_sender) co_return;
    _flushing = true;
    // Another running instance is sending: it sends these records too.
    _sendLock = takeLock(QDir(_folder).filePath(kSendLockName), std::chrono::milliseconds(0));
    if (_sendLock < 0) {
        _flushing = false;
        co_return;
    }
    // This run replaces any retry planned before.
    if (_retryTimer) _retryTimer->stop();
    _plannedRetry = std::chrono::milliseconds(0);
    int sent = 0;
    bool stop = false;
    std::optional<std::chrono::seconds> retryAfter;
    try {
        for (;;) {
            _again = false;
            // pending takes the mutex and the file lock, so it runs off the calling thread.
            auto reading = runOffThread([this] { return pending(); });
            const QList<Entry> entries = co_await reading;
            QString account;
            if (_account) {
                auto asking = _account();
                account = co_await asking;
            }
            // Records made before this cutoff are old enough to drop unsent.
            const qint64 oldest = QDateTime::currentMSecsSinceEpoch() -
                                  std::chrono::duration_cast<std::chrono::milliseconds>(kMaxAge).count();
            int handled = 0;
            for (const Entry& e : entries) {
                // A madeMs of 0 or below is never treated as too old.
                const bool tooOld = e.madeMs > 0 && e.madeMs < oldest;
                // Another account's record waits until that account signs in again.
                if (!tooOld && e.account != account) continue;
                SendResult result;
                if (!tooOld) {
                    try {
                        auto sending = _sender(e.record, e.key);
                        result = co_await sending;
                    } catch (const std::exception& ex) {
                        // An exception from the sender counts as the server being unavailable, so
                        // the pass stops and a retry is planned.
                        result = SendResult{Outcome::Unavailable, 0, failureText(ex), std::nullopt};
                    }
                    // Unavailable ends the whole pass, and the remaining records wait for the
                    // retry.
                    if (result.outcome == Outcome::Unavailable) {
                        retryAfter = result.retryAfter;
                        stop = true;
                        break;
                    }
                }
                ++handled;
                const qint64 seq = e.seq;
                // Accepted, refused and too-old records are all marked done; only an unavailable
                // server leaves a record waiting.
                auto marking = runOffThread([this, seq] { return markDone(seq); });
                const bool marked = co_await marking;
                if (tooOld) {
                    consoleLine(QStringLiteral("[Outbox] an activity record waited more than 30 days, dropped: ") +
                                describe(e.record));
                } else if (result.outcome == Outcome::Accepted) {
                    ++sent;
                    // A success resets the backoff, so a later outage starts again from the first
                    // wait.
                    _backoff = std::chrono::milliseconds(0);
                } else {
                    consoleLine(QStringLiteral("[Outbox] the server refused an activity record (%1), dropped: ")
                                    .arg(result.status) +
                                describe(e.record));
                }
                if (!marked) {
                    // Sending more would risk sending this one again later; stop here.
                    consoleLine(QStringLiteral("[Outbox][ERROR] could not mark a sent record in ") + filePath());
                    stop = true;
                    break;
                }
            }
            // Records added while this pass ran (by this or another process) go in the next one.
            if (stop || (handled == 0 && !_again)) break;
        }
        // Compaction runs after every pass, however it ended.
        if (sent > 0) consoleLine(QStringLiteral("[Outbox] sent %1 waiting activity record(s)").arg(sent));
        auto compacting = runOffThread([this] { return compact(); });
        co_await compacting;
    } catch (const std::exception& ex) {
        consoleLine(QStringLiteral("[Outbox][ERROR] ") + failureText(ex));
    }
    ::close(_sendLock);
    // Releasing the send lock lets another process, or a later flush, send.
    _sendLock = -1;
    // Stopping because a mark failed also plans a retry, and with no retryAfter it uses the
    // backoff.
    if (stop) planRetry(retryAfter);
    else _backoff = std::chrono::milliseconds(0);
    // _flushing is cleared only after the lock is released and any retry is planned.
    _flushing = false;
}

} // namespace vl
