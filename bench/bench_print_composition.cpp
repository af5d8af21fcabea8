// Print composition and submission timings, compared with qpdf by
// bench/print_composition.sh. Sub-commands:
//   make-doc <out.pdf> <pages>     a document of Letter pages with vector drawings
//   make-a0 <out.pdf>              one A0 sheet with heavy vector content
//   selected <in.pdf> <dir> <runs> pages 7-16 as the multiple-pages print makes them
//   crop-place <in.pdf> <dir> <runs>  an 8 x 10 in area cut out and placed on Letter
//   print <printer> <file>         submit through the CUPS service (CUPS_SERVER)
// Each timing line: "<name> ms_per_run=<x> bytes=<size> path=<last output>".

#include "core/common/console.h"
#include "core/pdf/page_geometry.h"
#include "core/pdf/pdf_compose.h"
#include "platform/printing/cups_print_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <string>

using namespace vl;

namespace {

std::string drawing(QRandomGenerator& rng, double w, double h, int segments) {
    std::string s = "0.3 w\n";
    for (int i = 0; i < segments; ++i) {
        if (i % 50 == 0)
            s +=
                pdfNumber(rng.bounded(100) / 100.0) + ' ' + pdfNumber(rng.bounded(100) / 100.0) + " 0.2 RG\n";
        s += pdfNumber(rng.bounded(w)) + ' ' + pdfNumber(rng.bounded(h)) + " m " + pdfNumber(rng.bounded(w)) +
             ' ' + pdfNumber(rng.bounded(h)) + ' ' + pdfNumber(rng.bounded(w)) + ' ' +
             pdfNumber(rng.bounded(h)) + ' ' + pdfNumber(rng.bounded(w)) + ' ' + pdfNumber(rng.bounded(h)) +
             " c S\n";
    }
    return s;
}

void makeDocument(const char* out, int pages, double w, double h, int segments) {
    QPDF pdf;
    pdf.emptyPDF();
    QRandomGenerator rng(42);
    QPDFPageDocumentHelper helper(pdf);
    for (int i = 0; i < pages; ++i) {
        QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /Resources << >> >>");
        QPDFObjectHandle box = QPDFObjectHandle::newArray();
        for (double v : {0.0, 0.0, w, h})
            box.appendItem(QPDFObjectHandle::newReal(pdfNumber(v)));
        page.replaceKey("/MediaBox", box);
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, drawing(rng, w, h, segments)));
        helper.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    }
    QPDFWriter writer(pdf, out);
    writer.setCompressStreams(true);
    writer.write();
}

void report(const char* name, double msPerRun, const QString& path) {
    std::printf("%s ms_per_run=%.3f bytes=%lld path=%s\n", name, msPerRun, QFileInfo(path).size(),
                path.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    setConsoleSink([](const QString&) {}); // timings only
    const QStringList a = app.arguments();
    const QString cmd = a.value(1);
    if (cmd == "make-doc" && a.size() == 4) {
        makeDocument(argv[2], a[3].toInt(), 612, 792, 400);
        return 0;
    }
    if (cmd == "make-a0" && a.size() == 3) {
        makeDocument(argv[2], 1, 2384, 3370, 200000);
        return 0;
    }
    if ((cmd == "selected" || cmd == "crop-place") && a.size() == 5) {
        const int runs = a[4].toInt();
        QString out;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < runs; ++i) {
            if (cmd == "selected") {
                out = generateSelectedPagesPdf(a[2], 7, 16, a[3]);
            } else {
                const QString cropped = createCroppedPdf(a[2], false, 8.0, 10.0, a[3]);
                out = placeOnPaper(cropped, 612, 792, false, a[3]);
            }
        }
        report(qPrintable(cmd), double(t.nsecsElapsed()) / 1e6 / runs, out);
        return 0;
    }
    if (cmd == "print" && a.size() == 4) {
        CupsPrintService service;
        QElapsedTimer t;
        t.start();
        const int job = service.submit(a[2], a[3], 1, {});
        std::printf("print ms=%.3f job=%d\n", double(t.nsecsElapsed()) / 1e6, job);
        return 0;
    }
    std::fprintf(stderr, "usage: see the comment at the top of bench_print_composition.cpp\n");
    return 2;
}
