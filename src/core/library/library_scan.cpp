#include "core/library/library_scan.h"

#include "core/common/app_exception.h"
#include "core/common/console.h"
#include "core/utils/path_utils.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <filesystem>
#include <string_view>
#include <vector>
#include <system_error>

namespace vl {

QString _expectedFileName(const Document& document) { return _expectedFileName(document.id, document.updatedAt); }

std::vector<int> sortDocumentsByTitle(QList<Document>& documents) {
    // Sort light keys, not the records: each key is the title's UTF-16 code
    // units (compared as unsigned 16-bit values, case-sensitively) and the
    // record's position.
    std::vector<std::pair<std::u16string_view, qsizetype>> keys;
    keys.reserve(size_t(documents.size()));
    for (qsizetype i = 0; i < documents.size(); ++i) {
        const QString& t = documents.at(i).title;
        keys.emplace_back(std::u16string_view(reinterpret_cast<const char16_t*>(t.utf16()), size_t(t.size())), i);
    }
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<qsizetype> from(keys.size()); // position j takes the record at from[j]
    for (size_t j = 0; j < keys.size(); ++j) from[j] = keys[j].second;
    keys = {}; // the views point into titles that are about to move
    std::vector<int> listedAt(from.begin(), from.end());
    // The records are moved into place along the permutation's cycles: no
    // second list of 100,000 records exists meanwhile.
    for (qsizetype start = 0; start < qsizetype(from.size()); ++start) {
        if (from[size_t(start)] == start) continue;
        Document held = std::move(documents[start]);
        qsizetype at = start;
        for (;;) {
            const qsizetype next = from[size_t(at)];
            from[size_t(at)] = at;
            if (next == start) {
                documents[at] = std::move(held);
                break;
            }
            documents[at] = std::move(documents[next]);
            at = next;
        }
    }
    return listedAt;
}

namespace {
enum class EntryKind : quint8 { File, Folder, Other };

struct FolderListing {
    bool listed = false;
    QHash<QString, EntryKind> entries; // name -> kind
    QSet<QString> versionIds; // ids of the entries named "<id>-<8 lower-case hex>.pdf"
};

// One pass over the folder's direct entries (readdir; the entry type comes with
// the listing, so no file is stat-ed unless it is a link).
FolderListing listFolder(const QString& folder) {
    FolderListing listing;
    std::error_code ec;
    std::filesystem::directory_iterator it(std::filesystem::path(QFile::encodeName(folder).toStdString()), ec);
    if (ec) {
        // Gone since the caller created it: nothing lies in it. Present but
        // unreadable (or a file in its place): the scan fails rather than
        // calling everything missing.
        if (!QFileInfo(folder).exists() && !QFileInfo(folder).isSymLink()) return listing;
        throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "Unable to read the documents folder: %1"), {QString::fromLocal8Bit(ec.message().c_str())}});
    }
    listing.listed = true;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const auto& entry = *it;
        const QString name = QFile::decodeName(QByteArray::fromStdString(entry.path().filename().native()));
        std::error_code typeEc;
        EntryKind kind = EntryKind::Other;
        // is_regular_file/is_directory follow links, as an existence check of the path would.
        if (entry.is_regular_file(typeEc)) kind = EntryKind::File;
        else if (entry.is_directory(typeEc)) kind = EntryKind::Folder;
        listing.entries.insert(name, kind);
        if (const QString id = versionFileId(name); !id.isEmpty()) listing.versionIds.insert(id);
    }
    return listing;
}
} // namespace

LibraryScanResult classifyDocuments(QList<Document> documents, const QString& folder, QStringList* lines) {
    LibraryScanResult result;
    result.listedAt = sortDocumentsByTitle(documents);
    if (!documents.isEmpty()) {
        const FolderListing listing = listFolder(folder);
        qsizetype index = 0;
        for (const Document& document : std::as_const(documents)) {
            const bool detailed = index++ < kDetailedScanDocuments;
            const auto line = [lines, detailed](const QString& text) {
                if (!detailed) return;
                if (lines) lines->append(text);
                else consoleLine(text);
            };
            if (!isSafeDocumentId(document.id)) continue;
            const QString fileName = _expectedFileName(document);
            const bool exists = listing.entries.value(fileName, EntryKind::Other) == EntryKind::File;
            if (detailed) {
                const QString path = buildFilePath(folder, fileName);
                line(QStringLiteral("Checking expected file: ") + path);
                line(QStringLiteral("File exists for ") + path + QStringLiteral(": ") +
                     (exists ? QStringLiteral("true") : QStringLiteral("false")));
            }
            if (exists) {
                line(QStringLiteral("File exists for document id=") + document.id + QStringLiteral(" (expected name: ") +
                     fileName + QStringLiteral(")"));
                result.downloaded.insert(document.id, true);
                continue;
            }
            if (!listing.listed) continue; // the folder is gone: nothing older either
            if (listing.versionIds.contains(document.id)) {
                line(QStringLiteral("Found older version(s) for document id=") + document.id +
                     QStringLiteral(", marking as updated"));
                result.updateAvailable.insert(document.id, true);
            }
        }
        QString summary = QStringLiteral("Library scan: %1 documents, %2 downloaded, %3 with an update")
                              .arg(documents.size())
                              .arg(result.downloaded.size())
                              .arg(result.updateAvailable.size());
        if (documents.size() > kDetailedScanDocuments)
            summary += QStringLiteral(" (details above for the first %1)").arg(kDetailedScanDocuments);
        if (lines) lines->append(summary);
        else consoleLine(summary);
    }
    result.documents = std::move(documents);
    return result;
}

} // namespace vl
