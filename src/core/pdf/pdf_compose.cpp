#include "core/pdf/pdf_compose.h"

#include "core/common/app_exception.h"
#include "core/common/console.h"
#include "core/common/number_format.h"
#include "core/common/run_off_thread.h"
#include "core/pdf/page_geometry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <memory>

namespace vl {
namespace {

// A PDF read whole into memory; the bytes outlive the parser that points into them.
struct OpenedPdf {
    std::shared_ptr<QByteArray> bytes;
    std::unique_ptr<QPDF> pdf;
    std::vector<QPDFPageObjectHelper> pages;
};

OpenedPdf openPdf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppException(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    OpenedPdf opened;
    opened.bytes = std::make_shared<QByteArray>(file.readAll());
    opened.pdf = std::make_unique<QPDF>();
    opened.pdf->setSuppressWarnings(true);
    try {
        const QByteArray name = QFileInfo(path).fileName().toUtf8();
        opened.pdf->processMemoryFile(name.constData(), opened.bytes->constData(),
                                      size_t(opened.bytes->size()));
        opened.pages = QPDFPageDocumentHelper(*opened.pdf).getAllPages();
    } catch (const std::exception& e) {
        throw AppException(
            QStringLiteral("%1 is not a readable PDF document: %2").arg(path, QString::fromUtf8(e.what())));
    }
    return opened;
}

// Runs `fn`, turning parser and writer failures into the application's own.
template <typename Fn> auto guarded(Fn&& fn) -> decltype(fn()) {
    try {
        return fn();
    } catch (const AppException&) {
        throw;
    } catch (const std::exception& e) {
        throw AppException(QStringLiteral("PDF error: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Streams the writer's output into a QSaveFile (no in-memory copy of the
// whole document, which costs more than composing a large sheet).
class SaveFilePipeline : public Pipeline {
public:
    explicit SaveFilePipeline(QSaveFile& file) : Pipeline("save file", nullptr), _file(file) {}
    void write(unsigned char const* data, size_t len) override {
        if (_file.write(reinterpret_cast<const char*>(data), qint64(len)) != qint64(len)) _failed = true;
    }
    void finish() override {}
    bool failed() const { return _failed; }

private:
    QSaveFile& _file;
    bool _failed = false;
};

void writePdf(QPDF& out, const std::string& minimumVersion, const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Replaced in one step: readers never see half a file, a failure keeps the old one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw AppException(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    SaveFilePipeline pipeline(file);
    QPDFWriter writer(out);
    writer.setOutputPipeline(&pipeline);
    // An empty document starts at 1.3; keep features the source's version allows.
    writer.setMinimumPDFVersion(minimumVersion);
    writer.write();
    if (pipeline.failed() || !file.commit())
        throw AppException(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

QString workingFile(const QString& documentsDir, const QString& prefix) {
    return QDir(documentsDir)
        .filePath(prefix + QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".pdf"));
}

QPDFObjectHandle number(double v) {
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QPDFObjectHandle::newInteger(static_cast<long long>(v));
    return QPDFObjectHandle::newReal(pdfNumber(v));
}

QPDFObjectHandle boxArray(const PdfBox& b) {
    QPDFObjectHandle a = QPDFObjectHandle::newArray();
    a.appendItem(number(b.llx));
    a.appendItem(number(b.lly));
    a.appendItem(number(b.urx));
    a.appendItem(number(b.ury));
    return a;
}

// The page's content as a form XObject in the page's own user space, clipped
// to the visible box. A page with one content stream lends its compressed bytes
// as they are (qpdf's own helper decodes and recompresses them, several times
// slower on large drawings); other pages go through qpdf's helper.
QPDFObjectHandle pageForm(QPDF& src, QPDFPageObjectHelper page, const PageGeometry& g) {
    QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
    QPDFObjectHandle form;
    if (contents.isStream()) {
        QPDFObjectHandle dict = contents.getDict();
        form = QPDFObjectHandle::newStream(&src);
        form.replaceStreamData(contents.getRawStreamData(), dict.getKey("/Filter"),
                               dict.getKey("/DecodeParms"));
        QPDFObjectHandle formDict = form.getDict();
        formDict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        formDict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
        QPDFObjectHandle resources = page.getAttribute("/Resources", false);
        formDict.replaceKey("/Resources",
                            resources.isDictionary() ? resources : QPDFObjectHandle::newDictionary());
        QPDFObjectHandle group = page.getObjectHandle().getKey("/Group");
        if (group.isDictionary()) formDict.replaceKey("/Group", group);
    } else {
        form = page.getFormXObjectForPage(false);
        form.getDict().removeKey("/Matrix");
    }
    form.getDict().replaceKey("/BBox", boxArray(g.visible));
    return form;
}

// A new page of `box` drawing `form` (already in `out`) through `m`.
QPDFObjectHandle formPage(QPDF& out, const PdfBox& box, QPDFObjectHandle form, const Affine& m) {
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Fx0", form);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", boxArray(box));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents",
                    QPDFObjectHandle::newStream(&out, "q " + m.cmOperands() + " cm /Fx0 Do Q\n"));
    return out.makeIndirectObject(page);
}

// Flip from display space (y down) to a page of height h (y up).
Affine fromDisplay(double h) {
    return {1, 0, 0, -1, 0, h};
}

void requireSize(double value, const char* what) {
    if (!std::isfinite(value) || value <= 0)
        throw AppException(QStringLiteral("The %1 must be a positive number").arg(QLatin1String(what)));
}

} // namespace

PageInfo readPageInfo(const QString& path) {
    return guarded([&] {
        OpenedPdf src = openPdf(path);
        if (src.pages.empty()) throw AppException(QStringLiteral("%1 has no pages").arg(path));
        const PageGeometry g = pageGeometry(src.pages.front());
        return PageInfo{g.widthPoints() / 72.0, g.heightPoints() / 72.0};
    });
}

int readPageCount(const QString& path) {
    return guarded([&] { return int(openPdf(path).pages.size()); });
}

void writeSinglePagePdf(const QString& sourcePath, int pageIndex, const QString& outPath) {
    guarded([&] {
        OpenedPdf src = openPdf(sourcePath);
        if (pageIndex < 0 || size_t(pageIndex) >= src.pages.size())
            throw AppException(
                QStringLiteral("Page %1 does not exist in %2").arg(pageIndex + 1).arg(sourcePath));
        // The copy keeps the page's own boxes, /Rotate and /UserUnit, so it is
        // exactly the page the viewer showed; inherited values come along and
        // resources the page does not use stay behind.
        QPDFPageDocumentHelper(*src.pdf).pushInheritedAttributesToPage();
        QPDFPageObjectHelper page = src.pages[size_t(pageIndex)];
        page.removeUnreferencedResources();
        QPDF out;
        out.emptyPDF();
        QPDFPageDocumentHelper(out).addPage(page, false);
        writePdf(out, src.pdf->getPDFVersion(), outPath);
    });
}

QString createCroppedPdf(const QString& file, bool isLandscape, double widthInches, double heightInches,
                         const QString& documentsDir) {
    return guarded([&] {
        requireSize(widthInches, "printing area width");
        requireSize(heightInches, "printing area height");
        const double w = widthInches * 72.0, h = heightInches * 72.0;
        const double pageW = isLandscape ? h : w, pageH = isLandscape ? w : h;
        consoleLine(QStringLiteral("CROPPED PDF: widthInches=") + yellow(formatReal(widthInches)) +
                    QStringLiteral(", heightInches=") + yellow(formatReal(heightInches)) +
                    QStringLiteral(", widthPoints=") + yellow(formatReal(pageW)) +
                    QStringLiteral(", heightPoints=") + yellow(formatReal(pageH)) +
                    QStringLiteral(", isLandscape=") +
                    (isLandscape ? QStringLiteral("true") : QStringLiteral("false")));

        OpenedPdf src = openPdf(file);
        if (src.pages.empty()) throw AppException(QStringLiteral("%1 has no pages").arg(file));
        const PageGeometry g = pageGeometry(src.pages.front());
        QPDF out;
        out.emptyPDF();
        QPDFObjectHandle form = out.copyForeignObject(pageForm(*src.pdf, src.pages.front(), g));
        // Landscape: a quarter turn clockwise about the new page's top-right
        // corner, so a shown point (x, y) lands at (pageW - y, x).
        const Affine place = isLandscape ? Affine{0, 1, -1, 0, pageW, 0} : Affine{};
        const Affine m = g.toDisplay().then(place).then(fromDisplay(pageH));
        QPDFPageDocumentHelper(out).addPage(
            QPDFPageObjectHelper(formPage(out, {0, 0, pageW, pageH}, form, m)), false);
        const QString path = workingFile(documentsDir, QStringLiteral("cropped_"));
        writePdf(out, src.pdf->getPDFVersion(), path);
        return path;
    });
}

QString placeOnPaper(const QString& croppedFile, double paperWidthPoints, double paperHeightPoints,
                     bool isLandscape, const QString& documentsDir) {
    return guarded([&] {
        requireSize(paperWidthPoints, "paper width");
        requireSize(paperHeightPoints, "paper height");
        OpenedPdf src = openPdf(croppedFile);
        if (src.pages.empty()) throw AppException(QStringLiteral("%1 has no pages").arg(croppedFile));
        const PageGeometry g = pageGeometry(src.pages.front());
        const double cw = g.widthPoints(), ch = g.heightPoints();
        // The caller passes the oriented paper; the sheet is always its portrait size.
        const double sheetW = isLandscape ? paperHeightPoints : paperWidthPoints;
        const double sheetH = isLandscape ? paperWidthPoints : paperHeightPoints;
        consoleLine(QStringLiteral("placeOnPaper: paperWidth=") + formatReal(sheetW) +
                    QStringLiteral(", paperHeight=") + formatReal(sheetH) +
                    QStringLiteral(", croppedPdfSize=") + formatReal(cw) + QStringLiteral("x") +
                    formatReal(ch));

        QPDF out;
        out.emptyPDF();
        QPDFObjectHandle form = out.copyForeignObject(pageForm(*src.pdf, src.pages.front(), g));
        const double x = isLandscape ? sheetW - cw : 0.0;
        const Affine m = g.toDisplay().then(Affine::translate(x, 0)).then(fromDisplay(sheetH));
        QPDFPageDocumentHelper(out).addPage(
            QPDFPageObjectHelper(formPage(out, {0, 0, sheetW, sheetH}, form, m)), false);
        const QString path = workingFile(documentsDir, QStringLiteral("paper_"));
        writePdf(out, src.pdf->getPDFVersion(), path);
        consoleLine(QStringLiteral("Placed cropped PDF of size ") + yellow(formatReal(cw)) +
                    QStringLiteral(" x ") + yellow(formatReal(ch)) + QStringLiteral(" on paper size ") +
                    yellow(formatReal(sheetW)) + QStringLiteral(" x ") + yellow(formatReal(sheetH)) +
                    QStringLiteral(" at offset (") + yellow(formatReal(x)) + QStringLiteral(", ") +
                    yellow(QStringLiteral("0.0")) + QStringLiteral(")"));
        return path;
    });
}

QString generateSelectedPagesPdf(const QString& sourcePath, int fromPage, int toPage,
                                 const QString& documentsDir, const QString& blankAssetPath) {
    return guarded([&] {
        consoleLine(QStringLiteral("Generating PDF for pages %1 to %2").arg(fromPage).arg(toPage));
        OpenedPdf src = openPdf(sourcePath);

        OpenedPdf blank;
        try {
            blank = openPdf(blankAssetPath);
        } catch (const std::exception& e) {
            consoleLine(QStringLiteral("Failed to load empty page asset: ") + failureText(e));
        }

        QPDF out;
        out.emptyPDF();
        QPDFPageDocumentHelper outPages(out);
        QPDFPageDocumentHelper(*src.pdf).pushInheritedAttributesToPage();
        QPDFObjectHandle blankForm; // copied into `out` on first use
        PageGeometry blankGeometry;

        const long long count = static_cast<long long>(src.pages.size());
        for (long long i = std::max(0LL, static_cast<long long>(fromPage) - 1); i < toPage && i < count;
             ++i) {
            QPDFPageObjectHelper page = src.pages[size_t(i)];
            const PageGeometry g = pageGeometry(page);
            const bool oversize =
                g.widthPoints() > kMaxSelectedPagePoints || g.heightPoints() > kMaxSelectedPagePoints;
            if (oversize && blank.pdf && !blank.pages.empty()) {
                if (!blankForm.isInitialized()) {
                    blankGeometry = pageGeometry(blank.pages.front());
                    blankForm =
                        out.copyForeignObject(pageForm(*blank.pdf, blank.pages.front(), blankGeometry));
                }
                // Same boxes, rotation and unit as the source page; the blank page at
                // its own size from the shown top-left corner.
                const Affine m = blankGeometry.toDisplay().then(g.toDisplay().inverted());
                QPDFObjectHandle replacement = formPage(out, g.visible, blankForm, m);
                if (g.rotate != 0) replacement.replaceKey("/Rotate", QPDFObjectHandle::newInteger(g.rotate));
                if (g.userUnit != 1.0) replacement.replaceKey("/UserUnit", number(g.userUnit));
                outPages.addPage(QPDFPageObjectHelper(replacement), false);
            } else {
                // Only what this page draws is copied, even when the source shares
                // one resource dictionary between all its pages.
                page.removeUnreferencedResources();
                outPages.addPage(page, false);
            }
        }
        // A document without a page would look valid and print nothing.
        if (outPages.getAllPages().empty())
            throw AppException(QStringLiteral("Pages %1 to %2 are not in the document (%3 pages)")
                                   .arg(fromPage)
                                   .arg(toPage)
                                   .arg(count));
        const QString path = workingFile(documentsDir, QStringLiteral("selected_pages_"));
        writePdf(out, src.pdf->getPDFVersion(), path);
        return path;
    });
}

// Each wrapper binds its work and task to locals before awaiting (g++ 12
// mishandles temporaries built inside a co_await expression).
QCoro::Task<PageInfo> getPdfInfo(QString path) {
    auto work = [path] { return readPageInfo(path); };
    auto task = runOffThread(std::move(work));
    co_return co_await task;
}

QCoro::Task<int> getPageCount(QString path) {
    auto work = [path] { return readPageCount(path); };
    auto task = runOffThread(std::move(work));
    co_return co_await task;
}

QCoro::Task<void> writeSinglePagePdfAsync(QString sourcePath, int pageIndex, QString outPath) {
    auto work = [sourcePath, pageIndex, outPath] { writeSinglePagePdf(sourcePath, pageIndex, outPath); };
    auto task = runOffThread(std::move(work));
    co_await task;
}

QCoro::Task<QString> createCroppedPdfAsync(QString file, bool isLandscape, double widthInches,
                                           double heightInches, QString documentsDir) {
    auto work = [=] { return createCroppedPdf(file, isLandscape, widthInches, heightInches, documentsDir); };
    auto task = runOffThread(std::move(work));
    co_return co_await task;
}

QCoro::Task<QString> placeOnPaperAsync(QString croppedFile, double paperWidthPoints, double paperHeightPoints,
                                       bool isLandscape, QString documentsDir) {
    auto work = [=] {
        return placeOnPaper(croppedFile, paperWidthPoints, paperHeightPoints, isLandscape, documentsDir);
    };
    auto task = runOffThread(std::move(work));
    co_return co_await task;
}

QCoro::Task<QString> generateSelectedPagesPdfAsync(QString sourcePath, int fromPage, int toPage,
                                                   QString documentsDir, QString blankAssetPath) {
    auto work = [=] {
        return generateSelectedPagesPdf(sourcePath, fromPage, toPage, documentsDir, blankAssetPath);
    };
    auto task = runOffThread(std::move(work));
    co_return co_await task;
}

} // namespace vl
