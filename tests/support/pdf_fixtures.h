#pragma once
// Small vector PDFs for composition tests, built with qpdf. Each page is covered
// with a grid of coloured 36-unit cells (colours depend on the cell and the page's
// seed), so any shift, scale, flip or rotation shows up when rendered.

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

namespace vl::test {

struct FixtureBox {
    double llx = 0, lly = 0, urx = 612, ury = 792;
};

struct FixturePage {
    FixtureBox media;
    std::optional<FixtureBox> crop;
    int rotate = 0;
    bool rotateInherited = false; // /Rotate on the parent /Pages node instead of the page
    double userUnit = 1.0;
    int seed = 0;
};

struct FixtureOptions {
    // One indirect /Resources dictionary shared by every page, listing every
    // page's drawing (and the big image): copying one page naively drags all along.
    bool sharedResources = false;
    // 0-based page that also draws a large incompressible image; -1 for none.
    int bigImagePage = -1;
};

void writeFixturePdf(const QString& path, const QList<FixturePage>& pages,
                     const FixtureOptions& options = {});

// One page of widthPt x heightPt points with black squares: each rect is in
// display space (points from the top-left corner, y down).
void writeMarksPdf(const QString& path, double widthPt, double heightPt, const QList<QRectF>& marks);

// One page of widthUnits x heightUnits user units at /UserUnit `userUnit`
// with a small black square: absurd sizes for the bounds tests.
void writeBarePagePdf(const QString& path, double widthUnits, double heightUnits, double userUnit = 1.0);

// One Letter page whose content stream is about `decodedBytes` of spaces and a
// black square, flate-compressed (a few hundred bytes per megabyte): a file
// that is small on disk and huge once unpacked.
void writeInflatingPdf(const QString& path, qint64 decodedBytes);

// `pages` Letter pages, each with `curves` stroked random curves (the same on
// every run): pages that take a renderer a while to draw, for tests of work
// that must stop or come in steps.
void writeBusyPagesPdf(const QString& path, int pages, int curves);

// Centres of the dark blobs of an image, in pixels, top to bottom, left to right.
QList<QPointF> markCentres(const QImage& image);

// Renders page `page` (1-based) of `pdf` with pdftoppm -cropbox at `dpi`.
// Returns a null image (and sets *error) on failure.
QImage renderPage(const QString& pdf, int page, double dpi, QString* error = nullptr);

// Share of pixels whose colour differs by more than `tolerance` in a channel,
// over the common area; sizes that differ by more than one pixel count as 1.0.
double mismatchRatio(const QImage& a, const QImage& b, int tolerance = 48);

// True when every pixel of `image` is (near) white.
bool isBlank(const QImage& image, int tolerance = 8);

} // namespace vl::test
