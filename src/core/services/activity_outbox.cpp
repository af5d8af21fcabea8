#include "core/services/activity_outbox.h"
#include "core/common/app_exception.h"
#include "core/common/console.h"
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
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vl {
namespace {

ActivityOutbox*& current() {
    static ActivityOutbox* outbox = nullptr;
    return outbox;
}

// The file work runs on workers; console lines are written on the UI thread,
// where the console's sink lives.
void report(const QString& line) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(app, [line] { consoleLine(line); }, Qt::QueuedConnection);
        return;
    }
    consoleLine(line);
}

const QString kFileName = QStringLiteral("activity_outbox.jsonl");
const QString kLockName = QStringLiteral("activity_outbox.lock");
const QString kSendLockName = QStringLiteral("activity_outbox.send.lock");

// Holds the file lock of the outbox for one change. QLockFile also keeps other
// processes out; the age limit is off, so only a dead holder's lock is taken over.
class FileLock {
public:
    explicit FileLock(const QString& path) : _lock(path) {
        _lock.setStaleLockTime(0);
        _locked = _lock.tryLock(10000);
        if (!_locked) report(QStringLiteral("[Outbox][ERROR] the outbox is locked by another process"));
    }
    bool locked() const { return _locked; }

private:
    QLockFile _lock;
    bool _locked = false;
};

// One line "R <seq> <json>" or "D <seq>" (without its newline).
bool parseLine(const QByteArray& line, char& kind, qint64& seq, QByteArray& record) {
    if (line.size() < 3 || line.at(1) != ' ') return false;
    kind = line.at(0);
    const qsizetype space = line.indexOf(' ', 2);
    bool ok = false;
    seq = line.mid(2, space < 0 ? -1 : space - 2).toLongLong(&ok);
    if (!ok || seq <= 0) return false;
    if (kind == 'D') return space < 0;
    if (kind != 'R' || space < 0) return false;
    record = line.mid(space + 1);
    // A record is whole only when its JSON is a complete object.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(record, &error);
    return error.error == QJsonParseError::NoError && doc.isObject();
}

// write() the whole buffer and fsync; the file is opened for appending.
bool appendAndSync(const QString& path, const QByteArray& bytes) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    // A torn last line (a write cut short) is ended first, so the next record
    // never joins it.
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size > 0) {
        char last = '\n';
        if (::pread(fd, &last, 1, size - 1) == 1 && last != '\n') ok = ::write(fd, "\n", 1) == 1;
    }
    qsizetype done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += n;
    }
    if (ok) ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

ActivityOutbox::ActivityOutbox(QString folder, int maxRecords)
    : _folder(std::move(folder)), _maxRecords(maxRecords),
      _sender([](QByteArray record) { return ApiService::sendKeptRecord(std::move(record)); }) {
    QDir().mkpath(_folder);
}

ActivityOutbox::~ActivityOutbox() {
    if (current() == this) current() = nullptr;
}

ActivityOutbox* ActivityOutbox::instance() { return current(); }
void ActivityOutbox::setInstance(ActivityOutbox* outbox) { current() = outbox; }

QString ActivityOutbox::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString ActivityOutbox::filePath() const { return QDir(_folder).filePath(kFileName); }

ActivityOutbox::Journal ActivityOutbox::readJournal(bool reportTorn) const {
    Journal j;
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly)) return j;
    const QByteArray all = file.readAll();
    QHash<qint64, qsizetype> indexOf;
    QSet<qint64> done;
    qsizetype start = 0;
    int broken = 0;
    bool tornLast = false;
    while (start < all.size()) {
        const qsizetype end = all.indexOf('\n', start);
        if (end < 0) { // no newline: the write of this line never finished
            tornLast = true;
            break;
        }
        const QByteArray line = all.mid(start, end - start);
        start = end + 1;
        if (line.isEmpty()) continue;
        char kind = 0;
        qint64 seq = 0;
        QByteArray record;
        if (!parseLine(line, kind, seq, record)) {
            ++broken;
            continue;
        }
        j.maxSeq = qMax(j.maxSeq, seq);
        if (kind == 'D') {
            done.insert(seq);
            ++j.doneMarks;
        } else if (!indexOf.contains(seq)) {
            indexOf.insert(seq, j.waiting.size());
            j.waiting.append(Entry{seq, record});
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
    if (!out.open(QIODevice::WriteOnly)) return false;
    for (const Entry& e : waiting)
        out.write(QByteArrayLiteral("R ") + QByteArray::number(e.seq) + ' ' + e.record + '\n');
    return out.commit(); // QSaveFile flushes and renames into place
}

bool ActivityOutbox::append(const QByteArray& record) {
    QMutexLocker guard(&_mutex);
    FileLock lock(QDir(_folder).filePath(kLockName));
    if (!lock.locked()) return false;
    QByteArray oneLine = record;
    oneLine.replace('\n', ' ').replace('\r', ' ');
    Journal j = readJournal(false);
    const qint64 seq = j.maxSeq + 1;
    if (!writeLines(QByteArrayLiteral("R ") + QByteArray::number(seq) + ' ' + oneLine + '\n')) {
        report(QStringLiteral("[Outbox][ERROR] could not write to ") + filePath());
        return false;
    }
    j.waiting.append(Entry{seq, oneLine});
    const qsizetype over = j.waiting.size() - _maxRecords;
    if (over > 0) {
        j.waiting.remove(0, over);
        // The oldest go; the rewrite replaces the file in one rename.
        if (!rewrite(j.waiting)) {
            report(QStringLiteral("[Outbox][ERROR] could not rewrite ") + filePath());
            return true; // the record itself is written
        }
        report(QStringLiteral("[Outbox] dropped the %1 oldest activity record(s): the outbox keeps at most %2")
                        .arg(over)
                        .arg(_maxRecords));
    } else if (j.doneMarks > 1000) {
        rewrite(j.waiting);
    }
    return true;
}

QList<ActivityOutbox::Entry> ActivityOutbox::pending() const {
    QMutexLocker guard(&_mutex);
    FileLock lock(QDir(_folder).filePath(kLockName));
    if (!lock.locked()) return {};
    return readJournal(true).waiting;
}

bool ActivityOutbox::markDone(qint64 seq) {
    QMutexLocker guard(&_mutex);
    FileLock lock(QDir(_folder).filePath(kLockName));
    if (!lock.locked()) return false;
    return writeLines(QByteArrayLiteral("D ") + QByteArray::number(seq) + '\n');
}

bool ActivityOutbox::compact() {
    QMutexLocker guard(&_mutex);
    FileLock lock(QDir(_folder).filePath(kLockName));
    if (!lock.locked()) return false;
    const Journal j = readJournal(false);
    QFile file(filePath());
    if (!file.exists()) return true;
    if (j.waiting.isEmpty()) return file.remove();
    return rewrite(j.waiting);
}

QCoro::Task<> ActivityOutbox::flush() {
    if (_flushing) {
        _again = true;
        co_return;
    }
    if (!_sender) co_return;
    _flushing = true;
    if (!_sendLock) {
        _sendLock = std::make_unique<QLockFile>(QDir(_folder).filePath(kSendLockName));
        _sendLock->setStaleLockTime(0);
    }
    // Another running instance is sending: it sends these records too.
    if (!_sendLock->tryLock(0)) {
        _flushing = false;
        co_return;
    }
    int sent = 0, refused = 0;
    bool stop = false;
    try {
        do {
            _again = false;
            auto reading = runOffThread([this] { return pending(); });
            const QList<Entry> entries = co_await reading;
            if (entries.isEmpty()) break;
            for (const Entry& e : entries) {
                SendResult result;
                try {
                    auto sending = _sender(e.record);
                    result = co_await sending;
                } catch (const std::exception& ex) {
                    result = SendResult{Outcome::Unavailable, 0, failureText(ex)};
                }
                if (result.outcome == Outcome::Unavailable) {
                    stop = true;
                    break;
                }
                const qint64 seq = e.seq;
                auto marking = runOffThread([this, seq] { return markDone(seq); });
                const bool marked = co_await marking;
                if (result.outcome == Outcome::Accepted) {
                    ++sent;
                } else {
                    ++refused;
                    const QJsonObject r = QJsonDocument::fromJson(e.record).object();
                    consoleLine(QStringLiteral("[Outbox] the server refused an activity record (%1), dropped: %2 for %3")
                                    .arg(result.status)
                                    .arg(r.value(QLatin1String("action")).toString(),
                                         r.value(QLatin1String("document_id")).toVariant().toString()));
                }
                if (!marked) {
                    // Sending more would risk sending this one again later; stop here.
                    consoleLine(QStringLiteral("[Outbox][ERROR] could not mark a sent record in ") + filePath());
                    stop = true;
                    break;
                }
            }
            // Records added while this pass ran (by this or another process) go in the next one.
        } while (!stop);
        if (sent > 0) consoleLine(QStringLiteral("[Outbox] sent %1 waiting activity record(s)").arg(sent));
        auto compacting = runOffThread([this] { return compact(); });
        co_await compacting;
    } catch (const std::exception& ex) {
        consoleLine(QStringLiteral("[Outbox][ERROR] ") + failureText(ex));
    }
    Q_UNUSED(refused);
    _sendLock->unlock();
    _flushing = false;
}

} // namespace vl
