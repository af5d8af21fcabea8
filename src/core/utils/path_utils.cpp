/*
 * Finds the application's documents folder and names the files of document versions inside it. A
 * version file is the document id, "-", the FNV-1a hash of its updatedAt as eight hex digits, and
 * ".pdf". The suffix checks read that same fixed-length pattern back from a name. Ids go through
 * isSafeDocumentId before they are used as file names.
 */
#include "core/utils/path_utils.h"

#include <QDir>
#include <QStandardPaths>

namespace vl {
namespace {
// A function-local static holds the override; an empty value means the default under Documents.
QString& documentsOverride() {
    static QString folder;
    return folder;
}
} // namespace

QString getAppDocumentsDirectory() {
    QString folder = documentsOverride();
    if (folder.isEmpty()) {
        QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (documents.isEmpty()) documents = QDir::homePath();
        folder = QDir(documents).filePath(QString::fromLatin1(kDocumentsFolderName));
    }
    // Cleaned and made absolute on every call, so a relative override resolves against the current
    // directory at that moment.
    folder = QDir::cleanPath(QDir(folder).absolutePath());
    // The user may delete the folder while the application runs: check every time.
    if (!QDir(folder).exists()) QDir().mkpath(folder);
    return folder;
}

void setAppDocumentsDirectory(const QString& folder) { documentsOverride() = folder; }

QString buildFilePath(const QString& folder, const QString& fileName) {
    QString base = QDir::cleanPath(folder);
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    return base + fileName;
}

QString _hashString(const QString& text) {
    // FNV-1a offset basis and prime: the empty text hashes to "811c9dc5".
    quint32 h = 2166136261u;
    for (const QChar c : text) {
        h ^= quint32(c.unicode());
        h *= 16777619u; // unsigned arithmetic wraps modulo 2^32
    }
    return QStringLiteral("%1").arg(h, 8, 16, QLatin1Char('0'));
}

QString _expectedFileName(const QString& id, const QString& updatedAt) {
    return id + QLatin1Char('-') + _hashString(updatedAt) + QStringLiteral(".pdf");
}

namespace {
// 1 for "-", 8 hex digits and 4 for ".pdf".
constexpr qsizetype kVersionSuffixLength = 13; // "-" + 8 hex digits + ".pdf"

bool hasVersionSuffix(const QString& name) {
    // A name needs at least one character before the suffix, so "-1234abcd.pdf" alone is rejected.
    if (name.size() <= kVersionSuffixLength) return false;
    const qsizetype start = name.size() - kVersionSuffixLength;
    if (name.at(start) != QLatin1Char('-') || !name.endsWith(QLatin1String(".pdf"))) return false;
    // Positions start+1 to start+8 hold the hash; upper-case hex is rejected, as _hashString
    // writes lower case.
    for (qsizetype i = start + 1; i < start + 9; ++i) {
        const char16_t c = name.at(i).unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
    }
    return true;
}
} // namespace

bool isVersionFileOf(const QString& name, const QString& id) {
    // The length check makes the id the whole part before the suffix, not just its start.
    return !id.isEmpty() && name.size() == id.size() + kVersionSuffixLength && name.startsWith(id) &&
           hasVersionSuffix(name);
}

QString versionFileId(const QString& name) {
    return hasVersionSuffix(name) ? name.left(name.size() - kVersionSuffixLength) : QString();
}

bool isSafeDocumentId(const QString& id) {
    if (id.isEmpty() || id.startsWith(QLatin1Char('.'))) return false; // also "." and ".."
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || u == u'/' || u == u'\\') return false;
    }
    return true;
}

} // namespace vl
