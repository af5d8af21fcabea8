#include "core/pdf/print_layers.h"

#include "core/pdf/print_plan.h"
#include "core/printing/tile_layout.h"

#include <QDir>
#include <QTemporaryDir>

namespace vl {

void PrintLayers::applyTo(PrintPlan& plan, const std::shared_ptr<PlanDocument>& document) const {
    if (!layers.isReadable() || !document) return;
    // Copies share their state: each form is filtered once however many pages draw it.
    const LayerPageFilter filter(layers, choice);
    plan.pageFilter = [filter, document](QPDF& pdf, QPDFPageObjectHelper& page) {
        // Object numbers are only meaningful in the file the layers were read from.
        if (&pdf == &document->pdf()) filter.filterPage(pdf, page);
    };
}

QString PrintLayers::summaryLine() const {
    if (!layers.isReadable()) return {};
    return QStringLiteral("Layers: ") + layers.shownNamesText(choice);
}

QImage renderPageImageWithLayers(const QString& path, int pageIndex, int longSide, const PrintLayers& layers) {
    // What prints is drawn: the page composed by a print plan exactly as every
    // print path composes it (hidden layers removed, annotations flattened as
    // printed, the page turned as the preview turns it), then rendered.
    QTemporaryDir work;
    if (!work.isValid()) return {};
    const QString printed = QDir(work.path()).filePath(QStringLiteral("page.pdf"));
    try {
        std::shared_ptr<PlanDocument> document = PlanDocument::open(path);
        PrintPlan plan;
        const int source = plan.addSource(document, pageIndex);
        const PageGeometry& g = plan.sources[size_t(source)].geometry;
        plan.addSheet(g.widthPoints(), g.heightPoints()).asIs = source;
        layers.applyTo(plan, document);
        composePrintPlan(plan, printed);
    } catch (const std::exception&) {
        return {};
    }
    return renderPageImage(printed, 0, longSide);
}

} // namespace vl
