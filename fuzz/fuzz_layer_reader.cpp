// Whole documents: parse, read the layers, filter them for a choice drawn from
// the input, write the result.
#include "core/pdf/pdf_layers.h"

#include <qpdf/Pl_Discard.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    try {
        pdf.processMemoryFile("fuzz", reinterpret_cast<const char*>(data), size);
    } catch (const std::exception&) {
        return 0;
    }
    const vl::DocumentLayers layers = vl::readLayers(pdf);
    (void)vl::layerListText(layers, layers.defaultChoice());
    // Every other group hidden, starting with the first or the second one.
    vl::LayerChoice choice = layers.defaultChoice();
    for (int i = 0; i < choice.size(); ++i) choice[i] = ((i + int(size)) % 2) == 0;
    try {
        vl::filterLayers(pdf, layers, layers.toggled(choice, 0, size % 3 == 0));
        Pl_Discard discard;
        QPDFWriter writer(pdf);
        writer.setOutputPipeline(&discard);
        writer.write();
    } catch (const std::exception&) {
        // qpdf refuses some damaged objects while resolving or writing them.
    }
    return 0;
}
