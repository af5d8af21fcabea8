/*
 * Keeps, per document id, when it was last opened, as milliseconds in a JSON object. The path is
 * fixed unless a test sets another. load returns whatever valid entries it can read. save trims
 * the record to the newest kKept entries and writes through QSaveFile, so a failed write leaves
 * the previous file in place.
 */
#include "core/library/recently_opened.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <vector>

namespace vl {
namespace {
// A function-local static exists before first use, whatever the order of static initialisation.
QString& overridePath() {
    static QString path;
    return path;
}
} // namespace

QString RecentlyOpened::path() {
    if (!overridePath().isEmpty()) return overridePath();
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("recently_opened.json"));
}

void RecentlyOpened::setPath(QString path) { overridePath() = std::move(path); }

QHash<QString, qint64> RecentlyOpened::load(const QString& file) {
    QHash<QString, qint64> out;
    QFile f(file);
    // A file over 4 MiB is ignored as a whole. Malformed JSON, or a missing "opened" object, reads
    // as an empty object.
    if (!f.open(QIODevice::ReadOnly) || f.size() > 4 * 1024 * 1024) return out;
    const QJsonObject opened = QJsonDocument::fromJson(f.readAll()).object().value(QLatin1String("opened")).toObject();
    for (auto it = opened.constBegin(); it != opened.constEnd(); ++it) {
        // Non-integer or negative values become -1 and are skipped alone; the other entries still
        // load.
        const qint64 when = it.value().toInteger(-1);
        if (when >= 0) out.insert(it.key(), when);
    }
    return out;
}

bool RecentlyOpened::save(const QString& file, QHash<QString, qint64> opened) {
    if (opened.size() > kKept) {
        std::vector<std::pair<qint64, QString>> newest;
        newest.reserve(size_t(opened.size()));
        for (auto it = opened.cbegin(); it != opened.cend(); ++it) newest.emplace_back(it.value(), it.key());
        // Sorting (time, id) pairs in descending order puts the newest first. Equal times are
        // ordered by id, so which of them survive the cut does not vary.
        std::sort(newest.begin(), newest.end(), std::greater<>());
        newest.resize(kKept);
        opened.clear();
        for (const auto& [when, id] : newest) opened.insert(id, when);
    }
    QJsonObject entries;
    for (auto it = opened.cbegin(); it != opened.cend(); ++it) entries.insert(it.key(), it.value());
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder)) return false;
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly)) return false;
    // What the customer opens is the customer's business alone.
    if (!f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        f.cancelWriting();
        return false;
    }
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("opened"), entries}}).toJson(QJsonDocument::Compact);
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

} // namespace vl
