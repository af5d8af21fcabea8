/*
 * Turns a command-line or launcher argument into a document to open, or into the message to show.
 * The path is resolved against the working directory with links followed, and must then be a
 * readable, non-hidden PDF file lying directly in the documents folder. The document id is read
 * from the version file name.
 */
#include "core/library/open_argument.h"
#include "core/utils/path_utils.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace vl {

std::variant<DocumentToOpen, QString> documentFromArgument(const QString& argument, const QString& documentsFolder,
                                                            const QString& workingDirectory) {
    // Desktop launchers may pass a file address instead of a path.
    QString path = argument;
    if (argument.startsWith(QStringLiteral("file:"))) path = QUrl(argument).toLocalFile();
    // Taken before any check, so every message names the file as it was given, without its folder.
    const QString name = QFileInfo(path).fileName();
    if (path.isEmpty()) return QStringLiteral("No document was given.");
    const QFileInfo file(QDir(workingDirectory).absoluteFilePath(path));
    const QString canonical = file.canonicalFilePath();
    if (canonical.isEmpty() || !file.isFile())
        return QStringLiteral("The document %1 was not found.").arg(name);
    const QString folder = QFileInfo(documentsFolder).canonicalFilePath();
    const QFileInfo target(canonical);
    // Both sides are canonical, so a file in a subfolder, or a link in the folder leading
    // elsewhere, differs from the folder and is refused.
    if (folder.isEmpty() || target.absolutePath() != folder)
        return QStringLiteral("Only documents of your library can be opened: %1 is not in %2.").arg(name, documentsFolder);
    if (target.fileName().startsWith(QLatin1Char('.')) || target.suffix().compare(QStringLiteral("pdf"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("%1 is not a document of your library.").arg(name);
    if (!target.isReadable()) return QStringLiteral("The document %1 cannot be read.").arg(name);

    static const QRegularExpression version(QStringLiteral("^(.+)-[0-9a-f]{8}\\.pdf$"));
    const QRegularExpressionMatch m = version.match(target.fileName());
    QString id = m.hasMatch() ? m.captured(1) : QString();
    // The suffix check above ignores case but the pattern does not, so "report-1a2b3c4d.PDF" opens
    // with id "unknown".
    if (id.isEmpty() || !isSafeDocumentId(id)) id = QStringLiteral("unknown");
    return DocumentToOpen{canonical, id};
}

} // namespace vl
