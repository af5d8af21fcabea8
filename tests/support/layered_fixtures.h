#pragma once
// Layered PDFs (optional content) for the layer tests and the fuzz seeds, built
// with qpdf. Every group draws a filled square in its own cell of a grid (cell i
// at the i-th position, 4 per row), so which layers a render shows can be read
// from the pixels; content outside any layer (a frame and a title) is drawn too.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

namespace vl::test {

struct LayeredFixture {
    QString name;
    QString path;
    // The list read with the default choice, as layerListText writes it;
    // empty when the layers are unreadable.
    QString expectedList;
    bool readable = true;
    // Cells whose showing renderers disagree on (a malformed visibility
    // expression): left out of comparisons with poppler.
    QList<int> disputedCells = {};
};

// One page per carrier of hidden content (page content, forms three deep,
// a tiling pattern's cell, a Type 3 glyph, hidden Type 3 text, a soft mask,
// annotations, an image XObject with /OC, an inline image, marked content
// nested in odd orders, an invisible text layer) and per membership policy and
// visibility expression. In each, the hidden content is the only thing drawn
// in `colour`, hidden under the default choice.
struct CarrierFixture {
    QString name;
    QString path;
    QColor colour;
    // The layers (by name) of a choice under which the hidden content shows
    // (none: every group off).
    QStringList shownLayers;
    // False for the invisible text layer: no choice makes it ink.
    bool everShown = true;
};

QList<CarrierFixture> writeCarrierFixtures(const QString& dir);

// Large pages whose ink is not where a plain rendering puts it: a print-only
// (NoView) stamp alone in a corner, a page with /Rotate 100, content of a
// hidden layer alone on part of the page.
struct InkFixture {
    QString name;
    QString path;
};

QList<InkFixture> writeInkFixtures(const QString& dir);

// Writes every fixture into `dir` and returns them in a fixed order.
QList<LayeredFixture> writeLayeredFixtures(const QString& dir);

// Centre of grid cell `cell` on a Letter page, in points from the top-left corner.
QPointF layerCellCentre(int cell);

} // namespace vl::test
