#include "core/utils/version_utils.h"

#include <QStringList>

namespace vl {

namespace {
// The value of one dotted part; anything but plain decimal digits counts 0.
qint64 partValue(const QStringList& parts, int index) {
    if (index >= parts.size()) return 0;
    const QString& part = parts.at(index);
    if (part.isEmpty()) return 0;
    for (QChar c : part)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return 0;
    bool ok = false;
    const qint64 value = part.toLongLong(&ok);
    // Absurdly long digit runs do not fit; treat them like any other unreadable part.
    return ok ? value : 0;
}
} // namespace

int compareVersions(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) return 0;
    const QStringList pa = a.split(QLatin1Char('.'));
    const QStringList pb = b.split(QLatin1Char('.'));
    for (int i = 0; i < 3; ++i) {
        const qint64 x = partValue(pa, i);
        const qint64 y = partValue(pb, i);
        if (x > y) return 1;
        if (x < y) return -1;
    }
    return 0;
}

} // namespace vl
