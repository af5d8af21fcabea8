#pragma once
#include <QList>
#include <QString>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <memory>

namespace vl::test {

// Builds small PDFs with the qpdf API for tests: pages with a little vector
// content, rotations, outline items wired by hand (so damaged outlines can be
// made on purpose) and named destinations.
class TestPdfBuilder {
public:
    explicit TestPdfBuilder(int pageCount, double width = 612, double height = 792);

    QPDF& pdf() { return *_pdf; }
    QPDFObjectHandle page(int index) const { return _pages.at(index); }
    void setRotation(int index, int degrees);

    // A new indirect outline item with a title (UTF-8) and no destination.
    QPDFObjectHandle item(const QString& title);
    // An item whose /Dest is [page /Fit] for the 0-based page index.
    QPDFObjectHandle itemToPage(const QString& title, int index);
    QPDFObjectHandle explicitDest(int index) const;
    QPDFObjectHandle explicitDest(QPDFObjectHandle page) const;

    // Links items as siblings (/Next, /Prev) under a parent (/First, /Last, /Count, /Parent).
    void setChildren(QPDFObjectHandle parent, const QList<QPDFObjectHandle>& items);
    // The document's top-level outline.
    void setOutline(const QList<QPDFObjectHandle>& items);
    QPDFObjectHandle outlines() const { return _outlines; }

    // Named destinations: in the /Names /Dests tree (string keys, sorted by the
    // builder) or in the catalog's /Dests dictionary (name keys).
    void addTreeDest(const QString& name, QPDFObjectHandle dest);
    void addCatalogDest(const QString& name, QPDFObjectHandle dest);

    // Writes the file (the tree of names is written as one leaf, or split into
    // /Kids of two leaves when `splitNameTree`).
    QString write(const QString& path, bool splitNameTree = false);

private:
    std::unique_ptr<QPDF> _pdf;
    QList<QPDFObjectHandle> _pages;
    QPDFObjectHandle _outlines;
    QList<std::pair<std::string, QPDFObjectHandle>> _treeDests;
};

} // namespace vl::test
