#pragma once
#include "core/models/document.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace vl {

// The last document list the server sent, kept on disk so that the library can
// be shown without the server. One JSON file: {"documents":[<Document::toJson>...]}.
// Written by replacing the file in one rename, so a crash never leaves half a list.
class LibraryCache {
public:
    // The file used by the application: "library_cache.json" in the data folder.
    static QString path();
    // Tests and benchmarks use their own file.
    static void setPath(QString path);

    // Removes the application's file (a new sign-in: the list may be another account's).
    static void forget();
    // Blocking; false when the file could not be written. With `order` (one
    // index per record) the records are written in that order: the server's,
    // so that the offline library can show them as the shop listed them.
    static bool save(const QString& file, const QList<Document>& documents, const std::vector<int>& order = {});
    // Blocking; nothing when there is no readable list.
    static std::optional<QList<Document>> load(const QString& file);
};

// What the offline library shows: the cached records plus every document on
// disk that the cache does not know (listed by its id), each with the file to
// open when one is on this computer.
struct OfflineLibrary {
    QList<Document> documents; // cached records sorted by title, then the unknown ones by id
    std::vector<int> listedAt; // where each stood in the kept list (the unknown ones after it)
    QHash<QString, QString> localFile; // id -> the newest file of the document on disk
    QHash<QString, bool> current; // id -> that file is the current version
};

// Reads the folder once. A document's file is "<id>-<8 lowercase hex>.pdf"; the
// current version's name wins, otherwise the most recently modified version.
OfflineLibrary buildOfflineLibrary(QList<Document> cached, const QString& folder);

} // namespace vl
