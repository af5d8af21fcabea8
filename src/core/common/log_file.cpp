/*
 * Appends time-stamped console lines to a log file that rotates by size, and reads the newest
 * lines back across the rotated files. A process-wide atomic pointer holds the installed instance.
 * The destructor clears that pointer only while it still points at this object. write builds the
 * whole line before taking the mutex. Under the mutex it opens the file on first use, creating its
 * folder privately, rotates when the next line would pass the size limit, then appends and
 * flushes. lastLines takes the same mutex and reads the files from newest to oldest.
 */
#include "core/common/log_file.h"
#include "core/common/private_files.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <atomic>

namespace vl {
namespace {
std::atomic<LogFile*> g_instance{nullptr};

QString withoutEscapes(const QString& line) {
    // Compiled once and shared by every call. It strips terminal escape sequences such as ESC
    // "[31m" and ESC "[0m" around a word, leaving only the word.
    static const QRegularExpression escape(QStringLiteral("\\x1B\\[[0-9;]*[A-Za-z]"));
    QString s = line;
    s.remove(escape);
    return s;
}
} // namespace

LogFile::LogFile(QString path, qint64 maxBytes, int files)
    : _path(std::move(path)), _maxBytes(maxBytes), _files(std::max(1, files)) {}

LogFile::~LogFile() {
    // Compared first so that destroying an instance that was never installed, or was replaced,
    // leaves the installed one alone.
    if (g_instance.load() == this) g_instance.store(nullptr);
}

QString LogFile::defaultPath() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored, as the XDG base directory rules require, and the home
    // default is used.
    if (state.isEmpty() || QDir::isRelativePath(state)) state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/vellmora-lumaret/vellmora-lumaret.log");
}

LogFile* LogFile::instance() { return g_instance.load(); }
void LogFile::setInstance(LogFile* log) { g_instance.store(log); }

QString LogFile::rotatedPath(int index) const {
    // Index 0 is the live file. Index 2 gives "<path>.2".
    return index == 0 ? _path : _path + QLatin1Char('.') + QString::number(index);
}

void LogFile::rotate() {
    _file.close();
    // The oldest file is removed first because QFile::rename fails when the target exists. With
    // three files: remove ".2", then rename ".1" to ".2", then the live file to ".1".
    QFile::remove(rotatedPath(_files - 1));
    for (int i = _files - 2; i >= 0; --i) QFile::rename(rotatedPath(i), rotatedPath(i + 1));
}

void LogFile::write(const QString& line) {
    // Formatted outside the lock to keep the critical section short. The stamp is UTC ISO with
    // milliseconds.
    const QByteArray bytes = (QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + QLatin1Char(' ') +
                              withoutEscapes(line) + QLatin1Char('\n'))
                                 .toUtf8();
    QMutexLocker lock(&_mutex);
    if (!_file.isOpen()) {
        makePrivateFolder(QFileInfo(_path).absolutePath());
        _file.setFileName(_path);
        // On failure the file stays closed, so the next write tries to open it again.
        if (!_file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
        // Only the user may read it: the lines name documents and printers.
        _file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // The size() > 0 guard means a line longer than _maxBytes still goes into an empty file
    // instead of rotating an empty file. Example: with a limit of 1048576, a file of 1048500 bytes
    // and a line of 100 bytes, the total is 1048600, so the file rotates.
    if (_file.size() > 0 && _file.size() + bytes.size() > _maxBytes) {
        rotate();
        // rotate closed _file and renamed the live file away, so this open creates a new empty
        // file at the base path. The new file needs its permissions set again.
        _file.setFileName(_path);
        if (!_file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
        _file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    _file.write(bytes);
    // Flushed after every line, so lines already written survive a crash.
    _file.flush();
}

QStringList LogFile::lastLines(int count) const {
    QMutexLocker lock(&_mutex);
    QStringList lines;
    // Stops once `count` lines are gathered or every file has been tried. Missing files are
    // skipped.
    for (int i = 0; i < _files && lines.size() < count; ++i) {
        QFile f(rotatedPath(i));
        if (!f.open(QIODevice::ReadOnly)) continue;
        // SkipEmptyParts drops the empty piece after the final newline.
        QStringList fileLines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const qsizetype take = std::min<qsizetype>(fileLines.size(), count - lines.size());
        // Older files come later in the loop, so their tail is put in front. Example: count 5, the
        // live file holds 3 lines (all 3 taken), ".1" holds 10 (its last 2 are prepended), giving
        // oldest first.
        lines = fileLines.mid(fileLines.size() - take) + lines;
    }
    return lines;
}

} // namespace vl
