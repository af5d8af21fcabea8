/*
 * Keeps the last document list on disk as one JSON object and rebuilds the offline library from
 * that list plus the files found in the documents folder. `save` streams the records, in an
 * optional order, through a QSaveFile, so the previous file stays in place until the commit
 * succeeds. `load` yields nothing when the file is missing or not of the expected shape.
 * `buildOfflineLibrary` sorts the cached records by title, appends a bare record for each id found
 * only on disk, and picks one file per id. `path` returns the override set by `setPath` when there
 * is one, otherwise the file in the data folder.
 */
#include "core/library/library_cache.h"
#include "core/common/private_files.h"
#include "core/library/library_scan.h"
#include "core/utils/path_utils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>

namespace vl {
namespace {

// A function-local static, so the override exists on first use; empty means the standard location.
QString& overridePath() {
    static QString p;
    return p;
}

// "<id>-<8 lowercase hex>.pdf" → id; empty when the name is not a document version.
QString versionId(const QString& name) {
    // kTail is 13. For "abc-0123abcd.pdf" (16 characters), index 3 must be '-', indices 4 to 11
    // must be lowercase hex, and the id is "abc". The name must be longer than 13 characters, so
    // the id is never empty.
    constexpr int kTail = 1 + 8 + 4; // "-" hash ".pdf"
    if (name.size() <= kTail || !name.endsWith(QLatin1String(".pdf")) || name.at(name.size() - kTail) != u'-')
        return {};
    for (qsizetype i = name.size() - 12; i < name.size() - 4; ++i) {
        const QChar c = name.at(i);
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return {};
    }
    // An id that isSafeDocumentId rejects also gives an empty result, so such files are ignored.
    const QString id = name.left(name.size() - kTail);
    return isSafeDocumentId(id) ? id : QString();
}

} // namespace

QString LibraryCache::path() {
    if (!overridePath().isEmpty()) return overridePath();
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("library_cache.json"));
}

void LibraryCache::setPath(QString path) { overridePath() = std::move(path); }

void LibraryCache::forget() { QFile::remove(path()); }

bool LibraryCache::save(const QString& file, const QList<Document>& documents, const std::vector<int>& order) {
    makePrivateFolder(QFileInfo(file).absolutePath());
    // QSaveFile writes to a separate file and replaces the target only on commit; cancelWriting
    // discards that file and leaves the old list untouched.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly)) return false;
    // The customer's purchases: for the customer's eyes only.
    f.setPermissions(kPrivateFile);
    // Written in pieces: a list of 100,000 documents is some 50 MB of text,
    // which would otherwise exist whole beside the records.
    constexpr qsizetype kPiece = 256 * 1024;
    QByteArray out = QByteArrayLiteral("{\"documents\":[");
    out.reserve(kPiece + 4096);
    for (qsizetype i = 0; i < documents.size(); ++i) {
        if (i) out += ',';
        // `order` is used only when it has exactly one entry per record. An entry outside the list
        // falls back to the record at i. Example: order {2,0,1} writes records 2, 0, 1.
        const int at = order.size() == size_t(documents.size()) ? order[size_t(i)] : int(i);
        out += documents.at(at >= 0 && at < documents.size() ? at : i).toJson().encode();
        // Flushed whenever the buffer reaches 256 KiB. A short write aborts the whole save.
        if (out.size() >= kPiece) {
            if (f.write(out) != out.size()) {
                f.cancelWriting();
                return false;
            }
            out.truncate(0);
        }
    }
    out += "]}\n";
    if (f.write(out) != out.size()) {
        f.cancelWriting();
        return false;
    }
    // False when the final replacement fails; the old file then remains.
    return f.commit();
}

std::optional<QList<Document>> LibraryCache::load(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    // An unreadable or malformed file gives a null document, which fails the shape check below.
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    if (!doc.isObject() || !doc.object().value(QLatin1String("documents")).isArray()) return std::nullopt;
    QList<Document> out;
    const QJsonArray items = doc.object().value(QLatin1String("documents")).toArray();
    out.reserve(items.size());
    for (const QJsonValue& v : items)
        if (v.isObject()) out.append(Document::fromJson(v.toObject()));
    return out;
}

OfflineLibrary buildOfflineLibrary(QList<Document> cached, const QString& folder) {
    OfflineLibrary lib;
    // Reorders `cached` in place; each entry of listedAt is the original position of the record
    // now at that index.
    lib.listedAt = sortDocumentsByTitle(cached);
    // Every version file in the folder, by id: name and modification time.
    struct Found {
        QString name;
        QDateTime modified;
    };
    QHash<QString, QList<Found>> files;
    // Hidden entries are listed too; versionId decides which names count.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : entries) {
        const QString id = versionId(info.fileName());
        if (!id.isEmpty()) files[id].append(Found{info.fileName(), info.lastModified()});
    }
    QSet<QString> known;
    for (const Document& d : cached) known.insert(d.id);
    QList<Document> unknown;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (known.contains(it.key())) continue;
        Document d;
        d.id = it.key();
        unknown.append(d);
    }
    // Sorted by id because hash iteration order is arbitrary, which keeps the result the same
    // between runs.
    std::sort(unknown.begin(), unknown.end(), [](const Document& a, const Document& b) { return a.id < b.id; });
    // The unknown records come after every cached position. Example: 3 cached and 2 unknown give
    // positions 3 and 4.
    for (qsizetype i = 0; i < unknown.size(); ++i) lib.listedAt.push_back(int(cached.size() + i));
    lib.documents = std::move(cached);
    lib.documents.append(unknown);
    for (const Document& d : std::as_const(lib.documents)) {
        const auto found = files.constFind(d.id);
        if (found == files.cend()) continue;
        // An unsafe id gets an empty expected name, which no file name matches.
        const QString expected = isSafeDocumentId(d.id) ? _expectedFileName(d) : QString();
        const Found* best = nullptr;
        // The list is never empty here. An exact match with the current version's name wins
        // immediately; otherwise the newest modification time wins, and on equal times the first
        // file seen is kept.
        for (const Found& f : *found) {
            if (f.name == expected) {
                best = &f;
                break;
            }
            if (!best || f.modified > best->modified) best = &f;
        }
        lib.localFile.insert(d.id, buildFilePath(folder, best->name));
        // True only when the chosen file carries the current version's name.
        lib.current.insert(d.id, best->name == expected);
    }
    return lib;
}

} // namespace vl
