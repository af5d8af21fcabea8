/*
 * Builds small PDFs in memory with qpdf and writes them out for tests. The constructor makes the
 * pages and an outline root that is not yet attached. Callers make outline items and destinations,
 * link them with setChildren or setOutline, and add named destinations. write turns the queued
 * tree destinations into a /Names /Dests name tree and saves the file with a fixed document ID.
 */
#include "support/test_pdf_builder.h"

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <stdexcept>

namespace vl::test {

TestPdfBuilder::TestPdfBuilder(int pageCount, double width, double height) : _pdf(std::make_unique<QPDF>()) {
    _pdf->emptyPDF();
    QPDFPageDocumentHelper pages(*_pdf);
    for (int i = 0; i < pageCount; ++i) {
        // A filled bar whose length tells the pages apart, and a frame.
        const std::string content = "q 0.2 0.4 0.8 rg 36 36 " + std::to_string(20 + (i % 20) * 10) +
                                    " 24 re f 0 0 0 RG 2 w 18 18 " + std::to_string(int(width) - 36) + " " +
                                    std::to_string(int(height) - 36) + " re S Q\n";
        QPDFObjectHandle stream = QPDFObjectHandle::newStream(_pdf.get(), content);
        QPDFObjectHandle page = _pdf->makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Page /MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height) +
            "] /Resources << >> >>"));
        page.replaceKey("/Contents", stream);
        // Passing false appends after the existing pages, so page i stays at index i.
        pages.addPage(page, false);
    }
    _pages.clear();
    // The page handles are read back from the document, so page() and explicitDest point at the
    // objects it holds.
    for (const QPDFObjectHandle& p : _pdf->getAllPages()) _pages.append(p);
    _outlines = _pdf->makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
}

void TestPdfBuilder::setRotation(int index, int degrees) {
    QPDFObjectHandle page = _pages.at(index);
    page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(degrees));
}

QPDFObjectHandle TestPdfBuilder::item(const QString& title) {
    QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
    dict.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title.toStdString()));
    // The item is indirect, so other items can refer to it through /Parent, /Prev, /Next, /First
    // and /Last.
    return _pdf->makeIndirectObject(dict);
}

QPDFObjectHandle TestPdfBuilder::explicitDest(QPDFObjectHandle page) const {
    QPDFObjectHandle dest = QPDFObjectHandle::newArray();
    dest.appendItem(page);
    dest.appendItem(QPDFObjectHandle::newName("/Fit"));
    return dest;
}

QPDFObjectHandle TestPdfBuilder::explicitDest(int index) const { return explicitDest(_pages.at(index)); }

QPDFObjectHandle TestPdfBuilder::itemToPage(const QString& title, int index) {
    QPDFObjectHandle it = item(title);
    it.replaceKey("/Dest", explicitDest(index));
    return it;
}

void TestPdfBuilder::setChildren(QPDFObjectHandle parent, const QList<QPDFObjectHandle>& items) {
    // An empty list leaves the parent without /First, /Last or /Count.
    if (items.isEmpty()) return;
    for (int i = 0; i < items.size(); ++i) {
        QPDFObjectHandle it = items[i];
        it.replaceKey("/Parent", parent);
        if (i > 0) it.replaceKey("/Prev", items[i - 1]);
        if (i + 1 < items.size()) it.replaceKey("/Next", items[i + 1]);
    }
    parent.replaceKey("/First", items.first());
    parent.replaceKey("/Last", items.last());
    // /Count holds only the number of direct children; grandchildren are not added in.
    parent.replaceKey("/Count", QPDFObjectHandle::newInteger(items.size()));
}

void TestPdfBuilder::setOutline(const QList<QPDFObjectHandle>& items) {
    setChildren(_outlines, items);
    _pdf->getRoot().replaceKey("/Outlines", _outlines);
}

void TestPdfBuilder::addTreeDest(const QString& name, QPDFObjectHandle dest) {
    _treeDests.append({name.toStdString(), dest});
}

void TestPdfBuilder::addCatalogDest(const QString& name, QPDFObjectHandle dest) {
    QPDFObjectHandle root = _pdf->getRoot();
    if (!root.getKey("/Dests").isDictionary())
        root.replaceKey("/Dests", _pdf->makeIndirectObject(QPDFObjectHandle::newDictionary()));
    // The leading slash makes the key a PDF name, and adding a name that is already there replaces
    // its destination.
    root.getKey("/Dests").replaceKey("/" + name.toStdString(), dest);
}

QString TestPdfBuilder::write(const QString& path, bool splitNameTree) {
    if (!_treeDests.isEmpty()) {
        auto dests = _treeDests;
        // Name-tree keys must be in order. Sorting a copy compares the UTF-8 bytes and leaves
        // _treeDests as added, with duplicates kept.
        std::sort(dests.begin(), dests.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        auto leaf = [this](const QList<std::pair<std::string, QPDFObjectHandle>>& entries) {
            QPDFObjectHandle names = QPDFObjectHandle::newArray();
            for (const auto& [key, dest] : entries) {
                names.appendItem(QPDFObjectHandle::newString(key));
                names.appendItem(dest);
            }
            QPDFObjectHandle node = QPDFObjectHandle::newDictionary();
            node.replaceKey("/Names", names);
            QPDFObjectHandle limits = QPDFObjectHandle::newArray();
            limits.appendItem(QPDFObjectHandle::newString(entries.first().first));
            limits.appendItem(QPDFObjectHandle::newString(entries.last().first));
            node.replaceKey("/Limits", limits);
            return _pdf->makeIndirectObject(node);
        };
        QPDFObjectHandle tree;
        if (splitNameTree && dests.size() > 1) {
            // Five entries split into leaves of two and three. With at least two entries neither
            // half is empty, which leaf needs for its /Limits.
            const qsizetype half = dests.size() / 2;
            QPDFObjectHandle kids = QPDFObjectHandle::newArray();
            kids.appendItem(leaf(dests.mid(0, half)));
            kids.appendItem(leaf(dests.mid(half)));
            tree = QPDFObjectHandle::newDictionary();
            tree.replaceKey("/Kids", kids);
            tree = _pdf->makeIndirectObject(tree);
        } else {
            tree = leaf(dests);
            // A lone leaf is also the root, and the root node carries no /Limits.
            tree.removeKey("/Limits");
        }
        QPDFObjectHandle names = QPDFObjectHandle::newDictionary();
        names.replaceKey("/Dests", tree);
        _pdf->getRoot().replaceKey("/Names", names);
    }
    const std::string file = path.toStdString();
    QPDFWriter writer(*_pdf, file.c_str());
    // A static /ID keeps that field the same on every write, so repeated runs give comparable
    // files.
    writer.setStaticID(true);
    writer.write();
    return path;
}

} // namespace vl::test
