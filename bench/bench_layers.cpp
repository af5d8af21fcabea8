// Layer timings, compared with qpdf and pdftoppm by bench/layers.sh.
//   filter <in.pdf> <page> <out.pdf> <runs>
//       the page (1-based) with only the layer named "M" shown: read, hidden
//       layers' content removed, written as a one-page file (what printing it costs)
//   toggle <in.pdf> <runs> [--screenshot PNG]
//       the viewer on page 1: from a click on a layer's checkbox to the page
//       drawn again with the new choice, alternately "M" only and "M" with "L"
// Each line: "<name> ms_per_run=<x> [max_ms=<y>]".
#include "core/common/preferences.h"
#include "core/pdf/pdf_layers.h"
#include "core/utils/path_utils.h"
#include "ui/app/fonts.h"
#include "ui/app/navigation_stack.h"
#include "ui/app/routes.h"
#include "ui/print_multiple/print_preview_multiple_page.h"
#include "ui/components/page_view/pdf_page_view.h"
#include "ui/viewer/pdf_preview_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>

using namespace vl;

namespace {

// Each run parses the input anew, so the time per run covers reading, finding the layers,
// filtering one page and writing it; every run writes to the same path, which is left holding the
// last run's file.
int filterPage(const QString& in, int page, const QString& out, int runs) {
    QElapsedTimer timer;
    timer.start();
    for (int run = 0; run < runs; ++run) {
        QPDF source;
        source.processFile(in.toLocal8Bit().constData());
        const DocumentLayers layers = readLayers(source);
        // A choice in which only the layer named "M" is shown; the filter then removes the content
        // of every other layer from the chosen page.
        const LayerChoice choice = layers.choiceFromNames({QStringLiteral("M")}, nullptr);
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(source).getAllPages();
        // The page argument is 1-based, so page 1 is index 0; at() throws for a page past the end.
        QPDFPageObjectHelper chosen = pages.at(size_t(page - 1));
        LayerPageFilter(layers, choice).filterPage(source, chosen);
        QPDF target;
        target.emptyPDF();
        // The filtered page goes into an empty document as its first and only page, so the written
        // file holds just that page.
        QPDFPageDocumentHelper(target).addPage(chosen, true);
        const std::string name = out.toStdString();
        QPDFWriter writer(target, name.c_str());
        writer.write();
    }
    std::printf("filter ms_per_run=%.3f\n", double(timer.nsecsElapsed()) / 1e6 / runs);
    return 0;
}

// The viewer is reached as the app reaches it: a placeholder library page underneath, then the
// "/pdf" route on top with the document path, while documents and preferences stay in a temporary
// folder and in memory.
int toggle(const QString& in, int runs, const QString& screenshot) {
    QTemporaryDir dir;
    setAppDocumentsDirectory(dir.filePath(QStringLiteral("docs")));
    MemoryPreferences prefs;
    Preferences::setInstance(&prefs);
    loadAppFonts();
    RouteTable routes;
    registerAppRoutes(routes);
    NavigationStack stack(routes);
    stack.push(new QLabel(QStringLiteral("library")));
    stack.pushNamed(QStringLiteral("/pdf"), QVariantMap{{QStringLiteral("documentPath"), in},
                                                       {QStringLiteral("documentId"), QStringLiteral("bench")}});
    auto* page = qobject_cast<PdfPreviewPage*>(stack.currentPage());
    stack.resize(1200, 900);
    stack.show();
    // True once the page has finished applying a layer choice and the current page is drawn again;
    // false after 30 s.
    auto settled = [page] {
        return QTest::qWaitFor(
            [page] { return !page->isApplyingLayers() && page->viewer()->isCurrentPageShown(); }, 30000);
    };
    // Layers must be read and a choice made before the bench changes it; otherwise the run stops
    // with exit code 1.
    if (!QTest::qWaitFor([page] { return page->layers().hasLayers() && !page->layerChoice().isEmpty(); }, 30000) ||
        !settled()) {
        std::fprintf(stderr, "the layered document did not open\n");
        return 1;
    }
    auto checkNamed = [page](const QString& name) -> QCheckBox* {
        for (QCheckBox* c : page->layersSection()->findChildren<QCheckBox*>())
            if (c->text() == name) return c;
        return nullptr;
    };
    page->hideAllLayers();
    // Starts from "M" only: every layer hidden, then the index of the first shown entry in a
    // choice naming "M" is shown again.
    page->setLayerShown(page->layers().choiceFromNames({QStringLiteral("M")}, nullptr).indexOf(true), true);
    settled();
    QCheckBox* l = checkNamed(QStringLiteral("L"));
    if (!l) return 1;
    l->setFocus();
    double total = 0, worst = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        // Each Space flips "L", so runs alternate between "M" with "L" and "M" alone; the timer
        // stops only when the redraw has settled.
        QTest::keyClick(l, Qt::Key_Space);
        if (!settled()) return 1;
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        total += ms;
        worst = std::max(worst, ms);
    }
    std::printf("toggle ms_per_run=%.3f max_ms=%.3f\n", total / runs, worst);
    if (!screenshot.isEmpty()) {
        // After an odd number of runs "L" is still checked; one more press brings the picture back
        // to "M" only.
        if (l->isChecked()) QTest::keyClick(l, Qt::Key_Space);
        settled();
        stack.grab().save(screenshot);
        // The multiple-pages print screen for the same document names the layers.
        QString printShot = screenshot;
        // For example "shot.png" becomes "shot-print.png".
        printShot.replace(QStringLiteral(".png"), QStringLiteral("-print.png"));
        stack.push(new PrintPreviewMultiplePage(in, QStringLiteral("bench"), 1));
        // The print screen gives no ready signal here, so a fixed 3 s wait comes before the
        // picture.
        QTest::qWait(3000);
        stack.grab().save(printShot);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The count includes the program name: "bench_layers filter a.pdf 2 out.pdf 10" is six
    // arguments.
    if (args.size() >= 6 && args[1] == QLatin1String("filter"))
        return filterPage(args[2], args[3].toInt(), args[4], args[5].toInt());
    if (args.size() >= 4 && args[1] == QLatin1String("toggle")) {
        const int shot = args.indexOf(QStringLiteral("--screenshot"));
        // The flag must come after the program name and have a value after it; otherwise the path
        // is empty and no pictures are saved.
        return toggle(args[2], args[3].toInt(), shot > 0 && shot + 1 < args.size() ? args[shot + 1] : QString());
    }
    std::fprintf(stderr, "usage: bench_layers filter IN PAGE OUT RUNS | toggle IN RUNS [--screenshot PNG]\n");
    return 2;
}
