/*
 * A paper table built once on first use and kept for the program's life, plus a lookup by exact,
 * case-sensitive name that returns a copy of the entry or none.
 */
#include "core/printing/paper_sizes.h"

namespace vl {

const QList<PaperSize>& paperSizes() {
    static const QList<PaperSize> table{
        {QStringLiteral("A4"), 8.27, 11.69},    {QStringLiteral("Letter"), 8.5, 11.0},
        {QStringLiteral("Legal"), 8.5, 14.0},   {QStringLiteral("Tabloid"), 11.0, 17.0},
        {QStringLiteral("SuperB"), 13.0, 19.0},
    };
    return table;
}

std::optional<PaperSize> findPaperSize(const QString& name) {
    for (const PaperSize& p : paperSizes())
        if (p.name == name) return p;
    return std::nullopt;
}

} // namespace vl
