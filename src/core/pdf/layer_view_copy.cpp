// Copies of a document that carry the customer's choice of layers: the
// viewer's copy and whole filtered documents. The hidden layers' content is
// taken out (see layer_content_filter.cpp); the default configuration then
// agrees with the choice for readers that list the layers themselves.
#include "core/common/app_exception.h"
#include "core/pdf/page_geometry.h"
#include "core/pdf/pdf_file.h"
#include "core/pdf/pdf_layers.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

namespace vl {

void filterLayers(QPDF& pdf, const DocumentLayers& layers, const LayerChoice& choice) {
    if (layers.isReadable()) {
        LayerPageFilter filter(layers, layers.validChoice(choice));
        for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(pdf).getAllPages()) filter.filterPage(pdf, page);
    }
    setLayerConfiguration(pdf, layers, choice);
}

void setLayerConfiguration(QPDF& pdf, const DocumentLayers& layers, const LayerChoice& choice) {
    QPDFObjectHandle root = pdf.getRoot();
    if (!layers.hasLayers()) return;
    if (!layers.isReadable()) {
        root.removeKey("/OCProperties");
        return;
    }
    const LayerChoice chosen = layers.validChoice(choice);
    QPDFObjectHandle properties = root.getKey("/OCProperties");
    // A direct copy of /D: it may be shared with another configuration (or missing).
    QPDFObjectHandle d = properties.getKey("/D").isDictionary() ? properties.getKey("/D").shallowCopy()
                                                                 : QPDFObjectHandle::newDictionary();
    QPDFObjectHandle on = QPDFObjectHandle::newArray(), off = QPDFObjectHandle::newArray(),
                     ocgs = QPDFObjectHandle::newArray();
    for (int i = 0; i < layers.groups.size(); ++i) {
        QPDFObjectHandle group = pdf.getObjectByID(layers.groups[i].objectId, layers.groups[i].generation);
        ocgs.appendItem(group);
        (chosen[i] ? on : off).appendItem(group);
    }
    d.replaceKey("/BaseState", QPDFObjectHandle::newName("/ON"));
    d.replaceKey("/ON", on);
    d.replaceKey("/OFF", off);
    // Automatic states (print or view usage) would override the choice.
    d.removeKey("/AS");
    // The groups as read (a damaged /OCGs is written whole again), and a
    // display order other readers can read.
    if (!properties.getKey("/OCGs").isArray()) properties.replaceKey("/OCGs", ocgs);
    if (!d.getKey("/Order").isArray()) d.removeKey("/Order");
    properties.replaceKey("/D", d);
    // Alternate configurations are not offered: readers might present them instead.
    properties.removeKey("/Configs");
}

void writeLayerViewCopy(const QString& sourcePath, const LayerChoice& choice, const QString& outPath) {
    std::shared_ptr<KeptPdf> kept = KeptPdf::open(sourcePath);
    QPDF& pdf = kept->pdf();
    try {
        const DocumentLayers layers = readLayers(pdf);
        // The picture is drawn from content our own decision has already
        // filtered: the renderer never judges optional content itself.
        filterLayers(pdf, layers, choice);
        // Pages turned by a /Rotate that is not a multiple of 90 are written
        // turned the way every consumer of the copy reads them.
        for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            QPDFObjectHandle object = page.getObjectHandle();
            QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
            if (hasIrregularRotation(rotate))
                object.replaceKey("/Rotate", QPDFObjectHandle::newInteger(normalisedRotation(rotate)));
        }
    } catch (const AppException&) {
        throw;
    } catch (const std::exception& e) {
        throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "PDF error: %1"), {QString::fromUtf8(e.what())}});
    }
    // Streams the filter left alone are copied as they are.
    savePdfAtomically(pdf, outPath, {{}, true});
}

} // namespace vl
