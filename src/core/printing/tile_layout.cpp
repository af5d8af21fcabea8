#include "core/printing/tile_layout.h"

#include "core/common/app_exception.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfDocument>

#include <algorithm>
#include <cmath>

namespace vl {
namespace {

constexpr double kTolerance = 1e-6; // points: rounding noise only, never a visible sliver
constexpr double kRegionSlack = 0.5; // points a typed region may pass the page by (then clamped)

bool isFiniteNumber(double v) {
    return std::isfinite(v);
}

// How many windows of `window` stepping by window - overlap cover `length`.
// Counted in floating point: a hostile page size must not overflow an int
// before the count can be refused.
double tilesAlong(double length, double window, double overlap) {
    if (length <= window + kTolerance) return 1;
    return 1 + std::ceil((length - window - kTolerance) / (window - overlap));
}

struct Grid {
    double rows = 0, columns = 0;
    double regionW = 0, regionH = 0; // a full region on the page
    double count() const { return rows * columns; }
};

Grid gridFor(const PlanRect& area, double regionW, double regionH, double overlap) {
    return {tilesAlong(area.height, regionH, overlap), tilesAlong(area.width, regionW, overlap), regionW,
            regionH};
}

} // namespace

int TileLayout::enabledCount() const {
    return int(std::count_if(sheets.begin(), sheets.end(), [](const TileSheet& s) { return s.enabled; }));
}

QString tileRowLetters(int row) {
    QString letters;
    for (int n = row; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

TileLayout layoutTiles(double pageWidth, double pageHeight, const TileOptions& o) {
    if (!(pageWidth > 0) || !(pageHeight > 0) || !isFiniteNumber(pageWidth) || !isFiniteNumber(pageHeight))
        throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "The page has no size")});
    if (!(o.paperWidth > 0) || !(o.paperHeight > 0) || !isFiniteNumber(o.paperWidth) || !isFiniteNumber(o.paperHeight))
        throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "The paper size must be a positive number")});
    if (!(o.overlap >= 0 && o.overlap <= kMaxTileOverlap))
        throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "The overlap must be between 0 and 2 inches")});
    const PrintableMargins& m = o.margins;
    for (double v : {m.left, m.top, m.right, m.bottom})
        if (!(v >= 0) || !isFiniteNumber(v)) throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "The margins must not be negative")});

    TileLayout layout;
    layout.paperWidth = o.paperWidth;
    layout.paperHeight = o.paperHeight;
    layout.overlap = o.overlap;
    layout.margins = m;
    layout.window = {m.left + kTileMarkBand, m.top + kTileMarkBand,
                     o.paperWidth - m.left - m.right - 2 * kTileMarkBand,
                     o.paperHeight - m.top - m.bottom - 2 * kTileMarkBand};
    if (layout.window.width <= o.overlap + 1 || layout.window.height <= o.overlap + 1)
        throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "The margins and the overlap leave no room on the paper")});

    PlanRect area{0, 0, pageWidth, pageHeight};
    if (o.region) {
        const PlanRect& r = *o.region;
        const bool inside = isFiniteNumber(r.x) && isFiniteNumber(r.y) && isFiniteNumber(r.width) && isFiniteNumber(r.height) &&
                            r.width > 0 && r.height > 0 && r.x >= -kRegionSlack && r.y >= -kRegionSlack &&
                            r.right() <= pageWidth + kRegionSlack && r.bottom() <= pageHeight + kRegionSlack;
        if (!inside) throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "The region must lie within the page")});
        area = {std::max(0.0, r.x), std::max(0.0, r.y), 0, 0};
        area.width = std::min(pageWidth, r.right()) - area.x;
        area.height = std::min(pageHeight, r.bottom()) - area.y;
    }
    layout.area = area;

    const double ww = layout.window.width, wh = layout.window.height;
    const Grid portrait = gridFor(area, ww, wh, o.overlap);
    const Grid landscape = gridFor(area, wh, ww, o.overlap); // turned a quarter onto the sheet
    bool turned = false;
    if (o.orientation == TileOrientation::Landscape) turned = true;
    if (o.orientation == TileOrientation::Auto)
        turned = landscape.rows * landscape.columns < portrait.rows * portrait.columns;
    const Grid g = turned ? landscape : portrait;
    // Refused before a single sheet is made: a page of hundreds of metres
    // (a huge /UserUnit, a bogus box) would otherwise allocate without end.
    if (!(g.count() <= kMaxTileSheets))
        throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "This would need more than %1 sheets of this paper. "
                                                                    "Choose a smaller region to print."),
                                     {QString::number(kMaxTileSheets)}});
    layout.landscape = turned;
    layout.rows = int(g.rows);
    layout.columns = int(g.columns);
    layout.sheets.reserve(size_t(g.count()));

    for (int r = 0; r < layout.rows; ++r) {
        for (int c = 0; c < layout.columns; ++c) {
            TileSheet s;
            s.row = r + 1;
            s.column = c + 1;
            s.label = tileRowLetters(s.row) + QString::number(s.column);
            const double x = area.x + c * (g.regionW - o.overlap);
            const double y = area.y + r * (g.regionH - o.overlap);
            s.region = {x, y, std::min(g.regionW, area.right() - x), std::min(g.regionH, area.bottom() - y)};
            // Top-left of the region at the window's top-left; turned, at its
            // top-right corner, the region's top edge running down the right side.
            s.offsetX = turned ? layout.window.right() : layout.window.x;
            s.offsetY = layout.window.y;
            layout.sheets.push_back(s);
        }
    }
    return layout;
}

namespace {

// Page display space -> sheet display space for a sheet of the layout.
Affine pageToSheet(const TileLayout& layout, const TileSheet& s) {
    const Affine local = Affine::translate(-s.region.x, -s.region.y);
    return local.then(layout.landscape ? Affine{0, 1, -1, 0, s.offsetX, s.offsetY}
                                       : Affine::translate(s.offsetX, s.offsetY));
}

PlanMark line(double x1, double y1, double x2, double y2, double width, double grey) {
    PlanMark m;
    m.x1 = x1;
    m.y1 = y1;
    m.x2 = x2;
    m.y2 = y2;
    m.lineWidth = width;
    m.grey = grey;
    return m;
}

PlanMark text(double x, double y, double size, const QString& s) {
    PlanMark m;
    m.kind = PlanMark::Kind::Text;
    m.x1 = x;
    m.y1 = y;
    m.fontSize = size;
    m.text = s.toStdString();
    return m;
}

void addMarks(PlanSheet& sheet, const TileLayout& layout, const TileSheet& s, int number, int count) {
    const PlanRect& w = layout.window;
    constexpr double cutWidth = 0.3, tickWidth = 0.6, gap = 1.5, tick = 9.0;
    // Cut lines just outside the window, the whole width and height of the paper's printable part.
    const double h = cutWidth / 2;
    const PrintableMargins& m = layout.margins;
    const double left = m.left, top = m.top, right = layout.paperWidth - m.right,
                 bottom = layout.paperHeight - m.bottom;
    sheet.marks.push_back(line(left, w.y - h, right, w.y - h, cutWidth, 0.45));
    sheet.marks.push_back(line(left, w.bottom() + h, right, w.bottom() + h, cutWidth, 0.45));
    sheet.marks.push_back(line(w.x - h, top, w.x - h, bottom, cutWidth, 0.45));
    sheet.marks.push_back(line(w.right() + h, top, w.right() + h, bottom, cutWidth, 0.45));

    // Alignment ticks: at both edges of every overlap with a neighbour, in page
    // coordinates, so the ticks of two neighbours fall on the same page line
    // and meet when the sheets are laid together.
    const Affine toSheet = pageToSheet(layout, s);
    auto tickAcross = [&](double pageX) { // a vertical page line x = pageX
        double sx, sy;
        toSheet.apply(pageX, s.region.y, sx, sy);
        if (!layout.landscape) { // page x runs along the sheet's x: ticks above and below the window
            sheet.marks.push_back(line(sx, w.y - gap - tick, sx, w.y - gap, tickWidth, 0));
            sheet.marks.push_back(line(sx, w.bottom() + gap, sx, w.bottom() + gap + tick, tickWidth, 0));
        } else { // turned: page x runs down the sheet: ticks left and right of the window
            sheet.marks.push_back(line(w.x - gap - tick, sy, w.x - gap, sy, tickWidth, 0));
            sheet.marks.push_back(line(w.right() + gap, sy, w.right() + gap + tick, sy, tickWidth, 0));
        }
    };
    auto tickAlong = [&](double pageY) { // a horizontal page line y = pageY
        double sx, sy;
        toSheet.apply(s.region.x, pageY, sx, sy);
        if (!layout.landscape) {
            sheet.marks.push_back(line(w.x - gap - tick, sy, w.x - gap, sy, tickWidth, 0));
            sheet.marks.push_back(line(w.right() + gap, sy, w.right() + gap + tick, sy, tickWidth, 0));
        } else {
            sheet.marks.push_back(line(sx, w.y - gap - tick, sx, w.y - gap, tickWidth, 0));
            sheet.marks.push_back(line(sx, w.bottom() + gap, sx, w.bottom() + gap + tick, tickWidth, 0));
        }
    };
    const double step = layout.overlap;
    if (s.column > 1) { // the left neighbour's right window edge and our left edge
        tickAcross(s.region.x);
        if (step > 0) tickAcross(s.region.x + step);
    }
    if (s.column < layout.columns) {
        tickAcross(s.region.right());
        if (step > 0) tickAcross(s.region.right() - step);
    }
    if (s.row > 1) {
        tickAlong(s.region.y);
        if (step > 0) tickAlong(s.region.y + step);
    }
    if (s.row < layout.rows) {
        tickAlong(s.region.bottom());
        if (step > 0) tickAlong(s.region.bottom() - step);
    }

    // Label and count in the middle of the band above the window, where no
    // tick falls (ticks sit within the overlap of the window's edges).
    const double baseline = w.y - gap - 3, middle = w.x + w.width / 2;
    sheet.marks.push_back(text(middle - 40, baseline, 8, s.label));
    sheet.marks.push_back(
        text(middle - 10, baseline, 7, QStringLiteral("sheet %1 of %2").arg(number).arg(count)));
}

} // namespace

PrintPlan tilesPlan(std::shared_ptr<PlanDocument> document, int pageIndex, const TileLayout& layout) {
    const int count = layout.enabledCount();
    if (count == 0) throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "No sheet is chosen")});
    PrintPlan plan;
    const int source = plan.addSource(std::move(document), pageIndex);
    int number = 0;
    for (const TileSheet& s : layout.sheets) {
        if (!s.enabled) continue;
        PlanSheet& sheet = plan.addSheet(layout.paperWidth, layout.paperHeight);
        sheet.printableX = layout.margins.left;
        sheet.printableY = layout.margins.top;
        sheet.placements.push_back({.source = source,
                                    .region = s.region,
                                    .x = s.offsetX,
                                    .y = s.offsetY,
                                    .turned = layout.landscape,
                                    .clip = true});
        addMarks(sheet, layout, s, ++number, count);
    }
    return plan;
}

std::vector<bool> sheetsWithInk(const QImage& page, double pageWidth, double pageHeight,
                                const TileLayout& layout) {
    std::vector<bool> ink(layout.sheets.size(), true); // unknown: print it
    if (page.isNull() || !(pageWidth > 0) || !(pageHeight > 0)) return ink;
    const QImage img = page.convertToFormat(QImage::Format_RGB32);
    const double sx = img.width() / pageWidth, sy = img.height() / pageHeight;
    // Which pixel rows and columns hold ink, once; each sheet then looks only
    // at the rows of its region.
    for (size_t i = 0; i < layout.sheets.size(); ++i) {
        const PlanRect& r = layout.sheets[i].region;
        // Every pixel the region touches: a line on a sheet's edge prints on it.
        const int x0 = std::clamp(int(std::floor(r.x * sx)), 0, img.width());
        const int x1 = std::clamp(int(std::ceil(r.right() * sx)), 0, img.width());
        const int y0 = std::clamp(int(std::floor(r.y * sy)), 0, img.height());
        const int y1 = std::clamp(int(std::ceil(r.bottom() * sy)), 0, img.height());
        bool found = false;
        for (int y = y0; y < y1 && !found; ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = x0; x < x1; ++x) {
                const QRgb p = row[x];
                // Anti-aliased thin lines at a small scale are faint: anything
                // visibly off white is ink.
                if (qRed(p) < 245 || qGreen(p) < 245 || qBlue(p) < 245) {
                    found = true;
                    break;
                }
            }
        }
        ink[i] = found;
    }
    return ink;
}

QImage renderPageImage(const QString& path, int pageIndex, int longSide) {
    QPdfDocument doc;
    if (doc.load(path) != QPdfDocument::Error::None || pageIndex < 0 || pageIndex >= doc.pageCount())
        return {};
    const QSizeF pt = doc.pagePointSize(pageIndex);
    if (!(pt.width() > 0) || !(pt.height() > 0)) return {};
    const double scale = longSide / std::max(pt.width(), pt.height());
    const QSize size(std::max(1, int(std::lround(pt.width() * scale))),
                     std::max(1, int(std::lround(pt.height() * scale))));
    QPdfDocumentRenderOptions options;
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    const QImage page = doc.render(pageIndex, size, options);
    doc.close();
    if (page.isNull()) return {};
    // The renderer leaves paper transparent; paper is white.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(0, 0, page);
    painter.end();
    return image;
}

QByteArray tileLayoutJson(const TileLayout& layout, bool enabledOnly) {
    QJsonArray sheets;
    int number = 0;
    for (const TileSheet& s : layout.sheets) {
        if (enabledOnly && !s.enabled) continue;
        sheets.append(QJsonObject{
            {"sheet", ++number},
            {"label", s.label},
            {"row", s.row},
            {"column", s.column},
            {"region_in", QJsonArray{s.region.x / 72.0, s.region.y / 72.0, s.region.width / 72.0,
                                     s.region.height / 72.0}},
            {"offset_pt", QJsonArray{s.offsetX, s.offsetY}},
            {"turned", layout.landscape},
        });
    }
    const PrintableMargins& m = layout.margins;
    // QJsonObject sorts its keys; the fields go out in the documented order.
    auto field = [](const char* name, const QJsonValue& v) {
        return QByteArray("\"") + name + "\":" +
               QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    };
    QByteArray out = "{";
    out += field("paper_pt", QJsonArray{layout.paperWidth, layout.paperHeight}) + ',';
    out += field("overlap_in", layout.overlap / 72.0) + ',';
    out += field("margins_pt", QJsonArray{m.left, m.top, m.right, m.bottom}) + ',';
    QByteArray list = "[";
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        const QJsonObject s = sheets[i].toObject();
        QByteArray one = "{";
        for (const char* key : {"sheet", "label", "row", "column", "region_in", "offset_pt", "turned"})
            one += field(key, s.value(QLatin1String(key))) + (qstrcmp(key, "turned") ? "," : "");
        list += one + '}' + (i + 1 < sheets.size() ? "," : "");
    }
    out += "\"sheets\":" + list + "]}\n";
    return out;
}

} // namespace vl
