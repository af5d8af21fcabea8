/*
 * Registers every .ttf file in the resource fonts folder with Qt's font database, once per
 * process.
 */
#include "ui/app/fonts.h"
#include "core/common/console.h"

#include <QDir>
#include <QFontDatabase>

namespace vl {

bool loadAppFonts() {
    static int loaded = -1;
    if (loaded >= 0) return loaded == 1;
    bool ok = true;
    const QDir dir(QStringLiteral(":/assets/fonts"));
    const auto files = dir.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name);
    for (const QString& f : files) {
        if (QFontDatabase::addApplicationFont(dir.filePath(f)) < 0) {
            consoleLine(QStringLiteral("Could not load font ") + f);
            ok = false;
        }
    }
    // An empty folder counts as a failure. Later calls return the cached result, even after a
    // failure, without retrying.
    ok = ok && !files.isEmpty();
    loaded = ok ? 1 : 0;
    return ok;
}

} // namespace vl
