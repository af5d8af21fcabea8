#pragma once
// The optional content the layer targets work under: groups A and B in the
// document's /OCProperties, B hidden by the default configuration.

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

inline void addLayersAB(QPDF& pdf, QPDFObjectHandle& a, QPDFObjectHandle& b) {
    a = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /OCG /Name (A) >>"));
    b = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /OCG /Name (B) >>"));
    QPDFObjectHandle oc = QPDFObjectHandle::newDictionary();
    oc.replaceKey("/OCGs", QPDFObjectHandle::newArray({a, b}));
    QPDFObjectHandle d = QPDFObjectHandle::newDictionary();
    d.replaceKey("/OFF", QPDFObjectHandle::newArray({b}));
    oc.replaceKey("/D", d);
    pdf.getRoot().replaceKey("/OCProperties", oc);
}
