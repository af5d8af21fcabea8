#pragma once
#include <QFile>
#include <QMutex>
#include <QString>
#include <QStringList>

namespace vl {

// The console lines kept on disk for support: a desktop user has no console. The file is rotated at
// `maxBytes`: "name.log" is the newest, then "name.log.1", ... up to `files` files in all. Lines carry a
// UTC time stamp; colour escapes are left out. Fed only by consoleLine (core/common/console.h), so it
// holds exactly what the console shows, which never contains a token, password or download address.
class LogFile {
public:
    explicit LogFile(QString path, qint64 maxBytes = 1024 * 1024, int files = 3);
    ~LogFile();

    // Thread-safe; a file that cannot be written is skipped silently (logging must never stop the program).
    void write(const QString& line);
    // The last `count` lines over the rotated files, oldest first.
    QStringList lastLines(int count) const;
    QString path() const { return _path; }

    // "<XDG_STATE_HOME or ~/.local/state>/vellmora-lumaret/vellmora-lumaret.log"
    static QString defaultPath();

    // The process-wide log that consoleLine writes to (null: none).
    static LogFile* instance();
    static void setInstance(LogFile* log);

private:
    void rotate();
    QString rotatedPath(int index) const;

    QString _path;
    qint64 _maxBytes;
    int _files;
    mutable QMutex _mutex;
    QFile _file;
};

} // namespace vl
