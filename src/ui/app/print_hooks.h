#pragma once
#include "core/pdf/print_layers.h"

#include <QString>
#include <functional>

class QWidget;

namespace vl {

// `layers` are the layers chosen in the viewer. The multiple-pages and tiled
// screens hand them to their print plans (their `pdfPath` is the document
// itself); the single-page screen's one-page PDF was composed with them
// already, so it only names them.

// Opens the single-page print screen over the current screen for a one-page PDF.
using OpenPrintPreviewPage = std::function<void(QWidget* context, const QString& pdfPath,
                                                const QString& documentId, const PrintLayers& layers)>;
// Opens the multiple-pages print screen for the whole document, starting at `page`.
using OpenPrintPreviewMultiplePage = std::function<void(
    QWidget* context, const QString& pdfPath, const QString& documentId, int page, const PrintLayers& layers)>;

// Opens the tiled print screen for page `page` (1-based) of the document.
using OpenPrintTiledPage = std::function<void(QWidget* context, const QString& pdfPath, const QString& documentId,
                                              int page, const PrintLayers& layers)>;

// Empty until main fills them; an empty hook means the print action does nothing.
OpenPrintPreviewPage& openPrintPreviewPage();
OpenPrintPreviewMultiplePage& openPrintPreviewMultiplePage();
OpenPrintTiledPage& openPrintTiledPage();

} // namespace vl
