// One content stream filtered under a fixed set of layers: group /A shown,
// /B hidden, /M a membership dictionary with an expression, /Fm an XObject in
// the hidden layer.
#include "core/pdf/pdf_layers.h"
#include "layers_ab.h"

#include <qpdf/QPDF.hh>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

struct Setup {
    QPDF pdf;
    QPDFObjectHandle properties, xobjects;
    vl::DocumentLayers layers;
    std::unique_ptr<vl::LayerVisibility> visibility;

    Setup() {
        pdf.emptyPDF();
        QPDFObjectHandle a, b;
        addLayersAB(pdf, a, b);
        layers = vl::readLayers(pdf);
        QPDFObjectHandle ocmd = QPDFObjectHandle::parse("<< /Type /OCMD /P /AnyOff >>");
        ocmd.replaceKey("/OCGs", QPDFObjectHandle::newArray({a, b}));
        QPDFObjectHandle ve = QPDFObjectHandle::newArray(
            {QPDFObjectHandle::newName("/Or"), b,
             QPDFObjectHandle::newArray({QPDFObjectHandle::newName("/Not"), a})});
        ocmd.replaceKey("/VE", ve);
        properties = QPDFObjectHandle::newDictionary();
        properties.replaceKey("/A", a);
        properties.replaceKey("/B", b);
        properties.replaceKey("/M", pdf.makeIndirectObject(ocmd));
        QPDFObjectHandle form = QPDFObjectHandle::newStream(&pdf, std::string("0 0 1 1 re f"));
        form.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
        form.getDict().replaceKey("/OC", b);
        xobjects = QPDFObjectHandle::newDictionary();
        xobjects.replaceKey("/Fm", form);
        visibility = std::make_unique<vl::LayerVisibility>(layers, layers.defaultChoice());
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    std::string out;
    vl::filterContentStream(std::string(reinterpret_cast<const char*>(data), size), setup.properties,
                            setup.xobjects, *setup.visibility, out, size % 2 == 0);
    // What is kept is never longer than the input plus the few bytes added per operator.
    if (out.size() > size * 4 + 64) __builtin_trap();
    return 0;
}
