#include "core/pdf/print_layers.h"

#include "core/pdf/page_pictures.h"
#include "core/pdf/print_plan.h"
#include "core/printing/tile_layout.h"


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
    try {
        return PrintedPagePictures::compose(path, pageIndex, layers)->draw(longSide, PagePictures::Edges::Hard);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace vl
