#pragma once
// The layers a print takes from the viewer: the document's layers as read from
// the file being printed and the customer's choice. Every print path hands them
// to its print plan (`applyTo`), so the content of hidden layers is taken out
// where the sheets are composed, whatever the path.

#include "core/pdf/pdf_layers.h"

#include <QImage>
#include <QString>

#include <memory>

namespace vl {

struct PrintPlan;
class PlanDocument;

struct PrintLayers {
    DocumentLayers layers; // of the file the plan reads (object numbers are that file's)
    LayerChoice choice;

    bool hasLayers() const { return layers.hasLayers(); }
    // Sets the plan's page filter to remove the hidden layers' content from the
    // pages it draws of `document` (the file these layers were read from; other
    // documents of the plan, such as the blank stand-in page, are left alone).
    // With no layers, or unreadable ones, nothing is removed: a plan's output
    // carries no optional content properties, so every reader shows it all.
    void applyTo(PrintPlan& plan, const std::shared_ptr<PlanDocument>& document) const;
    // "Layers: M, Cutting lines" for the print screens; empty without readable layers.
    QString summaryLine() const;
};

// Page `pageIndex` of `path` as it prints, drawn with its long side `longSide`
// pixels, hard-edged (every line leaves dark pixels), on white: composed by a print plan with the chosen layers as its page
// filter and annotations flattened as printed, so the tiled preview and the
// sheets-with-ink detection see exactly what the printer gets (one picture;
// PrintedPagePictures in core/pdf/page_pictures.h draws several sizes from one
// composition). Null image when unreadable.
QImage renderPageImageWithLayers(const QString& path, int pageIndex, int longSide, const PrintLayers& layers);

} // namespace vl
