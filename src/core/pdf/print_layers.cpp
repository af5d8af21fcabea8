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
    if (!layers.hasLayers()) return renderPageImage(path, pageIndex, longSide);
    // QtPdf has no layer interface; it honours the default configuration.
    QTemporaryDir work;
    if (!work.isValid()) return {};
    const QString view = QDir(work.path()).filePath(QStringLiteral("view.pdf"));
    writeLayerViewCopy(path, layers.choice, view);
    return renderPageImage(view, pageIndex, longSide);
}

} // namespace vl
