/*
 * Builds small PDF test files with qpdf and reads rendered pages back as images for checks.
 * writeFixturePdf wraps each page's coloured grid in a form XObject drawn from a one-line content
 * stream, with an optional shared resource dictionary, an optional large random image, and
 * inherited rotation hoisted into an intermediate /Pages node. The other writers each produce one
 * special-purpose file: marks, a bare page, a flate-inflating stream or curve-heavy pages.
 * renderPage runs pdftoppm, and markCentres, mismatchRatio and isBlank inspect the images it
 * returns. Every writer builds its document from emptyPDF in memory and writes it to `path` in one
 * call, sharing nothing between calls.
 */
#include "support/pdf_fixtures.h"

#include "core/pdf/page_geometry.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cmath>
#include <string>

namespace vl::test {
namespace {

// Returns the box as a four-number array in llx, lly, urx, ury order, the shape used for
// /MediaBox, /CropBox and /BBox alike.
QPDFObjectHandle rect(const FixtureBox& b) {
    QPDFObjectHandle a = QPDFObjectHandle::newArray();
    for (double v : {b.llx, b.lly, b.urx, b.ury})
        a.appendItem(QPDFObjectHandle::newReal(vl::pdfNumber(v)));
    return a;
}

// Grid of 36-unit cells over the box, each its own colour.
std::string gridContent(const FixtureBox& b, int seed) {
    std::string s;
    const double cell = 36;
    int i = 0;
    // Starts snap down to multiples of 36, so cells line up with the user-space origin and not the
    // box corner: llx 50 starts the first column at 36, half outside the box. i and j count
    // columns and rows from that start, so they never go negative.
    for (double x = std::floor(b.llx / cell) * cell; x < b.urx; x += cell, ++i) {
        int j = 0;
        for (double y = std::floor(b.lly / cell) * cell; y < b.ury; y += cell, ++j) {
            // Each channel mixes column, row and seed with its own multipliers, taken mod 256 and
            // scaled to 0..1; for i=1, j=0, seed=0 this gives r=67, g=7 and blue (4*5*29)%256 =
            // 68.
            const int r = (i * 67 + j * 13 + seed * 41) % 256;
            const int g = (j * 89 + i * 7 + seed * 23) % 256;
            const int bl = ((i + 3) * (j + 5) * 29 + seed * 97) % 256;
            s += vl::pdfNumber(r / 255.0) + ' ' + vl::pdfNumber(g / 255.0) + ' ' + vl::pdfNumber(bl / 255.0) +
                 " rg " + vl::pdfNumber(x) + ' ' + vl::pdfNumber(y) + ' ' + vl::pdfNumber(cell) + ' ' +
                 vl::pdfNumber(cell) + " re f\n";
        }
    }
    // A black frame one unit inside the box edges, so a lost edge shows.
    s += "0 g 2 w " + vl::pdfNumber(b.llx + 1) + ' ' + vl::pdfNumber(b.lly + 1) + ' ' +
         vl::pdfNumber(b.urx - b.llx - 2) + ' ' + vl::pdfNumber(b.ury - b.lly - 2) + " re S\n";
    return s;
}

} // namespace

// Forms are built first, then the shared resources that list them, then the pages, and the
// rotation hoist last, because the hoist needs every page already in the page tree.
void writeFixturePdf(const QString& path, const QList<FixturePage>& pages, const FixtureOptions& options) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle pagesNode = pdf.getRoot().getKey("/Pages");

    QPDFObjectHandle bigImage;
    // A 300x300 8-bit RGB image of random bytes (270000 raw bytes): the fixed seed 7 keeps it
    // identical on every run, while the randomness keeps it from compressing.
    if (options.bigImagePage >= 0) {
        const int side = 300;
        std::string data(size_t(side * side * 3), '\0');
        QRandomGenerator rng(7);
        for (char& c : data)
            c = char(rng.bounded(256));
        bigImage = QPDFObjectHandle::newStream(&pdf, data);
        QPDFObjectHandle d = bigImage.getDict();
        d.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        d.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        d.replaceKey("/Width", QPDFObjectHandle::newInteger(side));
        d.replaceKey("/Height", QPDFObjectHandle::newInteger(side));
        d.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
        d.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    }

    // Each page's drawing is a form XObject named /P<index>.
    QList<QPDFObjectHandle> forms;
    // forms[k] belongs to pages[k] and is later named /P<k>, so the two lists must stay
    // index-aligned.
    for (int k = 0; k < pages.size(); ++k) {
        const FixturePage& p = pages[k];
        QPDFObjectHandle form = QPDFObjectHandle::newStream(&pdf, gridContent(p.media, p.seed));
        QPDFObjectHandle d = form.getDict();
        d.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        d.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
        d.replaceKey("/BBox", rect(p.media));
        forms.append(form);
    }
    QPDFObjectHandle shared;
    // One indirect dictionary naming every form, plus the image when present; every page points at
    // it, so any single page references all pages' drawings.
    if (options.sharedResources) {
        QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
        for (int k = 0; k < forms.size(); ++k)
            xobjects.replaceKey("/P" + std::to_string(k), forms[k]);
        // A default-constructed handle is uninitialised, which is the state here when no big image
        // was requested.
        if (bigImage.isInitialized() && !bigImage.isNull()) xobjects.replaceKey("/Big", bigImage);
        QPDFObjectHandle res = QPDFObjectHandle::newDictionary();
        res.replaceKey("/XObject", pdf.makeIndirectObject(xobjects));
        shared = pdf.makeIndirectObject(res);
    }

    QPDFPageDocumentHelper helper(pdf);
    for (int k = 0; k < pages.size(); ++k) {
        const FixturePage& p = pages[k];
        // The page's own stream only invokes its form; q/Q keeps the form's colour and line width
        // from leaking into the image drawn after it.
        std::string content = "q /P" + std::to_string(k) + " Do Q\n";
        // The image is scaled to 100x100 points and placed 36 points in from the media box's
        // lower-left corner.
        if (k == options.bigImagePage)
            content += "q 100 0 0 100 " + vl::pdfNumber(p.media.llx + 36) + ' ' +
                       vl::pdfNumber(p.media.lly + 36) + " cm /Big Do Q\n";
        QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox", rect(p.media));
        if (p.crop) page.replaceKey("/CropBox", rect(*p.crop));
        // Only direct rotation is written on the page; inherited rotation is attached to a parent
        // node after all pages exist.
        if (p.rotate != 0 && !p.rotateInherited)
            page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(p.rotate));
        if (p.userUnit != 1.0)
            page.replaceKey("/UserUnit", QPDFObjectHandle::newReal(vl::pdfNumber(p.userUnit)));
        // Without sharing, each page gets its own dictionary listing only its form, plus /Big on
        // the big-image page.
        if (shared.isInitialized() && !shared.isNull()) {
            page.replaceKey("/Resources", shared);
        } else {
            QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
            xobjects.replaceKey("/P" + std::to_string(k), forms[k]);
            if (k == options.bigImagePage) xobjects.replaceKey("/Big", bigImage);
            QPDFObjectHandle res = QPDFObjectHandle::newDictionary();
            res.replaceKey("/XObject", xobjects);
            page.replaceKey("/Resources", res);
        }
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
        // Pages are appended in list order, so page k of the file is pages[k].
        helper.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    }
    // Inherited rotation: move the page's /Rotate to an intermediate /Pages node.
    std::vector<QPDFPageObjectHelper> all = helper.getAllPages();
    // Each inherited rotation gets a new /Pages node with /Count 1 whose only kid is that page;
    // slot k of the root /Kids is swapped for the node. This relies on the root /Kids holding page
    // k at index k. The root /Count stays correct because the node still stands for one page.
    for (int k = 0; k < pages.size(); ++k) {
        if (!(pages[k].rotate != 0 && pages[k].rotateInherited)) continue;
        QPDFObjectHandle node = QPDFObjectHandle::newDictionary();
        node.replaceKey("/Type", QPDFObjectHandle::newName("/Pages"));
        node.replaceKey("/Rotate", QPDFObjectHandle::newInteger(pages[k].rotate));
        node.replaceKey("/Count", QPDFObjectHandle::newInteger(1));
        node.replaceKey("/Parent", pagesNode);
        QPDFObjectHandle nodeRef = pdf.makeIndirectObject(node);
        QPDFObjectHandle pageObj = all[size_t(k)].getObjectHandle();
        QPDFObjectHandle kidsOfNode = QPDFObjectHandle::newArray();
        kidsOfNode.appendItem(pageObj);
        nodeRef.replaceKey("/Kids", kidsOfNode);
        pageObj.replaceKey("/Parent", nodeRef);
        QPDFObjectHandle kids = pagesNode.getKey("/Kids");
        kids.setArrayItem(k, nodeRef);
    }
    QPDFWriter writer(pdf, nullptr);
    // The path goes through the local 8-bit encoding; the QByteArray must outlive write() because
    // only its pointer is passed.
    const QByteArray file = path.toLocal8Bit();
    writer.setOutputFilename(file.constData());
    writer.write();
}

// Display rects (y down from the top) become PDF rects (y up): with heightPt 792, a mark at y=10
// with height 20 gets PDF y = 792-10-20 = 762.
void writeMarksPdf(const QString& path, double widthPt, double heightPt, const QList<QRectF>& marks) {
    QPDF pdf;
    pdf.emptyPDF();
    std::string content = "0 g\n";
    for (const QRectF& r : marks)
        content += vl::pdfNumber(r.x()) + ' ' + vl::pdfNumber(heightPt - r.y() - r.height()) + ' ' +
                   vl::pdfNumber(r.width()) + ' ' + vl::pdfNumber(r.height()) + " re f\n";
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", rect({0, 0, widthPt, heightPt}));
    page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    QPDFWriter writer(pdf, nullptr);
    const QByteArray file = path.toLocal8Bit();
    writer.setOutputFilename(file.constData());
    writer.write();
}

void writeBarePagePdf(const QString& path, double widthUnits, double heightUnits, double userUnit) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", rect({0, 0, widthUnits, heightUnits}));
    // /UserUnit is written with three decimals and only when it differs from 1; the 20-unit square
    // at (10,10) is the same whatever the page size.
    if (userUnit != 1.0) page.replaceKey("/UserUnit", QPDFObjectHandle::newReal(userUnit, 3));
    page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, std::string("0 g 10 10 20 20 re f\n")));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    QPDFWriter writer(pdf, nullptr);
    const QByteArray file = path.toLocal8Bit();
    writer.setOutputFilename(file.constData());
    writer.write();
}

void writeInflatingPdf(const QString& path, qint64 decodedBytes) {
    // Compressed as it is produced, so the fixture itself never holds the
    // inflated content.
    Pl_Buffer compressed("compressed");
    // Spaces go in 1 MiB chunks with the last chunk cut to the remainder: 2.5 MiB is written as 1,
    // 1 and 0.5 MiB. A zero or negative size writes no spaces, only the square.
    Pl_Flate flate("deflate", &compressed, Pl_Flate::a_deflate);
    const std::string spaces(1 << 20, ' ');
    for (qint64 left = decodedBytes; left > 0; left -= qint64(spaces.size()))
        flate.write(reinterpret_cast<const unsigned char*>(spaces.data()),
                    size_t(std::min<qint64>(left, qint64(spaces.size()))));
    const std::string drawing = "\n0 g 100 100 72 72 re f\n";
    flate.write(reinterpret_cast<const unsigned char*>(drawing.data()), drawing.size());
    flate.finish();
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle content = QPDFObjectHandle::newStream(&pdf);
    // The buffer is handed over already deflated and labelled /FlateDecode with null decode
    // parameters, so qpdf treats it as encoded data.
    content.replaceStreamData(compressed.getBufferSharedPointer(), QPDFObjectHandle::newName("/FlateDecode"),
                              QPDFObjectHandle::newNull());
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", rect({0, 0, 612, 792}));
    page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
    page.replaceKey("/Contents", content);
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    QPDFWriter writer(pdf, nullptr);
    const QByteArray file = path.toLocal8Bit();
    writer.setOutputFilename(file.constData());
    // The stream goes out as it is, never inflated to be written again.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
}

void writeBusyPagesPdf(const QString& path, int pages, int curves) {
    QPDF pdf;
    pdf.emptyPDF();
    QRandomGenerator random(17);
    // n(lo, hi) yields an integer in [lo, hi) followed by a space; truncation toward zero and the
    // ±60 spread let control points fall off the page. The seed is fixed, but one generator runs
    // across all pages, so the pages differ from each other.
    auto n = [&](double lo, double hi) { return std::to_string(int(lo + random.bounded(hi - lo))) + ' '; };
    for (int p = 0; p < pages; ++p) {
        std::string content = "0.2 0.3 0.6 RG 0.8 w\n";
        for (int i = 0; i < curves; ++i) {
            const double x = random.bounded(612.0), y = random.bounded(792.0);
            // Each curve is a moveto at its start followed by one cubic Bezier whose three points
            // lie within 60 units of it, then a stroke.
            content += n(x, x + 1) + n(y, y + 1) + "m " + n(x - 60, x + 60) + n(y - 60, y + 60) + n(x - 60, x + 60) +
                       n(y - 60, y + 60) + n(x - 60, x + 60) + n(y - 60, y + 60) + "c S\n";
        }
        QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox", rect({0, 0, 612, 792}));
        page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
        QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    }
    QPDFWriter writer(pdf, nullptr);
    const QByteArray file = path.toLocal8Bit();
    writer.setOutputFilename(file.constData());
    writer.setCompressStreams(true);
    writer.write();
}

// Finds 4-connected dark regions (grey below 128) by flood fill with an explicit stack, and
// returns the mean of each region's pixel centres. Regions come out in the order their first pixel
// is met in a row-by-row scan: a 2x2 blob at x 10..11, y 20..21 yields (11, 21).
QList<QPointF> markCentres(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    // A pixel is marked when it is pushed, not when it is popped, so each one enters the stack at
    // most once and n counts each once.
    std::vector<char> seen(size_t(w) * size_t(h), 0);
    auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
    QList<QPointF> centres;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (seen[size_t(y) * w + x] || !dark(x, y)) continue;
            double sx = 0, sy = 0;
            qint64 n = 0;
            QList<QPoint> stack{QPoint(x, y)};
            seen[size_t(y) * w + x] = 1;
            while (!stack.isEmpty()) {
                const QPoint p = stack.takeLast();
                sx += p.x() + 0.5;
                sy += p.y() + 0.5;
                ++n;
                for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint q = p + d;
                    if (q.x() < 0 || q.y() < 0 || q.x() >= w || q.y() >= h) continue;
                    char& s = seen[size_t(q.y()) * w + q.x()];
                    if (!s && dark(q.x(), q.y())) {
                        s = 1;
                        stack.append(q);
                    }
                }
            }
            centres.append(QPointF(sx / n, sy / n));
        }
    return centres;
}

QImage renderPage(const QString& pdf, int page, double dpi, QString* error) {
    QTemporaryDir dir;
    QProcess p;
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-cropbox"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
             QString::number(page), QStringLiteral("-l"), QString::number(page), QStringLiteral("-png"),
             QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("out"))});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("pdftoppm failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
        return {};
    }
    QImage img(dir.filePath(QStringLiteral("out.png")));
    // A null image passes through convertToFormat and is still null.
    if (img.isNull() && error) *error = QStringLiteral("pdftoppm wrote no image");
    return img.convertToFormat(QImage::Format_RGB32);
}

// Reads scanlines as QRgb, so both images must use a 32-bit format such as the RGB32 that
// renderPage returns. Only the top-left common area is compared: 250 differing pixels in 100x100
// give 0.025.
double mismatchRatio(const QImage& a, const QImage& b, int tolerance) {
    if (a.isNull() || b.isNull()) return 1.0;
    if (std::abs(a.width() - b.width()) > 1 || std::abs(a.height() - b.height()) > 1) return 1.0;
    const int w = std::min(a.width(), b.width()), h = std::min(a.height(), b.height());
    if (w == 0 || h == 0) return 1.0;
    qint64 bad = 0;
    for (int y = 0; y < h; ++y) {
        const QRgb* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if (std::abs(qRed(la[x]) - qRed(lb[x])) > tolerance ||
                std::abs(qGreen(la[x]) - qGreen(lb[x])) > tolerance ||
                std::abs(qBlue(la[x]) - qBlue(lb[x])) > tolerance)
                ++bad;
        }
    }
    return double(bad) / double(qint64(w) * h);
}

bool isBlank(const QImage& image, int tolerance) {
    // A null image is not blank. A pixel counts as white when every channel is at least 255 -
    // tolerance, which is 247 with the default.
    if (image.isNull()) return false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (qRed(c) < 255 - tolerance || qGreen(c) < 255 - tolerance || qBlue(c) < 255 - tolerance)
                return false;
        }
    return true;
}

} // namespace vl::test
