#pragma once
#include <QString>
#include <functional>

class QWidget;

namespace vl {

// Opens the single-page print screen over the current screen for a one-page PDF.
using OpenPrintPreviewPage =
    std::function<void(QWidget* context, const QString& pdfPath, const QString& documentId)>;
// Opens the multiple-pages print screen for the whole document, starting at `page`.
using OpenPrintPreviewMultiplePage =
    std::function<void(QWidget* context, const QString& pdfPath, const QString& documentId, int page)>;

// Opens the tiled print screen for page `page` (1-based) of the document.
using OpenPrintTiledPage =
    std::function<void(QWidget* context, const QString& pdfPath, const QString& documentId, int page)>;

// Empty until main fills them; an empty hook means the print action does nothing.
OpenPrintPreviewPage& openPrintPreviewPage();
OpenPrintPreviewMultiplePage& openPrintPreviewMultiplePage();
OpenPrintTiledPage& openPrintTiledPage();

} // namespace vl
