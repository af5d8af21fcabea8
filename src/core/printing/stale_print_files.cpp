/*
 * Deletes print working files left behind in a folder. A wildcard listing by prefix first narrows
 * the candidates, an exact name pattern then keeps only generated names, and an age cutoff spares
 * recently modified files.
 */
#include "core/printing/stale_print_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace vl {

int removeStalePrintFiles(const QString& folder, int quietSeconds) {
    const QDir dir(folder);
    // An empty or missing folder removes nothing and returns 0.
    if (folder.isEmpty() || !dir.exists()) return 0;
    // Exactly the names the print screens write (and the save file's temporary
    // beside one), so a customer's own "selected_pages_notes.pdf" or
    // "tiles_notes.pdf" is never touched.
    static const QRegularExpression ours(
        QStringLiteral(R"(^(%1|%2|%3)\d+\.pdf(\.[A-Za-z0-9]{6})?$)")
            .arg(QLatin1String(kSelectedPagesPrefix), QLatin1String(kTilesPrefix), QLatin1String(kScaleCheckPrefix)));
    // With the default 3600, only files last modified at least an hour before now qualify.
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-quietSeconds);
    int removed = 0;
    const auto entries = dir.entryInfoList({QLatin1String(kSelectedPagesPrefix) + QStringLiteral("*"),
                                            QLatin1String(kTilesPrefix) + QStringLiteral("*"),
                                            QLatin1String(kScaleCheckPrefix) + QStringLiteral("*")},
                                           QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& info : entries) {
        if (!ours.match(info.fileName()).hasMatch()) continue;
        if (info.lastModified().toUTC() > cutoff) continue;
        // A failed removal is neither counted nor retried.
        if (QFile::remove(info.absoluteFilePath())) ++removed;
    }
    return removed;
}

} // namespace vl
