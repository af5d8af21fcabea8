#pragma once
// Layered PDFs (optional content) for the layer tests and the fuzz seeds, built
// with qpdf. Every group draws a filled square in its own cell of a grid (cell i
// at the i-th position, 4 per row), so which layers a render shows can be read
// from the pixels; content outside any layer (a frame and a title) is drawn too.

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

// Writes every fixture into `dir` and returns them in a fixed order.
QList<LayeredFixture> writeLayeredFixtures(const QString& dir);

// Centre of grid cell `cell` on a Letter page, in points from the top-left corner.
QPointF layerCellCentre(int cell);

} // namespace vl::test
