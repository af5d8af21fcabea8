/*
 * Converts between the page's inches, measured from the printing area's top-left, and the portrait
 * sheet's inches, for both orientations and with or without keepInside. areaCornerOnSheet is the
 * single anchor: pageToSheet and the inverse sheetToPage both start from it, and areaRectOnSheet,
 * the bands and the warning are built on those two mappings. Unprintable bands are laid out on the
 * sheet first and then mapped back onto the page. readPaperMargins looks the paper up in inches,
 * asks the service in millimetres and returns inches converted from the service's points.
 */
#include "core/printing/printable_area.h"

#include "core/printing/paper_sizes.h"
#include "core/printing/print_service.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace vl {

QPointF areaCornerOnSheet(const AreaOnSheet& a) {
    // In portrait, keepInside moves the corner right by the left margin and down by the top
    // margin; the area keeps its size either way.
    if (!a.landscape) return a.keepInside ? QPointF(a.margins.left, a.margins.top) : QPointF(0, 0);
    // In landscape the page's corner sits at the sheet's top-right, so keepInside pulls it left by
    // the right margin and down by the top margin.
    return a.keepInside ? QPointF(a.sheetWidth - a.margins.right, a.margins.top) : QPointF(a.sheetWidth, 0);
}

QPointF pageToSheet(const AreaOnSheet& a, QPointF page) {
    // Example, landscape on an 8.5 in sheet without keepInside: the corner is (8.5, 0) and the
    // page point (1, 2) lands at (6.5, 1).
    const QPointF corner = areaCornerOnSheet(a);
    // Turned a quarter turn clockwise: the page's x runs down the sheet and
    // its y runs leftwards from the corner.
    if (a.landscape) return QPointF(corner.x() - page.y(), corner.y() + page.x());
    return corner + page;
}

QRectF areaRectOnSheet(const AreaOnSheet& a) {
    const QPointF p1 = pageToSheet(a, QPointF(0, 0));
    const QPointF p2 = pageToSheet(a, QPointF(a.areaWidth, a.areaHeight));
    // Normalizing is needed because in landscape the far corner lies left of the first one: an 8 x
    // 10 area gives (8.5, 0) and (-1.5, 8).
    return QRectF(p1, p2).normalized();
}

namespace {

// The sheet's four unprintable bands, in sheet inches.
QList<QRectF> sheetBands(const AreaOnSheet& a) {
    const PaperMargins& m = a.margins;
    const double w = a.sheetWidth, h = a.sheetHeight;
    QList<QRectF> bands;
    // A margin of zero or less adds no band; the bands overlap at the sheet's corners.
    if (m.left > 0) bands << QRectF(0, 0, m.left, h);
    if (m.top > 0) bands << QRectF(0, 0, w, m.top);
    if (m.right > 0) bands << QRectF(w - m.right, 0, m.right, h);
    if (m.bottom > 0) bands << QRectF(0, h - m.bottom, w, m.bottom);
    return bands;
}

QPointF sheetToPage(const AreaOnSheet& a, QPointF s) {
    const QPointF corner = areaCornerOnSheet(a);
    // Undoes the landscape mapping: the sheet's y becomes the page's x, and the distance left of
    // the corner becomes the page's y.
    if (a.landscape) return QPointF(s.y() - corner.y(), corner.x() - s.x());
    return s - corner;
}

// Drops bands that only touch the area's edge, where the intersection has no real width or height.
constexpr double kEpsilon = 1e-9;

} // namespace

QList<QRectF> unprintableBandsOnPage(const AreaOnSheet& a) {
    const QRectF area(0, 0, a.areaWidth, a.areaHeight);
    QList<QRectF> out;
    for (const QRectF& band : sheetBands(a)) {
        // The band's corners swap order under the landscape mapping, so the rectangle is rebuilt
        // and normalized before clipping.
        const QRectF onPage = QRectF(sheetToPage(a, band.topLeft()), sheetToPage(a, band.bottomRight())).normalized();
        const QRectF cut = onPage.intersected(area);
        if (cut.width() > kEpsilon && cut.height() > kEpsilon) out << cut;
    }
    return out;
}

std::optional<QString> marginWarning(const AreaOnSheet& a, LengthUnit unit) {
    const QRectF r = areaRectOnSheet(a);
    const PaperMargins& m = a.margins;
    struct Edge {
        QString name;
        double lost;
    };
    // How far the area reaches into each edge's band.
    const QList<Edge> all{{QStringLiteral("left"), m.left - r.left()},
                          {QStringLiteral("top"), m.top - r.top()},
                          {QStringLiteral("right"), r.right() - (a.sheetWidth - m.right)},
                          {QStringLiteral("bottom"), r.bottom() - (a.sheetHeight - m.bottom)}};
    QList<Edge> edges;
    // Each positive amount is capped at the area's own width or height, so an area lying wholly in
    // a band never loses more than it has; values under 1e-6 count as rounding.
    for (const Edge& e : all)
        if (e.lost > 1e-6) edges << Edge{e.name, std::min(e.lost, e.name == QLatin1String("left") ||
                                                                      e.name == QLatin1String("right")
                                                                  ? r.width()
                                                                  : r.height())};
    if (edges.isEmpty()) return std::nullopt;
    // Joins names as "a", "a and b" or "a, b and c".
    const auto joined = [](const QStringList& parts) {
        if (parts.size() == 1) return parts.first();
        return QStringList(parts.mid(0, parts.size() - 1)).join(QStringLiteral(", ")) +
               QCoreApplication::translate("vl::PrintableArea", " and ") + parts.last();
    };
    const auto edgeName = [](const QString& edge) {
        if (edge == QLatin1String("left")) return QCoreApplication::translate("vl::PrintableArea", "left");
        if (edge == QLatin1String("top")) return QCoreApplication::translate("vl::PrintableArea", "top");
        if (edge == QLatin1String("right")) return QCoreApplication::translate("vl::PrintableArea", "right");
        return QCoreApplication::translate("vl::PrintableArea", "bottom");
    };
    // Edges that lose the same amount are named together, in edge order.
    QStringList amounts;
    QList<QStringList> names;
    // Grouping is done on the formatted text, so amounts that round alike are merged: a loss of
    // 0.17 in at both the left and the top reads "0.17 in at the left and top edges".
    for (const Edge& e : edges) {
        const QString amount = formatLength(e.lost, unit);
        const qsizetype i = amounts.indexOf(amount);
        if (i < 0) {
            amounts << amount;
            names << QStringList{edgeName(e.name)};
        } else {
            names[i] << edgeName(e.name);
        }
    }
    QStringList parts;
    for (qsizetype i = 0; i < amounts.size(); ++i)
        parts << (names[i].size() == 1 ? QCoreApplication::translate("vl::PrintableArea", "%1 at the %2 edge")
                                       : QCoreApplication::translate("vl::PrintableArea", "%1 at the %2 edges"))
                     .arg(amounts[i], joined(names[i]));
    return QCoreApplication::translate("vl::PrintableArea", "The printer cannot print %1.").arg(joined(parts));
}

QCoro::Task<std::optional<PaperMargins>> readPaperMargins(QString printer, QString paperName,
                                                          PrintService* service) {
    // A null service falls back to the global one; when that is also null, or the paper name is
    // not in the table, none is returned without any query.
    if (!service) service = PrintService::instance();
    const std::optional<PaperSize> paper = findPaperSize(paperName);
    if (!service || !paper) co_return std::nullopt;
    // The table's inches become millimetres (a Letter sheet is 215.9 x 279.4), in the portrait
    // size the table lists.
    auto reading = service->readPrintableMargins(printer, paper->width * 25.4, paper->height * 25.4);
    const std::optional<PrintableMargins> m = co_await reading;
    if (!m) co_return std::nullopt;
    co_return paperMarginsOf(*m);
}

PaperMargins paperMarginsOf(const PrintableMargins& m) {
    // At 72 points to the inch, the default 18 pt margin becomes 0.25 in.
    return PaperMargins{m.left / 72.0, m.top / 72.0, m.right / 72.0, m.bottom / 72.0};
}

QPointF reservedAlongArea(const AreaOnSheet& a) {
    const PaperMargins& m = a.margins;
    // Portrait: the area's width runs across the sheet; landscape: down it.
    if (a.landscape) return QPointF(m.top + m.bottom, m.left + m.right);
    return QPointF(m.left + m.right, m.top + m.bottom);
}

} // namespace vl
