// The page filter over every carrier of content at once: the input is the
// content of a page, of a form the page draws (which also draws itself), of a
// tiling pattern's cell, of a Type 3 glyph, of a soft mask's group and of an
// annotation's appearance, all sharing one resource dictionary with a shown
// group /A, a hidden group /B and a membership dictionary /M. The page is
// filtered whole and written.
#include "core/pdf/pdf_layers.h"
#include "layers_ab.h"

#include <qpdf/Pl_Discard.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string content(reinterpret_cast<const char*>(data), size);
    QPDF pdf;
    pdf.emptyPDF();
    auto parse = [](const char* text) { return QPDFObjectHandle::parse(text); };
    QPDFObjectHandle a, b;
    addLayersAB(pdf, a, b);
    QPDFObjectHandle ocmd = parse("<< /Type /OCMD /P /AllOff >>");
    ocmd.replaceKey("/OCGs", QPDFObjectHandle::newArray({a, b}));

    QPDFObjectHandle resources = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    QPDFObjectHandle properties = QPDFObjectHandle::newDictionary();
    properties.replaceKey("/A", a);
    properties.replaceKey("/B", b);
    properties.replaceKey("/M", pdf.makeIndirectObject(ocmd));
    resources.replaceKey("/Properties", properties);
    auto stream = [&](const char* dict) {
        QPDFObjectHandle s = QPDFObjectHandle::newStream(&pdf, content);
        for (auto& [key, value] : parse(dict).ditems()) s.getDict().replaceKey(key, value);
        s.getDict().replaceKey("/Resources", resources);
        return s;
    };
    QPDFObjectHandle form = stream("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>");
    form.getDict().replaceKey("/OC", size % 2 ? a : b);
    QPDFObjectHandle pattern =
        stream("<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 5 5] /XStep 5 /YStep 5 >>");
    QPDFObjectHandle glyph = stream("<< >>");
    QPDFObjectHandle mask = stream("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>");
    QPDFObjectHandle appearance = stream("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>");
    QPDFObjectHandle font = parse("<< /Type /Font /Subtype /Type3 /FontMatrix [1 0 0 1 0 0] >>");
    font.replaceKey("/CharProcs", QPDFObjectHandle::newDictionary({{"/a", glyph}}));
    resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary({{"/Fm", form}}));
    resources.replaceKey("/Pattern", QPDFObjectHandle::newDictionary({{"/P", pattern}}));
    resources.replaceKey("/Font", QPDFObjectHandle::newDictionary({{"/T3", font}}));
    QPDFObjectHandle gs = parse("<< /SMask << /S /Luminosity >> >>");
    gs.getKey("/SMask").replaceKey("/G", mask);
    resources.replaceKey("/ExtGState", QPDFObjectHandle::newDictionary({{"/G", gs}}));

    QPDFObjectHandle page = pdf.makeIndirectObject(parse("<< /Type /Page /MediaBox [0 0 10 10] >>"));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
    QPDFObjectHandle annot = parse("<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 4 >>");
    annot.replaceKey("/AP", QPDFObjectHandle::newDictionary({{"/N", appearance}}));
    annot.replaceKey("/OC", properties.getKey("/M"));
    page.replaceKey("/Annots", QPDFObjectHandle::newArray({pdf.makeIndirectObject(annot)}));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);

    const vl::DocumentLayers layers = vl::readLayers(pdf);
    vl::LayerChoice choice = layers.defaultChoice();
    if (size % 3 == 0) choice = layers.allOn(choice);
    vl::LayerPageFilter(layers, choice).filterPage(pdf, QPDFPageDocumentHelper(pdf).getAllPages().at(0));
    Pl_Discard discard;
    QPDFWriter writer(pdf);
    writer.setOutputPipeline(&discard);
    writer.write();
    return 0;
}
